/*
 * Checks the near-point filter against a plain quadratic loop that serves as the reference.
 * Generated point sets go through both, and the two masks must agree entry by entry, where 1 means
 * removed. The sets aim at what a faster search could get wrong: distances equal to the tolerance,
 * chains, repeats, extreme coordinates and non-finite values. A last test checks the progress
 * calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tess2d/NearPointFilter.h"

namespace pavio {
namespace {

// The pairwise loop as described: centre i removes every later point still
// present within the tolerance; removed points are never centres.
std::vector<std::uint8_t> LiteralLoop(const std::vector<ModelPoint>& points, double tolerance) {
    const std::size_t n = points.size();
    std::vector<std::uint8_t> removed(n);
    // Written as i + 1 < n because n - 1 would wrap around for an empty set.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Skipping removed centres is what makes the result depend on the order of the points.
        if (removed[i]) continue;
        for (std::size_t k = i + 1; k < n; ++k)
            if (!removed[k] && std::fabs(tess2d::Distance(points[i], points[k])) <= tolerance) removed[k] = 1;
    }
    return removed;
}

// The size is asserted first, since the loop indexes both masks by the expected length.
void ExpectSameAsLoop(const std::vector<ModelPoint>& points, double tolerance) {
    auto expected = LiteralLoop(points, tolerance);
    auto actual = tess2d::NearPointRemovedMask(points, tolerance);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(actual[k], expected[k]) << "point " << k << " of " << points.size() << ", tolerance " << tolerance;
}

std::vector<ModelPoint> RandomPoints(std::mt19937& rng, std::size_t n, float extent) {
    std::uniform_real_distribution<float> u(-extent, extent);
    std::vector<ModelPoint> points(n);
    for (auto& p : points) p = {u(rng), u(rng), u(rng)};
    return points;
}

TEST(NearPointFilter, MatchesThePairwiseLoopOnRandomSetsAtManyTolerances) {
    std::mt19937 rng(7);
    // Coordinates lie within 5 of zero, so no two points are more than about 17.4 apart: 1e6
    // leaves just the first point, while 1e-4 removes next to nothing.
    for (double tolerance : {1e-4, 0.01, 0.3, 0.5, 1.0, 2.5, 10.0, 1e6}) {
        for (std::size_t n : {0u, 1u, 2u, 50u, 700u}) ExpectSameAsLoop(RandomPoints(rng, n, 5.0f), tolerance);
    }
}

// Lattice coordinates make many distances exactly equal to the tolerance,
// and chains spaced at the tolerance keep every second point.
TEST(NearPointFilter, MatchesThePairwiseLoopOnTiesChainsAndDuplicates) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> cell(0, 8);
    for (double tolerance : {0.25, 0.5, 0.75, 1.0}) {
        // Nine values for x and y and three for z give 243 places for 600 points, so repeats are
        // certain. Multiples of 0.25 are exact in float, which keeps the ties exact.
        std::vector<ModelPoint> lattice(600);
        for (auto& p : lattice)
            p = {static_cast<float>(cell(rng)) * 0.25f, static_cast<float>(cell(rng)) * 0.25f,
                 static_cast<float>(cell(rng) % 3) * 0.25f};
        ExpectSameAsLoop(lattice, tolerance);
    }

    std::vector<ModelPoint> chain;
    // Point 0 removes point 1 at exactly 0.5, point 2 at 1.0 stays and removes point 3, and so on:
    // the odd indices go.
    for (int i = 0; i < 40; ++i) chain.push_back({static_cast<float>(i) * 0.5f, 1.0f, 2.0f});
    auto removed = tess2d::NearPointRemovedMask(chain, 0.5);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(removed[static_cast<std::size_t>(i)], i % 2) << i;
    // After shuffling, the survivors depend on which points come first, so the expected mask has
    // to come from the loop.
    std::shuffle(chain.begin(), chain.end(), rng);
    ExpectSameAsLoop(chain, 0.5);

    // A, B, C with AB = BC = tolerance, AC = twice: B goes, C stays.
    EXPECT_EQ(tess2d::NearPointRemovedMask(std::vector<ModelPoint>{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, 1.0),
              (std::vector<std::uint8_t>{0, 1, 0}));

    std::vector<ModelPoint> duplicates;
    // The remainders by 7 and 3 give 21 distinct places, each used many times. They are at least 1
    // apart, so both tolerances remove just the repeats.
    for (int i = 0; i < 300; ++i) duplicates.push_back({static_cast<float>(i % 7), static_cast<float>(i % 3), 0.0f});
    ExpectSameAsLoop(duplicates, 0.0);
    ExpectSameAsLoop(duplicates, 0.5);
    // Same x and y, z farther apart than the tolerance: both stay.
    EXPECT_EQ(tess2d::NearPointRemovedMask(std::vector<ModelPoint>{{1, 1, 0}, {1, 1, 0.75f}}, 0.5),
              (std::vector<std::uint8_t>{0, 0}));
}

TEST(NearPointFilter, HugeExtentsWithATinyToleranceAndOddValues) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> wide(-3e38f, 3e38f);
    std::vector<ModelPoint> points;
    for (int i = 0; i < 200; ++i) points.push_back({wide(rng), wide(rng), wide(rng)});
    for (int i = 0; i < 100; ++i) points.push_back(points[static_cast<std::size_t>(i * 2)]);  // exact repeats
    for (int i = 0; i < 100; ++i)
        points.push_back({1e9f + static_cast<float>(i) * 64.0f, 0, 0});  // neighbours 1 ulp apart
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 20; ++i) points.push_back({inf, 0, 0});
    for (int i = 0; i < 20; ++i) points.push_back({nan, 1, 1});
    points.push_back({0.0f, 0, 0});
    points.push_back({-0.0f, 0, 0});
    points.push_back({1e-45f, 0, 0});
    std::shuffle(points.begin(), points.end(), rng);
    // 64 equals one step of the row at 1e9 and 100 lies between one step and two. No distance is
    // <= -1 or <= NaN, so those two remove nothing.
    for (double tolerance : {0.0, 1e-4, 64.0, 100.0, 1e30, -1.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()})
        ExpectSameAsLoop(points, tolerance);
}

TEST(NearPointFilter, ReportsEveryOuterStepInOrder) {
    // Point 0 removes the other four at once, yet steps 1 to 3 must still be reported. The last
    // point is no centre, so the steps end at 3.
    std::vector<ModelPoint> points(5, ModelPoint{1, 2, 3});
    struct Steps : parallel::Progress {
        std::vector<std::int64_t> steps;
        void ShowRange(std::int64_t) override {}
        void ShowPosition(std::int64_t i) override { steps.push_back(i); }
    } progress;
    tess2d::NearPointRemovedMask(points, 0.5, &progress);
    EXPECT_EQ(progress.steps, (std::vector<std::int64_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace pavio
