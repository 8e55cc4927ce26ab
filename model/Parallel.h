// Splitting long loops (file parsing and formatting) over a few threads. Each
// slot writes only its own output, so results never depend on the split.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace pavio {

// How many slots a loop over `items` should use, `perSlot` items at least each.
inline std::size_t ParallelSlots(std::size_t items, std::size_t perSlot) {
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min({hardware, std::size_t{8}, items / perSlot}));
}

// Runs work(slot) for every slot in [0, slots): slot 0 on the calling thread,
// the others on threads of their own (or here, when no thread can be had).
// `work` must not throw.
template <typename Work>
void RunSlots(std::size_t slots, Work&& work) {
    std::vector<std::thread> workers;
    workers.reserve(slots);
    for (std::size_t slot = 1; slot < slots; ++slot) {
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

}  // namespace pavio
