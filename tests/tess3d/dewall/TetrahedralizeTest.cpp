/*
 * Tests Tetrahedralize from its input points to the sorted list of tetrahedra it returns. Small
 * sets with known answers fix the orientation, the choice among repeated points and the result
 * codes for input that spans no volume. Larger sets are compared with a run of the same function,
 * to show that neither copies, threads nor lock grid change the output. The comparisons are exact,
 * order included, so they rest on the canonical vertex order that CanonicalRotation gives and on
 * the sorting of the list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "tess3d/dewall/Tetrahedralize.h"
#include "tests/tess3d/dewall/DewallPoints.h"

namespace pavio::dewall {
namespace {

using pavio::testing::Lattice;
using pavio::testing::RandomPoints;

TEST(Tetrahedralize, FourPointsGiveOnePositiveTetrahedron) {
    const std::vector<ModelPoint> right{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const auto a = Tetrahedralize(right, {});
    ASSERT_EQ(a.code, ResultCode::Success) << a.reason;
    EXPECT_EQ(a.tetrahedra, (std::vector<Tetrahedron>{{0, 1, 2, 3}}));
    // The same points with two of them swapped: the order that keeps the volume
    // positive.
    const std::vector<ModelPoint> left{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    const auto b = Tetrahedralize(left, {});
    ASSERT_EQ(b.code, ResultCode::Success) << b.reason;
    // Points 1 and 2 have changed places, so 0, 1, 2, 3 now has negative volume. The two smallest
    // indices stay in front and the last two are exchanged instead.
    EXPECT_EQ(b.tetrahedra, (std::vector<Tetrahedron>{{0, 1, 3, 2}}));
}

TEST(Tetrahedralize, CanonicalRotationKeepsOrientationAndLeadsWithTheTwoSmallest) {
    // Starts in ascending order, as next_permutation needs to pass through all 24 orders before it
    // returns false.
    std::array<std::int32_t, 4> v{10, 20, 30, 40};
    do {
        // With 10 and 20 in front, the parity alone settles the last two. For example 20, 10, 30,
        // 40 has one inversion, so it must become 10, 20, 40, 30, which has one as well.
        const Tetrahedron r = CanonicalRotation(v);
        EXPECT_EQ(r[0], 10);
        EXPECT_EQ(r[1], 20);
        // An even permutation of v: the parity of the inversions is kept.
        auto parity = [](const Tetrahedron& t) {
            int inversions = 0;
            for (int i = 0; i < 4; ++i)
                for (int j = i + 1; j < 4; ++j)
                    inversions += t[static_cast<std::size_t>(i)] > t[static_cast<std::size_t>(j)];
            return inversions % 2;
        };
        EXPECT_EQ(parity(r), parity(v));
    } while (std::next_permutation(v.begin(), v.end()));
}

TEST(Tetrahedralize, PointsThatDoNotSpanThreeDimensions) {
    // Small integers are exact as floats, so these points lie exactly in the plane. Their box has
    // an extent along each axis, so its size alone would not show that they are flat.
    std::vector<ModelPoint> tilted;  // on x + 2y + z = 6, off every axis plane
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            tilted.push_back({static_cast<float>(i), static_cast<float>(j), static_cast<float>(6 - i - 2 * j)});
    std::vector<ModelPoint> line;
    for (int i = 0; i < 7; ++i)
        line.push_back({static_cast<float>(i), 2.0f * static_cast<float>(i), -1.0f * static_cast<float>(i)});
    const std::vector<std::pair<const char*, std::vector<ModelPoint>>> cases = {
        {"no point", {}},
        {"three points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"four with a duplicate", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}},
        {"one point many times", std::vector<ModelPoint>(50, ModelPoint{1, 2, 3})},
        {"collinear", line},
        {"flat along z", {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {1, 1, 5}, {3, 7, 5}}},
        {"tilted plane", tilted},
    };
    for (const auto& [what, points] : cases) {
        const auto result = Tetrahedralize(points, {.checkDelaunay = true, .checkStructure = true});
        EXPECT_EQ(result.code, ResultCode::NotThreeDimensional) << what << ": " << result.reason;
        EXPECT_TRUE(result.tetrahedra.empty()) << what;
    }
    // The three finite points are sound, and the code must be Failed, not NotThreeDimensional: a
    // coordinate that is not a number is told apart from a flat set.
    const std::vector<ModelPoint> nan{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, std::nanf("")}};
    EXPECT_EQ(Tetrahedralize(nan, {}).code, ResultCode::Failed);
}

TEST(Tetrahedralize, TheFirstPointOfEachPositionTakesPart) {
    // Index 2 and 6 repeat 0, the latter through a negative zero, and 4 repeats 1. That leaves 0,
    // 1, 3 and 5, named by their places in the input and not renumbered.
    const std::vector<ModelPoint> points{{0, 0, 0}, {1, 0, 0}, {0, 0, 0},    {0, 1, 0},
                                         {1, 0, 0}, {0, 0, 1}, {-0.0f, 0, 0}};
    const auto result = Tetrahedralize(points, {.checkDelaunay = true, .checkStructure = true});
    ASSERT_EQ(result.code, ResultCode::Success) << result.reason;
    EXPECT_EQ(result.tetrahedra, (std::vector<Tetrahedron>{{0, 1, 3, 5}}));

    // Every point of a random set repeated, some twice, at later places: the
    // same tetrahedralization, on the first copies only, when the copies are
    // inserted on many threads (past the sequential start) as on one.
    const auto base = RandomPoints(6000, 4);
    // The base stays unshuffled in front, so each position keeps its first index and the results
    // can be compared directly. The 8000 shuffled copies behind it make 14000 points, each
    // position two or three times.
    std::vector<ModelPoint> copies = base;
    copies.insert(copies.end(), base.begin(), base.begin() + 2000);
    std::mt19937 rng(8);
    std::shuffle(copies.begin(), copies.end(), rng);
    std::vector<ModelPoint> repeated = base;
    repeated.insert(repeated.end(), copies.begin(), copies.end());
    const auto once = Tetrahedralize(base, {});
    ASSERT_EQ(once.code, ResultCode::Success) << once.reason;
    // Both checks are on here, so a fault in the cells shows as a failed code before the lists are
    // compared.
    for (int threads : {1, 8}) {
        const auto again =
            Tetrahedralize(repeated, {.checkDelaunay = true, .checkStructure = true, .threads = threads});
        ASSERT_EQ(again.code, ResultCode::Success) << again.reason;
        EXPECT_EQ(again.tetrahedra, once.tetrahedra) << threads << " threads";
    }
}

// Cospherical points everywhere (a lattice) and random ones: the same file
// whatever the number of threads, one thread taking the sequential path.
TEST(Tetrahedralize, SameResultWhateverTheNumberOfThreads) {
    // The corners of a lattice cube lie on one sphere, so several tetrahedralizations are equally
    // Delaunay. Equal results need ties to be broken by a rule that does not depend on which
    // thread comes first.
    for (const auto& points : {Lattice(7), RandomPoints(3000, 1)}) {
        const auto one = Tetrahedralize(points, {.threads = 1});
        ASSERT_EQ(one.code, ResultCode::Success) << one.reason;
        // Being sorted, the lists can be compared element by element, whatever order the threads
        // made the cells in.
        ASSERT_TRUE(std::is_sorted(one.tetrahedra.begin(), one.tetrahedra.end()));
        for (int threads : {2, 3, 8, 15}) {
            // The lock grid may change how threads wait for each other but not the outcome, so
            // each of the four thread counts is run with each of the four values.
            for (int cells : {0, 1, 7, 100}) {
                const auto many = Tetrahedralize(points, {.lockGridCells = cells, .threads = threads});
                ASSERT_EQ(many.code, ResultCode::Success) << many.reason;
                EXPECT_EQ(many.tetrahedra, one.tetrahedra) << threads << " threads, " << cells << " cells";
            }
        }
    }
}

}  // namespace
}  // namespace pavio::dewall
