// Loops whose items are handed out in small chunks to a given number of
// threads, for work whose items cost unevenly. Every item's result is computed
// alone, so it never depends on the thread count or on which thread took it;
// an exception thrown by one item is carried back to the caller.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>

#include "parallel/Progress.h"
#include "parallel/Threads.h"

namespace pavio::parallel {

// 0 asks for every hardware thread.
inline unsigned ResolveThreads(unsigned requested) {
    if (requested > 0) return requested;
    return std::max(1u, std::thread::hardware_concurrency());
}

// Calls fn(slot, begin, end) for consecutive chunks of [0, count), `grain` items
// each, on up to `threads` threads (slot 0 is the calling thread, which also
// keeps `progress` alive between its chunks). The first exception thrown by fn
// stops the loop and is thrown again here.
template <typename Fn>
void ParallelFor(std::size_t count, std::size_t grain, unsigned threads, Fn&& fn, Progress* progress = nullptr) {
    if (count == 0) return;
    grain = std::max<std::size_t>(1, grain);
    const std::size_t chunks = (count + grain - 1) / grain;
    const std::size_t slotCount = std::min<std::size_t>(ResolveThreads(threads), chunks);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorMutex;
    RunSlots(slotCount, [&](std::size_t slot) {
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t begin = next.fetch_add(grain, std::memory_order_relaxed);
            if (begin >= count) break;
            try {
                fn(slot, begin, std::min(count, begin + grain));
            } catch (...) {
                std::lock_guard<std::mutex> lock(errorMutex);
                if (!error) error = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
                break;
            }
            if (slot == 0 && progress) progress->KeepAlive();
        }
    });
    if (error) std::rethrow_exception(error);
}

}  // namespace pavio::parallel
