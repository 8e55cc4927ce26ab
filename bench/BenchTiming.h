// Timing for the benchmarks: wall-clock seconds of a call, and the best of a
// few runs (the machine is shared: the minimum is the least disturbed).
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace pavio::bench {

inline double Seconds(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Best(int runs, const std::function<void()>& fn) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) best = std::min(best, Seconds(fn));
    return best;
}

}  // namespace pavio::bench
