// Point sets the tests of dewall share: random points in a cube, the integer
// points of a cube (cospherical everywhere).
#pragma once

#include <cstddef>
#include <random>
#include <vector>

#include "textio/ModelTypes.h"

namespace pavio::testing {

inline std::vector<ModelPoint> RandomPoints(std::size_t n, unsigned seed, float low = -50, float high = 50) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(low, high);
    std::vector<ModelPoint> points(n);
    for (auto& p : points) p = {u(rng), u(rng), u(rng)};
    return points;
}

inline std::vector<ModelPoint> Lattice(int side) {
    std::vector<ModelPoint> points;
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            for (int z = 0; z < side; ++z)
                points.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    return points;
}

}  // namespace pavio::testing
