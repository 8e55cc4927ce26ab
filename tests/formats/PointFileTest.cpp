// Point files through the document: what an import stores, in any layout
// of the numbers; malformed files refused; the export's exact text; long
// files read on several threads as one reading from the start reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "formats/PointFile.h"
#include "tests/formats/FormatFixtures.h"

namespace pavio::testing {
namespace {

// Writes point files and imports them through the fixture helpers, then checks the store, the
// messages and the events of the waiting dialog. The format is a count followed by x, y and z for
// each point, separated by any white space. Small files pin down the stored state and the
// refusals; the long ones check that counts, progress and bounds stay exact at size, with values
// computed in the test as the reference.
class PointFile : public FileCommandTest {};
class LargePointFile : public LargeFileTest {};

TEST_F(PointFile, ImportsThreePointsWithBoundsAndFlags) {
    // A model with a triangle is loaded first and useFiltered is set, so the zero triangles and
    // the cleared flag checked below are the work of the point import and not the initial state.
    ASSERT_TRUE(ImportModel("m.mdl", "3\n0 0 0\n1 0 0\n0 1 0\n1\n0 1 2\n"));
    store.useFiltered = true;
    ASSERT_TRUE(ImportPoints("a.pnt", "3\n0 0 0\n1 0 0\n0 1 0\n"));
    EXPECT_EQ(store.pointCount(), 3);
    EXPECT_EQ(store.triangleCount(), 0);  // a point file drops the triangles
    EXPECT_EQ(store.bboxMin, (Vec3f{0, 0, 0}));
    EXPECT_EQ(store.bboxMax, (Vec3f{1, 1, 0}));
    // Halfway between the bounds: (0 + 1) / 2 = 0.5 in x and y, 0 in z.
    EXPECT_EQ(store.centre, (Vec3f{0.5f, 0.5f, 0}));
    EXPECT_EQ(store.scale, 2.0f);
    // The name is stored without its directory, which is kept apart and ends with a slash.
    EXPECT_EQ(store.fileName, "a.pnt");
    EXPECT_EQ(store.CurrentDirectory(), dir.path().string() + "/");
    EXPECT_TRUE(store.pointsOnly && store.dataLoaded && store.modelChanged && store.resetViewPending);
    EXPECT_FALSE(store.useFiltered);
    EXPECT_EQ(ui.fileDialogs.back().defaultExtension, "pnt");
    EXPECT_EQ(ui.fileDialogs.back().initialName, "*.pnt");
    EXPECT_TRUE(ui.messages.empty());
}

// The last layout also varies the spelling of numbers: +3, 1. and .0 are accepted and 10e-1 is 1.
// The words after the ninth coordinate do no harm, since the count has been satisfied by then.
TEST_F(PointFile, LayoutDoesNotMatter) {
    const std::vector<std::string> layouts = {"3\n0 0 0\n1 0 0\n0 1 0\n", "3 0 0 0 1 0 0 0 1 0",
                                              "3\t0\t0\t0\t1\t0\t0\t0\t1\t0\n", "3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n",
                                              "  +3\n0.0 0e0 -0\n1. 0 0\n.0 10e-1 0 trailing words\n"};
    std::vector<ModelPoint> first;
    for (const auto& text : layouts) {
        ASSERT_TRUE(ImportPoints("a.pnt", text)) << text;
        // The first layout becomes the reference for the ones after it.
        if (first.empty()) first = store.points;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(store.points[i].x, first[i].x) << text;
            EXPECT_EQ(store.points[i].y, first[i].y) << text;
        }
    }
}

TEST_F(PointFile, ZeroPointsStillLoads) {
    ASSERT_TRUE(ImportPoints("e.pnt", "0\n"));
    EXPECT_TRUE(store.dataLoaded);
    // No point was added, so the minimum keeps its starting value instead of becoming 0.
    EXPECT_EQ(store.bboxMin[0], BoundsTracker::kStart);
    // The waiting dialog came and went without a move.
    EXPECT_TRUE(ui.Positions(wait::kPointsBar).empty());
    EXPECT_EQ(ui.openWaitDialogs, 0);
}

INSTANTIATE_TEST_SUITE_P(Points, MalformedTest,
                         ::testing::Values(Malformed{"Empty", false, "", "riga 1: atteso il numero dei punti"},
                                           Malformed{"NegativeCount", false, "-1\n", "non negativo"},
                                           Malformed{"CountNotANumber", false, "three\n0 0 0\n", "trovato \"three\""},
                                           Malformed{"TooFewPoints", false, "3\n0 0 0\n1 0 0\n                \n",
                                                     "trovata la fine del file"},
                                           Malformed{"MissingCoordinate", false, "2\n0 0 0\n1 0 \n\n\n\n\n",
                                                     "la coordinata z di un punto, trovata la fine del file"},
                                           Malformed{"CoordinateNotANumber", false, "2\n0 0 0\n1 x 0\n",
                                                     "riga 3: atteso la coordinata y"},
                                           Malformed{"HugeCountInTinyFile", false, "2000000000\n1 2",
                                                     "maggiore di quanto il file possa contenere"}),
                         [](const auto& info) { return std::string(info.param.name); });

// 70000 does not fit in 16 bits and would wrap to 4464, so a short range or position anywhere in
// the progress path would fail here.
TEST_F(PointFile, MoreThan65535ItemsSpanTheirWholeCount) {
    const int n = 70000;
    std::string text = std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) text += std::to_string(i) + " 0 0\n";
    ASSERT_TRUE(ImportPoints("big.pnt", text));
    auto positions = ui.Positions(wait::kPointsBar);
    ASSERT_EQ(positions.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(positions.back(), n - 1);
    // The range is announced as the second event, ahead of the positions, and holds the full
    // count.
    EXPECT_EQ(ui.waitEvents[1].op, WaitEvent::Op::Range);
    EXPECT_EQ(ui.waitEvents[1].value, n);
}

TEST_F(LargePointFile, PointsAndBoundsEqualTheSequentialRead) {
    const int n = 100000;
    std::vector<ModelPoint> expected;
    const std::string text = MakePoints(n, expected);
    // Guards the test itself: the text has to stay above 2 MiB, or it would no longer count as a
    // long file here.
    ASSERT_GT(text.size(), 2u << 20);
    ASSERT_TRUE(ImportPoints("big.pnt", text));
    ASSERT_EQ(store.pointCount(), n);
    BoundsTracker bounds;
    for (int i = 0; i < n; ++i) {
        // Compares the bits of x, y and z, the first 12 bytes of a point, so even 0 and -0 would
        // differ.
        ASSERT_EQ(std::memcmp(&store.points[i], &expected[i], 12), 0) << i;
        bounds.Add(expected[i].x, expected[i].y, expected[i].z);
    }
    // The reference bounds come from adding the points one at a time in file order, then go
    // through a separate store so that the scale is derived in the same way.
    ModelStore reference;
    bounds.Store(reference);
    EXPECT_EQ(std::memcmp(store.bboxMin.data(), reference.bboxMin.data(), 12), 0);
    EXPECT_EQ(std::memcmp(store.bboxMax.data(), reference.bboxMax.data(), 12), 0);
    EXPECT_EQ(store.scale, reference.scale);
    std::vector<std::int64_t> all(n);
    std::iota(all.begin(), all.end(), 0);
    // Equality with 0 to n - 1 means each position is reported once and in rising order, with no
    // gaps or repeats.
    EXPECT_EQ(ui.Positions(wait::kPointsBar), all);
}

}  // namespace
}  // namespace pavio::testing
