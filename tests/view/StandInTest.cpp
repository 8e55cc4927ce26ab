#include "view/StandIn.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pavio {
namespace {

// A side x side grid of gentle hills, every face counter-clockwise seen from +z.
ModelStore Terrain(int side) {
    ModelStore store;
    BoundsTracker bounds;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const float x = float(i), y = float(j);
            const float z = 0.1f * side * std::sin(x * 0.05f) * std::cos(y * 0.04f);
            store.points.push_back({x, y, z});
            bounds.Add(x, y, z);
        }
    bounds.Store(store);
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            const int a = j * side + i;
            store.triangles.push_back({a, a + 1, a + side + 1});
            store.triangles.push_back({a, a + side + 1, a + side});
        }
    store.MarkModelLoaded(false);
    return store;
}

// Scene coordinates equal to the model's.
void UnitScale(ModelStore& store) {
    store.centre = {0.0f, 0.0f, 0.0f};
    store.scale = 1.0f;
}

TEST(StandIn, PointModelClustersAreTheMeansOfTheirCells) {
    ModelStore store;
    // Cells of 0.25 on an 8-cell grid: the first two share the corner cell.
    store.points = {{-0.9f, -0.9f, -0.9f}, {0.5f, 0.5f, 0.5f}, {-0.8f, -0.85f, -0.95f}, {0.2f, -0.4f, 0.6f}};
    UnitScale(store);
    store.MarkModelLoaded(true);
    const StandIn s = BuildStandIn(store, {8, 100, 100});
    EXPECT_EQ(s.cellsPerAxis, 8);
    EXPECT_TRUE(s.faces.empty());
    EXPECT_TRUE(s.normals.empty());
    ASSERT_EQ(s.positions.size(), 3u);
    EXPECT_EQ(s.points, (std::vector<std::uint32_t>{0, 1, 2}));
    // In cell order: (0, 0, 0), then x 4 y 2 z 6, then x 6 y 6 z 6.
    const Vec3f expected[3] = {{-0.85f, -0.875f, -0.925f}, {0.2f, -0.4f, 0.6f}, {0.5f, 0.5f, 0.5f}};
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t axis = 0; axis < 3; ++axis) EXPECT_NEAR(s.positions[c][axis], expected[c][axis], 1e-6f);

    // Too many clusters for the limit: the grid gets coarser. (Points along a
    // line fill one cell per cell across.)
    store.points.clear();
    for (int i = 0; i < 1000; ++i) store.points.push_back({-1.0f + 0.002f * float(i), 0.01f, 0.01f});
    const StandIn coarse = BuildStandIn(store, {64, 100, 20});
    EXPECT_LT(coarse.cellsPerAxis, 64);
    EXPECT_LE(coarse.positions.size(), 20u);
    EXPECT_EQ(coarse.points.size(), coarse.positions.size());
}

TEST(StandIn, TerrainKeepsItsShapeAndFacingWithinTheLimit) {
    const ModelStore store = Terrain(120);
    const StandIn s = BuildStandIn(store, {64, 2000, 0});
    EXPECT_LT(s.cellsPerAxis, 64);  // made coarser to keep to about 2000 faces
    EXPECT_GT(s.faces.size(), 500u);
    EXPECT_LE(s.faces.size(), 4000u);
    ASSERT_EQ(s.edges.size(), s.faces.size());
    ASSERT_EQ(s.normals.size(), s.positions.size());
    const float zMax = (store.bboxMax[2] - store.centre[2]) * store.scale;
    for (const Vec3f& p : s.positions) {
        EXPECT_LE(std::fabs(p[0]), 1.0f);
        EXPECT_LE(std::fabs(p[1]), 1.0f);
        EXPECT_LE(std::fabs(p[2]), zMax + 1e-6f);
    }
    // Lit like the hills: every cluster's normal points up.
    for (const Vec3f& n : s.normals) EXPECT_GT(n[2], 0.7f);
    // The faces keep the model's winding, save for the odd sliver.
    std::size_t up = 0;
    for (const ModelTriangle& f : s.faces) {
        EXPECT_TRUE(f.vertexA != f.vertexB && f.vertexB != f.vertexC && f.vertexA != f.vertexC);
        const Vec3f& a = s.positions[std::size_t(f.vertexA)];
        const Vec3f& b = s.positions[std::size_t(f.vertexB)];
        const Vec3f& c = s.positions[std::size_t(f.vertexC)];
        up += TriangleNormal(a, b, c)[2] > 0.0f;
    }
    EXPECT_GT(up, s.faces.size() * 95 / 100);
    EXPECT_TRUE(s.points.empty());  // a surface without thin parts
}

TEST(StandIn, IsTheSameWhateverTheThreadsAndSlices) {
    const ModelStore store = Terrain(250);  // long enough for every step to spread over the threads
    const StandInLimits limits{80, 5000, 0};
    const StandIn one = BuildStandIn(store, limits, 1);
    StandInBuilder builder(store, limits, 5);
    while (!builder.Step(store, 50000)) {}
    const StandIn sliced = builder.Take();
    EXPECT_EQ(sliced.cellsPerAxis, one.cellsPerAxis);
    EXPECT_EQ(sliced.positions, one.positions);
    EXPECT_EQ(sliced.normals, one.normals);
    EXPECT_EQ(sliced.faces, one.faces);
    EXPECT_EQ(sliced.edges, one.edges);
    EXPECT_EQ(sliced.points, one.points);
}

// Tiny separate faces, each inside one cell, have no stand-in face: each is
// kept as a point with its face's normal. Their corners are in the filtered
// copy, as after a filtered tessellation.
TEST(StandIn, PartsThinnerThanACellStayAsPoints) {
    ModelStore store;
    store.points = {{5.0f, 5.0f, 5.0f}};  // not the active list
    for (int k = 0; k < 25; ++k) {
        // Away from the cell borders (multiples of 0.125).
        const float x = -0.75f + 0.4f * float(k % 5), y = -0.75f + 0.4f * float(k / 5);
        const auto first = static_cast<std::int32_t>(store.filteredPoints.size());
        store.filteredPoints.push_back({x, y, 0.1f});
        store.filteredPoints.push_back({x + 0.001f, y, 0.1f});
        store.filteredPoints.push_back({x, y + 0.001f, 0.1f});
        store.triangles.push_back({first, first + 1, first + 2});
    }
    store.triangles.push_back({0, 1, 999});  // outside the active list: left out
    store.useFiltered = true;
    UnitScale(store);
    const StandIn s = BuildStandIn(store, {16, 1000, 0});
    EXPECT_TRUE(s.faces.empty());
    ASSERT_EQ(s.points.size(), 25u);
    for (std::size_t k = 0; k < 25; ++k) {
        const Vec3f& p = s.positions[s.points[k]];
        const Vec3f& corner = {store.filteredPoints[3 * k].x, store.filteredPoints[3 * k].y, 0.1f};
        EXPECT_NEAR(p[0], corner[0], 0.001f);
        EXPECT_NEAR(p[1], corner[1], 0.001f);
        EXPECT_EQ(s.normals[s.points[k]], (Vec3f{0.0f, 0.0f, 1.0f}));
    }
}

}  // namespace
}  // namespace pavio
