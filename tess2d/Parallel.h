// Splits a range into contiguous chunks run on a few threads; the chunks are
// numbered in range order, so results joined in chunk order equal a
// sequential run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace pavio::tess2d {

inline std::size_t ChunkCount(std::size_t count, std::size_t minChunk) {
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    return std::clamp<std::size_t>(count / std::max<std::size_t>(minChunk, 1), 1, threads);
}

// Calls fn(chunk, begin, end) for `chunks` equal slices of [0, count).
template <typename Fn>
void ForEachChunk(std::size_t count, std::size_t chunks, Fn&& fn) {
    if (chunks <= 1) {
        fn(std::size_t{0}, std::size_t{0}, count);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(chunks - 1);
    for (std::size_t c = 1; c < chunks; ++c)
        workers.emplace_back([&fn, c, count, chunks] { fn(c, count * c / chunks, count * (c + 1) / chunks); });
    fn(std::size_t{0}, std::size_t{0}, count / chunks);
    for (auto& w : workers) w.join();
}

}  // namespace pavio::tess2d
