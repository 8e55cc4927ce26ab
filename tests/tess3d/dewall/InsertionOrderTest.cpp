/*
 * Checks the order in which points go into the triangulation, first as OrderForInsertion builds it
 * and then through the HilbertKey curve on its own. The first test plants repeated positions in a
 * random set and follows their indices into the vertices, which come sorted by key, and into the
 * rounds of insertion. The second walks a small cube cell by cell to show that the keys number its
 * cells without gaps or jumps.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "tess3d/dewall/InsertionOrder.h"
#include "tests/tess3d/dewall/DewallPoints.h"

namespace pavio::dewall {
namespace {

using pavio::testing::RandomPoints;

TEST(DewallInsertionOrder, EachPositionOnceItsFirstIndexAndEveryRoundAlongTheCurve) {
    std::vector<ModelPoint> points = RandomPoints(5000, 9);
    points.push_back(points[10]);
    points.push_back({0, 0, 0});
    points.push_back({-0.0f, -0.0f, 0});
    // Putting a copy in front moves every earlier index up by one: the original 4000 becomes 4001,
    // 10 becomes 11 and its copy 5001, the two zeros 5002 and 5003. Of 5004 points three repeat a
    // position, which leaves 5001.
    points.insert(points.begin(), points[4000]);
    const InsertionOrder order = OrderForInsertion(points);
    ASSERT_EQ(order.vertices.size(), 5001u);
    ASSERT_EQ(order.positions.size(), 5001u);
    std::set<std::int32_t> positions(order.positions.begin(), order.positions.end());
    EXPECT_EQ(positions.size(), 5001u);
    EXPECT_TRUE(positions.count(0));  // the copy put first, not its original
    EXPECT_FALSE(positions.count(4001));
    EXPECT_TRUE(positions.count(11));  // the original, not its copy at the end
    EXPECT_FALSE(positions.count(5001));
    EXPECT_TRUE(positions.count(5002));  // +0 before -0
    EXPECT_FALSE(positions.count(5003));
    // Equal keys may follow each other here, unlike the indices within a round below, which must
    // strictly rise.
    for (std::size_t v = 1; v < order.vertices.size(); ++v) EXPECT_LE(order.vertices[v - 1].key, order.vertices[v].key);
    // Every vertex once, round after round, each along the curve.
    ASSERT_FALSE(order.roundEnds.empty());
    EXPECT_EQ(order.roundEnds.back(), order.vertices.size());
    EXPECT_EQ(std::set<std::uint32_t>(order.insertion.begin(), order.insertion.end()).size(), order.vertices.size());
    std::size_t begin = 0;
    for (std::size_t end : order.roundEnds) {
        ASSERT_LE(begin, end);
        for (std::size_t k = begin + 1; k < end; ++k) EXPECT_LT(order.insertion[k - 1], order.insertion[k]);
        begin = end;
    }
    // Rounds grow: the last holds most points.
    EXPECT_GT(order.roundEnds.back() - order.roundEnds[order.roundEnds.size() - 2], order.vertices.size() / 2);
}

TEST(DewallInsertionOrder, TheCurvePassesThroughEachCellOnceFromNeighbourToNeighbour) {
    constexpr int kBits = 3;
    constexpr std::uint32_t kSide = 1u << kBits;
    // kSide is no valid coordinate, so it marks a key not yet taken. With 512 cells, keys below
    // 512 and none taken twice, no mark is left for the walk below.
    std::vector<std::array<std::uint32_t, 3>> at(kSide * kSide * kSide, {kSide, kSide, kSide});
    for (std::uint32_t x = 0; x < kSide; ++x)
        for (std::uint32_t y = 0; y < kSide; ++y)
            for (std::uint32_t z = 0; z < kSide; ++z) {
                const std::uint64_t key = HilbertKey(x, y, z, kBits);
                ASSERT_LT(key, at.size());
                EXPECT_EQ(at[key][0], kSide) << "key " << key << " twice";
                at[key] = {x, y, z};
            }
    for (std::size_t k = 1; k < at.size(); ++k) {
        int steps = 0;
        // The casts come before the subtraction, since an unsigned difference such as 2 - 3 would
        // wrap round.
        for (int a = 0; a < 3; ++a) steps += std::abs(static_cast<int>(at[k][a]) - static_cast<int>(at[k - 1][a]));
        EXPECT_EQ(steps, 1) << "between keys " << k - 1 << " and " << k;
    }
}

}  // namespace
}  // namespace pavio::dewall
