// Splitting long loops over a few threads. Each slot writes only its own
// output, so results never depend on the split; when no thread can be had the
// work runs on the calling thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace pavio::parallel {

// How many slots a loop over `items` should use, `perSlot` items at least each.
inline std::size_t ParallelSlots(std::size_t items, std::size_t perSlot) {
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min({hardware, std::size_t{8}, items / std::max<std::size_t>(perSlot, 1)}));
}

// Runs work(slot) for every slot in [0, slotCount): slot 0 on the calling thread,
// the others on threads of their own, or here when no thread can be had.
// `work` must not throw.
template <typename Work>
void RunSlots(std::size_t slotCount, Work&& work) {
    std::vector<std::thread> workers;
    try {
        workers.reserve(slotCount);
    } catch (const std::bad_alloc&) {
        slotCount = 1;  // not even room for the handles: all of it here
    }
    for (std::size_t slot = 1; slot < slotCount; ++slot) {
        try {
            workers.emplace_back([&work, slot] { work(slot); });
        } catch (const std::system_error&) {
            work(slot);
        }
    }
    work(std::size_t{0});
    for (std::thread& w : workers) w.join();
}

// Calls fn(chunk, begin, end) for `chunks` contiguous slices of [0, count), in
// range order, so results joined in chunk order equal a sequential run.
template <typename Fn>
void ForEachChunk(std::size_t count, std::size_t chunks, Fn&& fn) {
    RunSlots(chunks, [&](std::size_t c) { fn(c, count * c / chunks, count * (c + 1) / chunks); });
}

// Work started on a thread of its own, or done at once on this one when no
// thread can be had; Wait() (or the destructor) returns once it is done.
// `work` must not throw.
class BackgroundTask {
public:
    template <typename Work>
    explicit BackgroundTask(Work work) {
        try {
            m_thread = std::thread(work);  // a copy: `work` must stay whole should this fail
        } catch (const std::system_error&) {
            work();
        }
    }
    ~BackgroundTask() { Wait(); }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    void Wait() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
};

}  // namespace pavio::parallel
