#include "view/SceneGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

#include <cmath>

namespace pavio {
namespace {

TEST(TriangleNormal, CounterClockwiseFacePointsAlongRightHandRule) {
    const Vec3f n = TriangleNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0});
    EXPECT_EQ(n, (Vec3f{0, 0, 1}));
    const Vec3f m = TriangleNormal({0, 0, 0}, {0, 3, 0}, {2, 0, 0});
    EXPECT_EQ(m, (Vec3f{0, 0, -1}));
}

TEST(TriangleNormal, IsUnitForAnObliqueFace) {
    const Vec3f n = TriangleNormal({0.1f, -0.3f, 0.7f}, {0.9f, 0.2f, -0.4f}, {-0.5f, 0.8f, 0.3f});
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-6f);
    // Perpendicular to both edges.
    EXPECT_NEAR(n[0] * 0.8f + n[1] * 0.5f + n[2] * -1.1f, 0.0f, 1e-6f);
}

TEST(TriangleNormal, DegenerateFacesGetTheZeroVector) {
    EXPECT_EQ(TriangleNormal({1, 1, 1}, {1, 1, 1}, {1, 1, 1}), (Vec3f{0, 0, 0}));
    EXPECT_EQ(TriangleNormal({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), (Vec3f{0, 0, 0}));  // collinear
}

class SceneStore : public ::testing::Test {
protected:
    ModelStore store;
    void SetUp() override {
        store.points = {{10, 20, 30}, {14, 20, 30}, {10, 22, 30}, {12, 21, 31}};
        store.filteredPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        BoundsTracker bounds;
        for (const ModelPoint& p : store.points) bounds.Add(p.x, p.y, p.z);
        bounds.Store(store);  // centre (12, 21, 30.5), scale 0.5
    }
};

TEST_F(SceneStore, PointsAreNormalisedIntoTheUnitCubeFromTheLoadedPoints) {
    store.useFiltered = true;  // a points-only list never uses the filtered copy
    std::vector<Vec3f> out;
    NormalisePoints(store, 0, 100, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], (Vec3f{-1.0f, -0.5f, -0.25f}));
    EXPECT_EQ(out[1], (Vec3f{1.0f, -0.5f, -0.25f}));
    EXPECT_EQ(out[3], (Vec3f{0.0f, 0.0f, 0.25f}));
}

TEST_F(SceneStore, TrianglesTakeTheActivePointsAndOneNormalEach) {
    store.triangles = {{0, 1, 2}, {2, 1, 0}};
    std::vector<SceneFace> out;
    EXPECT_EQ(NormaliseTriangles(store, 0, 2, out), 0u);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].a, (Vec3f{-1.0f, -0.5f, -0.25f}));
    EXPECT_EQ(out[0].c, (Vec3f{-1.0f, 0.5f, -0.25f}));
    EXPECT_EQ(out[0].normal, (Vec3f{0, 0, 1}));
    EXPECT_EQ(out[1].normal, (Vec3f{0, 0, -1}));

    store.useFiltered = true;
    out.clear();
    NormaliseTriangles(store, 0, 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].b, (Vec3f{(1 - 12) * 0.5f, (0 - 21) * 0.5f, (0 - 30.5f) * 0.5f}));
}

TEST_F(SceneStore, TrianglesOutsideTheActiveListAreLeftOut) {
    // Index 3 is valid for the loaded points but not for the 3 filtered ones.
    store.triangles = {{0, 1, 3}, {-1, 1, 2}, {0, 1, 2}, {0, 2147483647, 1}};
    std::vector<SceneFace> out;
    EXPECT_EQ(NormaliseTriangles(store, 0, 4, out), 2u);
    EXPECT_EQ(out.size(), 2u);
    store.useFiltered = true;
    out.clear();
    EXPECT_EQ(NormaliseTriangles(store, 0, 99, out), 3u);
    ASSERT_EQ(out.size(), 1u);
}

TEST_F(SceneStore, BatchesCoverTheRangeOnce) {
    store.triangles.assign(10, ModelTriangle{0, 1, 2});
    std::vector<SceneFace> out;
    for (std::size_t first = 0; first < 10; first += 4) NormaliseTriangles(store, first, first + 4, out);
    EXPECT_EQ(out.size(), 10u);
}

}  // namespace
}  // namespace pavio

namespace pavio {
namespace {

// The rule, literally: an edge is drawn unless an earlier edge has the same two
// points, in an earlier face or earlier in the same (degenerate) face.
std::vector<std::uint8_t> FirstEdgesByPairs(const std::vector<ModelTriangle>& t, std::size_t n) {
    auto valid = [n](const ModelTriangle& x) {
        for (std::int32_t v : {x.vertexA, x.vertexB, x.vertexC})
            if (v < 0 || static_cast<std::size_t>(v) >= n) return false;
        return true;
    };
    auto edge = [](const ModelTriangle& x, int k) {
        const std::int32_t v[3] = {x.vertexA, x.vertexB, x.vertexC};
        // By value: std::minmax of two values returns references into `v`, which dies here.
        return std::pair<std::int32_t, std::int32_t>(std::minmax(v[k], v[(k + 1) % 3]));
    };
    std::vector<std::uint8_t> flags(t.size(), 7);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!valid(t[i])) continue;
        for (int k = 0; k < 3; ++k)
            for (std::size_t j = 0; j <= i; ++j)
                if (valid(t[j]))
                    for (int m = 0; m < (j < i ? 3 : k); ++m)
                        if (edge(t[i], k) == edge(t[j], m)) flags[i] &= static_cast<std::uint8_t>(~(1u << k));
    }
    return flags;
}

// Any number of threads and any slicing of the passes give the same flags.
TEST(FirstEdges, EqualsThePairwiseRuleOnRandomMeshes) {
    std::mt19937 rng(9);
    for (int round = 0; round < 60; ++round) {
        const std::size_t n = 3 + rng() % 12;
        std::vector<ModelTriangle> t(rng() % 60);
        for (auto& x : t) {
            // Repeated faces, reversed faces, degenerate faces and stray indices all occur.
            x = {static_cast<std::int32_t>(rng() % (n + 1)) - (rng() % 20 == 0 ? 2 : 0),
                 static_cast<std::int32_t>(rng() % n), static_cast<std::int32_t>(rng() % n)};
        }
        const std::vector<std::uint8_t> expected = FirstEdgesByPairs(t, n);
        ASSERT_EQ(FirstEdges(t, n), expected) << round;
        const std::size_t threads = 1 + round % 5, slice = 1 + round % 13;
        FirstEdgeFinder finder(t.size(), n, threads);
        while (!finder.Step(t, slice)) {}
        ASSERT_EQ(finder.TakeFlags(), expected) << round << " with " << threads << " threads, slices of " << slice;
    }
    // A mesh long enough to spread over threads: a grid whose faces come in shuffled order.
    const std::int32_t side = 300;
    std::vector<ModelTriangle> grid;
    for (std::int32_t j = 0; j + 1 < side; ++j)
        for (std::int32_t i = 0; i + 1 < side; ++i) {
            const std::int32_t a = j * side + i;
            grid.push_back({a, a + 1, a + side + 1});
            grid.push_back({a, a + side + 1, a + side});
        }
    std::shuffle(grid.begin(), grid.end(), rng);
    const std::vector<std::uint8_t> one = FirstEdges(grid, side * side, 1);
    EXPECT_EQ(FirstEdges(grid, side * side, 7), one);
    // Each of the grid's edges drawn once: across, up and diagonal.
    std::size_t drawn = 0;
    for (std::uint8_t f : one) drawn += std::size_t((f & 1) + ((f >> 1) & 1) + ((f >> 2) & 1));
    EXPECT_EQ(drawn, std::size_t(3 * (side - 1) * (side - 1) + 2 * (side - 1)));
}

TEST(FirstEdges, AFaceAfterItsNeighbourSkipsTheSharedEdge) {
    // Two faces sharing 0-2, which is the second face's last edge (from c back to a).
    const std::vector<ModelTriangle> t = {{0, 1, 2}, {2, 3, 0}};
    EXPECT_EQ(FirstEdges(t, 4), (std::vector<std::uint8_t>{7, 3}));
    // An edge repeated inside a degenerate face is drawn once too.
    EXPECT_EQ(FirstEdges(std::vector<ModelTriangle>{{1, 1, 2}}, 3), (std::vector<std::uint8_t>{3}));
}

}  // namespace
}  // namespace pavio
