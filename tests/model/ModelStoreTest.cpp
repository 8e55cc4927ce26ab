/*
 * Checks the state that the document and the views share: the box, centre and scale gathered point
 * by point, what a reset clears and what it keeps, and which point list is active. BoundsTracker
 * collects the points first and then writes its result into a ModelStore. The flags are tested for
 * how loading and tessellating a model change them, because the two treat the filtered points
 * differently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/ModelStore.h"

namespace pavio {
namespace {

struct BoundsCase {
    const char* name;
    std::vector<Vec3f> points;
    Vec3f min, max, centre;
    float scale;
};

class BoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(BoundsTest, StoresTrackersCentreAndScale) {
    const BoundsCase& c = GetParam();
    BoundsTracker tracker;
    for (const auto& p : c.points) tracker.Add(p[0], p[1], p[2]);
    ModelStore store;
    tracker.Store(store);
    EXPECT_EQ(store.bboxMin, c.min);
    EXPECT_EQ(store.bboxMax, c.max);
    EXPECT_EQ(store.centre, c.centre);
    // A box without extent gives 2 / 0, which is plus infinity in floats.
    if (std::isinf(c.scale)) {
        EXPECT_TRUE(std::isinf(store.scale) && store.scale > 0);
    } else {
        EXPECT_EQ(store.scale, c.scale);
    }
}

constexpr float kStart = BoundsTracker::kStart;
// Without points the minimum stays at kStart and the maximum at -kStart, so the extent is
// negative. kStart is close to a million, which gives about 2 / -2000000.
const float kEmptyScale = 2.0f / (-kStart - kStart);

// The scale is 2 divided by the longest side: sides of 4 and 1 give 0.5, and a z side of 8 gives
// 0.25. The names become part of the test names, so they have to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, BoundsTest,
    ::testing::Values(
        BoundsCase{"NoPoints", {}, {kStart, kStart, kStart}, {-kStart, -kStart, -kStart}, {0, 0, 0}, kEmptyScale},
        BoundsCase{"OnePoint", {{1, 2, 3}}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, std::numeric_limits<float>::infinity()},
        BoundsCase{"CoincidingPoints",
                   {{4, 4, 4}, {4, 4, 4}},
                   {4, 4, 4},
                   {4, 4, 4},
                   {4, 4, 4},
                   std::numeric_limits<float>::infinity()},
        BoundsCase{"Triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 0}, {1, 1, 0}, {0.5f, 0.5f, 0}, 2.0f},
        BoundsCase{"FlatInZUsesLargerOfXY", {{0, 0, 5}, {4, 1, 5}}, {0, 0, 5}, {4, 1, 5}, {2, 0.5f, 5}, 0.5f},
        BoundsCase{"ZLargest", {{0, 0, 0}, {1, 1, 8}}, {0, 0, 0}, {1, 1, 8}, {0.5f, 0.5f, 4}, 0.25f},
        // Beyond the start values the trackers keep them: no point is below kStart or above -kStart.
        BoundsCase{"AllBeyondStart",
                   {{2e6f, -2e6f, 2e6f}, {3e6f, -3e6f, 3e6f}},
                   {kStart, -3e6f, kStart},
                   {3e6f, -kStart, 3e6f},
                   {(kStart + 3e6f) * 0.5f, (-3e6f - kStart) * 0.5f, (kStart + 3e6f) * 0.5f},
                   2.0f / (3e6f - kStart)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoundsTest, EmptyScaleIsTinyNegative) { EXPECT_FLOAT_EQ(kEmptyScale, -1.0000001e-06f); }

TEST(ModelStoreTest, ResetKeepsNameFilteredCopyAndFlags) {
    ModelStore store;
    store.points.resize(3);
    store.triangles.resize(1);
    store.filteredPoints.resize(2);
    store.SetCurrentFile("a.pnt", "/data/a.pnt");
    store.useFiltered = true;
    store.lightOn = true;
    store.dataLoaded = true;
    store.scale = 2;
    store.ResetModel();
    EXPECT_EQ(store.pointCount(), 0);
    EXPECT_EQ(store.triangleCount(), 0);
    // The capacity shows that the memory is given back, which clear() alone would not do.
    EXPECT_EQ(store.points.capacity(), 0u);
    EXPECT_EQ(store.fileName, "a.pnt");
    EXPECT_EQ(store.filePath, "");
    EXPECT_FALSE(store.dataLoaded);
    EXPECT_EQ(store.filteredCount(), 2);
    EXPECT_TRUE(store.useFiltered);
    EXPECT_TRUE(store.lightOn);
    // The scale outlives the reset, like the filtered points and the view flags.
    EXPECT_EQ(store.scale, 2);
    store.ResetModel();  // twice is harmless
    EXPECT_EQ(store.pointCount(), 0);
}

TEST(ModelStoreTest, CurrentDirectory) {
    ModelStore store;
    store.SetCurrentFile("a.pnt", "/data/a.pnt");
    // The directory is the path shortened by the length of the name: 11 - 5 leaves the 6
    // characters of /data/. After the reset this would be 0 - 5, which has to give an empty
    // string.
    EXPECT_EQ(store.CurrentDirectory(), "/data/");
    store.ResetModel();  // New empties the path but keeps the name: negative length
    EXPECT_EQ(store.CurrentDirectory(), "");
}

TEST(ModelStoreTest, ActivePointsFollowUseFiltered) {
    ModelStore store;
    store.points.resize(3);
    store.filteredPoints.resize(1);
    EXPECT_EQ(store.ActivePoints().size(), 3u);
    store.useFiltered = true;
    EXPECT_EQ(store.ActivePoints().size(), 1u);
    // The same address shows that the active points are a view of the stored list and not a copy.
    EXPECT_EQ(store.ActivePoints().data(), store.filteredPoints.data());
    // Loading a model switches useFiltered off, so all three points are active again.
    store.MarkModelLoaded(true);
    EXPECT_EQ(store.ActivePoints().size(), 3u);
}

TEST(ModelStoreTest, MarkLoadedAndTessellatedSetTheirFlags) {
    ModelStore store;
    store.useFiltered = true;
    store.MarkModelLoaded(true);
    EXPECT_TRUE(store.pointsOnly && store.modelChanged && store.resetViewPending && store.dataLoaded);
    EXPECT_FALSE(store.useFiltered);
    // Cleared so that MarkModelTessellated has to set them itself. useFiltered is switched on
    // again because tessellating, unlike loading, must leave it alone.
    store.modelChanged = store.resetViewPending = false;
    store.useFiltered = true;
    store.MarkModelTessellated();
    EXPECT_FALSE(store.pointsOnly);
    EXPECT_TRUE(store.modelChanged && store.resetViewPending && store.useFiltered);
}

}  // namespace
}  // namespace pavio
