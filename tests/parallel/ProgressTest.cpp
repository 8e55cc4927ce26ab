/*
 * Tests how progress reports travel between threads and how a parallel loop covers its items and
 * hands back an exception. A recorder stands in as the receiver and keeps each notice with the
 * thread it came on, so both the order and the delivering thread can be checked afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "parallel/ParallelFor.h"
#include "parallel/Progress.h"

namespace pavio::parallel {
namespace {

// What a receiver is told, with the thread it is told on.
struct Recorder : Progress {
    std::vector<std::string> told;
    std::vector<std::thread::id> threads;
    void ShowRange(std::int64_t count) override { Note("range " + std::to_string(count)); }
    void ShowPosition(std::int64_t position) override { Note("at " + std::to_string(position)); }
    void ShowAlive() override { Note("alive"); }
    // Adds to both vectors without a lock, so it relies on notices coming on one thread at a time.
    void Note(std::string what) {
        told.push_back(std::move(what));
        threads.push_back(std::this_thread::get_id());
    }
};

TEST(Progress, OtherThreadsAreToldOnTheOwnersThreadAtItsNextReport) {
    Recorder progress;
    progress.Range(10);
    progress.AdvanceOver(0, 2);
    std::thread worker([&] {
        progress.Range(20);
        progress.AdvanceTo(7);
        progress.AdvanceTo(5);  // behind the furthest: nothing new
        progress.KeepAlive();
    });
    worker.join();
    // The worker has finished, yet nothing it reported shows: only the owner's range and positions
    // 0 and 1 are there, the end 2 being left out.
    EXPECT_EQ(progress.told, (std::vector<std::string>{"range 10", "at 0", "at 1"}));
    // The owner's next report brings out the worker's range 20 and furthest position 7, then a
    // single "alive" though both threads asked for one.
    progress.KeepAlive();
    progress.AdvanceTo(8);
    EXPECT_EQ(progress.told,
              (std::vector<std::string>{"range 10", "at 0", "at 1", "range 20", "at 7", "alive", "at 8"}));
    for (const std::thread::id& id : progress.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(ParallelFor, TakesEveryItemOnceAndCarriesTheFirstFaultBack) {
    for (unsigned threads : {1u, 3u, 0u})
        for (std::size_t grain : {1u, 7u, 1000u}) {
            // Blocks may run on several threads at once, hence atomic counters. With grain 7, 714
            // blocks cover 4998 items, so the last block must be cut to 2 or it would run past the
            // vector.
            std::vector<std::atomic<int>> seen(5000);
            Recorder progress;
            ParallelFor(
                seen.size(), grain, threads,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i) ++seen[i];
                },
                &progress);
            for (const auto& s : seen) ASSERT_EQ(s.load(), 1) << threads << " threads, grain " << grain;
            for (const std::string& what : progress.told) EXPECT_EQ(what, "alive");
        }
    for (unsigned threads : {1u, 4u}) {
        std::atomic<int> calls{0};
        try {
            ParallelFor(1000, 1, threads, [&](std::size_t, std::size_t begin, std::size_t) {
                ++calls;
                if (begin == 10) throw std::runtime_error("item 10");
            });
            ADD_FAILURE() << "no fault carried back";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "item 10");
        }
        if (threads == 1) {
            // Items 0 to 10 make 11 calls. With four threads others may already have started later
            // items, so no count is checked there.
            EXPECT_EQ(calls.load(), 11);  // the loop stopped at the fault
        }
    }
}

}  // namespace
}  // namespace pavio::parallel
