#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "tess3d/dewall/Predicates.h"

namespace pavio::dewall {
namespace {

// Four in-sphere tests side by side decide as each one alone would, and leave
// to the exact test only what the bound cannot tell.
TEST(DewallPredicates, FourSpheresAtOnceAsOneByOne) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> grid(0, 3);
    std::uniform_real_distribution<double> jitter(-1e-7, 1e-7);
    std::vector<std::array<double, 3>> points(64);
    for (std::size_t i = 0; i < points.size(); ++i)
        // Lattice points, many of them cospherical, some nudged off it.
        points[i] = {grid(rng) + (i % 3 == 0 ? jitter(rng) : 0.0), static_cast<double>(grid(rng)),
                     static_cast<double>(grid(rng))};
    const StaticBounds bounds = BoundsForBox(3, 3, 3);
    int decided = 0, left = 0;
    std::uniform_int_distribution<std::size_t> pick(0, points.size() - 1);
    for (int round = 0; round < 2000; ++round) {
        SphereBatch batch{};
        for (auto& test : batch.p)
            for (auto& p : test) p = points[pick(rng)].data();
        int signs[4];
        SideOfOrientedSphere4(batch, bounds.sphere, signs);
        for (const auto& test : batch.p) {
            const int sign = signs[&test - batch.p];
            const int exact = SideOfOrientedSphere(test[0], test[1], test[2], test[3], test[4]);
            if (sign != 0) {
                EXPECT_EQ(sign, exact);
                ++decided;
            } else {
                EXPECT_EQ(SideOfOrientedSphere(test[0], test[1], test[2], test[3], test[4], bounds.sphere), exact);
                ++left;
            }
        }
    }
    EXPECT_GT(decided, 0);
    EXPECT_GT(left, 0);
}

}  // namespace
}  // namespace pavio::dewall
