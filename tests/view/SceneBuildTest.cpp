#include "view/SceneBuild.h"

#include <gtest/gtest.h>

namespace pavio {
namespace {

// Six points and eight triangles, picked for their odd cases: {0, 7, 1} names a point that does
// not exist, {5, 5, 2} repeats a corner, and {2, 5, 4} and {4, 2, 5} are the same face begun at
// another corner. Several tests count on these numbers, so a change here changes their expected
// sizes.
ModelStore SmallMesh() {
    ModelStore store;
    store.points = {{0, 0, 0}, {4, 0, 0}, {0, 4, 1}, {4, 4, 0}, {2, 2, 3}, {1, 3, 0}};
    BoundsTracker bounds;
    for (const ModelPoint& p : store.points) bounds.Add(p.x, p.y, p.z);
    bounds.Store(store);
    store.triangles = {{0, 1, 4}, {1, 3, 4}, {3, 2, 4}, {2, 0, 4}, {0, 7, 1}, {2, 5, 4}, {5, 5, 2}, {4, 2, 5}};
    store.MarkModelLoaded(false);
    return store;
}

// The buffers hold, in model order, what one begin/end pair per face gives:
// three corners with the face normal, and the face's edge flags.
TEST(SceneBuild, ChunksHoldEveryFaceAsOnePairPerFaceWould) {
    const ModelStore store = SmallMesh();
    std::vector<SceneFace> faces;
    NormaliseTriangles(store, 0, store.triangles.size(), faces, FirstEdges(store.triangles, store.points.size()));
    ASSERT_EQ(faces.size(), 7u);  // {0, 7, 1} is left out

    SceneBuildOptions options;
    // Steps of two and chunks of three do not line up, and eight triangles do not divide by three,
    // so the joined result must not depend on where the work is cut.
    options.stepItems = 2;
    options.chunkItems = 3;
    options.threads = 3;
    SceneBuild build(store, options);
    while (!build.Step(store)) ASSERT_TRUE(build.Matches(store));
    std::vector<float> vertices;
    std::vector<std::uint8_t> flags;
    for (const SceneChunk& chunk : build.TakeChunks()) {
        EXPECT_TRUE(chunk.faces && chunk.normals);
        EXPECT_LE(chunk.vertexCount(), 9u);
        EXPECT_EQ(chunk.edgeFlags.size(), chunk.vertexCount());
        vertices.insert(vertices.end(), chunk.vertices.begin(), chunk.vertices.end());
        flags.insert(flags.end(), chunk.edgeFlags.begin(), chunk.edgeFlags.end());
    }
    // Each face takes 18 floats: three corners of six, position first and then normal.
    ASSERT_EQ(vertices.size(), 18 * faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const SceneFace& f = faces[i];
        const Vec3f* corner[3] = {&f.a, &f.b, &f.c};
        for (std::size_t k = 0; k < 3; ++k) {
            // For face 2, corner 1, the offset is 18 * 2 + 6 * 1 = 42: floats 42 to 44 are the
            // position and 45 to 47 the normal. Its flag is entry 7 and must equal bit 1 of the
            // face's edges.
            const float* v = &vertices[18 * i + 6 * k];
            EXPECT_EQ((Vec3f{v[0], v[1], v[2]}), *corner[k]) << i;
            EXPECT_EQ((Vec3f{v[3], v[4], v[5]}), f.normal) << i;
            EXPECT_EQ(flags[3 * i + k], (f.edges >> k) & 1) << i;
        }
    }
    ASSERT_TRUE(build.lastNormal());
    EXPECT_EQ(*build.lastNormal(), faces.back().normal);
    EXPECT_FALSE(build.standInReady());
}

TEST(SceneBuild, PointModelChunksHoldTheLoadedPoints) {
    ModelStore store = SmallMesh();
    store.MarkModelLoaded(true);
    // Were this single point used, the chunks would hold 3 floats where 18 are expected.
    store.filteredPoints = {{9, 9, 9}};
    store.useFiltered = true;  // a point model is drawn from the loaded points all the same
    SceneBuildOptions options;
    options.chunkItems = 4;
    SceneBuild build(store, options);
    while (!build.Step(store)) {}
    std::vector<Vec3f> expected;
    NormalisePoints(store, 0, store.points.size(), expected);
    std::vector<float> got;
    for (const SceneChunk& chunk : build.TakeChunks()) {
        // The store still has its triangles, yet a point model's chunks carry bare positions,
        // three floats to a vertex.
        EXPECT_FALSE(chunk.faces || chunk.normals);
        got.insert(got.end(), chunk.vertices.begin(), chunk.vertices.end());
    }
    ASSERT_EQ(got.size(), 3 * expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ((Vec3f{got[3 * i], got[3 * i + 1], got[3 * i + 2]}), expected[i]);
    EXPECT_FALSE(build.lastNormal());
}

// The stand-in is out before the model's own chunks; a store whose arrays were
// replaced no longer matches the build.
TEST(SceneBuild, StandInComesFirstAndTheModelMustStayPut) {
    ModelStore store = SmallMesh();
    SceneBuildOptions options;
    options.standIn = true;
    // The smallest step and chunk sizes give a model chunk every chance to appear too early.
    options.stepItems = 1;
    options.chunkItems = 1;
    SceneBuild build(store, options);
    while (!build.standInReady()) ASSERT_FALSE(build.Step(store));
    EXPECT_TRUE(build.TakeChunks().empty());
    const StandInArrays standIn = build.TakeStandIn();
    EXPECT_GT(standIn.vertexCount(), 2u);
    EXPECT_TRUE(standIn.normals);
    EXPECT_FALSE(standIn.faces.empty());
    EXPECT_GT(build.standInCells(), 0);
    EXPECT_TRUE(build.Matches(store));
    // The copy is made while the old array still exists, so it has another address. Equal contents
    // are not enough for Matches.
    store.triangles = std::vector<ModelTriangle>(store.triangles);
    EXPECT_FALSE(build.Matches(store));
}

// Vertices shared by index: the faces, each edge an outline draws once in the
// direction of its first face, and the clusters no face uses.
TEST(SceneBuild, StandInArraysShareTheClustersByIndex) {
    StandIn s;
    s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}};
    s.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}};
    s.faces = {{0, 1, 2}, {2, 1, 3}};
    // The edges are derived from the faces, so the faces must be set first.
    s.edges = FirstEdges(s.faces, s.positions.size());
    s.points = {4};
    const StandInArrays a = StandInArraysOf(s);
    ASSERT_EQ(a.vertexCount(), 5u);
    EXPECT_TRUE(a.normals);
    // Six floats to a vertex put the fifth one at 4 * 6 = 24.
    EXPECT_EQ((std::vector<float>(a.vertices.begin() + 24, a.vertices.end())), (std::vector<float>{5, 5, 5, 1, 0, 0}));
    EXPECT_EQ(a.faces, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    // The first face gives 0-1, 1-2 and 2-0. The second begins with 2-1, which is already there as
    // 1-2, so it adds just 1-3 and 3-2.
    EXPECT_EQ(a.edges, (std::vector<std::uint32_t>{0, 1, 1, 2, 2, 0, 1, 3, 3, 2}));
    EXPECT_EQ(a.loose, (std::vector<std::uint32_t>{4}));
}

}  // namespace
}  // namespace pavio
