// The near-point filter as a function over plain points: a greedy thinning in
// index order, where a point is removed exactly when an earlier point that was
// kept lies within the tolerance (inclusive), the distance being taken in
// extended precision over x, y and z.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "model/ModelStore.h"
#include "parallel/Progress.h"

namespace pavio::tess2d {

// The distance the filter compares with the tolerance.
inline long double Distance(const ModelPoint& a, const ModelPoint& b) {
    const long double dx = static_cast<long double>(a.x) - static_cast<long double>(b.x);
    const long double dy = static_cast<long double>(a.y) - static_cast<long double>(b.y);
    const long double dz = static_cast<long double>(a.z) - static_cast<long double>(b.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

inline bool WithinTolerance(const ModelPoint& a, const ModelPoint& b, double tolerance) {
    return std::fabs(Distance(a, b)) <= static_cast<long double>(tolerance);
}

// Returns one flag per point, 1 where the point is removed. `progress`, when
// given, gets the range n, then position i = 0 … n − 2 once the outcome of
// point i is known, as the described outer loop moves.
std::vector<std::uint8_t> NearPointRemovedMask(std::span<const ModelPoint> points, double tolerance,
                                               parallel::Progress* progress = nullptr);

}  // namespace pavio::tess2d
