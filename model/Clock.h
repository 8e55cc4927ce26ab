// The millisecond wall clock every tessellation times its stages with. A
// duration in a report is the difference of two readings times the 32-bit
// float 0.001, in seconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace pavio {

inline std::int64_t ClockMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

inline float SecondsFromMilliseconds(std::int64_t ms) { return static_cast<float>(ms) * 0.001f; }

// Seconds since the reading `mark`.
inline float SecondsSince(std::int64_t mark) { return SecondsFromMilliseconds(ClockMilliseconds() - mark); }

}  // namespace pavio
