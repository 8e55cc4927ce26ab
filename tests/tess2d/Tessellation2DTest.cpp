/*
 * Runs the whole 2D tessellation, mostly through the document as a user would, and checks its
 * triangles, files, messages and reports. A fixture loads points into the store and queues answers
 * for the options dialog; the run then writes tri.node, tri.1.node and tri.1.ele and puts its
 * triangles in the store. Triangulations are checked with exact integer geometry rather than
 * stored results, so a different but equally valid choice of diagonal passes. Failure tests
 * compare the store with a copy taken before the run and require that no library memory stays
 * allocated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <set>

#include "model/CPavio11Doc.h"
#include "tess2d/DelaunayLibrary.h"
#include "tess2d/Pipeline.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

using testing::FakeUserInterface;
using testing::ReadWholeFile;
using testing::ScopedTempDir;
using testing::WriteWholeFile;

// The order of the members matters: the document is built from the store and the interface, so
// both must come before it and are destroyed after it.
struct Fixture {
    ScopedTempDir dir;
    ModelStore store;
    FakeUserInterface ui;
    CPavio11Doc doc{store, ui};

    // Takes the points by value, so a test that passes a named vector keeps its own copy to
    // compare with or to load again.
    void Load(std::vector<ModelPoint> points) {
        store.points = std::move(points);
        store.SetCurrentFile("set.pnt", dir.File("set.pnt"));
        store.MarkModelLoaded(true);
    }
    // Queues one accepted dialog. Two calls before two runs give the first run the first answer
    // and the second run the second.
    void Answer(int method, int strategy, int filter) {
        ui.tess2dAnswers.push_back([=](Tess2DOptions& o) {
            o.method = method;
            o.strategy = strategy;
            o.filter = filter;
            return true;
        });
    }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        // A last line without a newline still counts, while a final newline adds no empty line:
        // "a\nb\n" gives two entries and an empty text gives none.
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

// Coordinates on a 1/64 grid pass the six-decimal text unchanged and allow
// exact integer geometry below.
std::vector<ModelPoint> GridPoints(std::mt19937& rng, std::size_t n) {
    // Up to 64000 sixty-fourths, that is 0 to 1000. Such integers fit in the 24 significant bits
    // of a float, so the division by 64 is exact.
    std::uniform_int_distribution<int> u(0, 64 * 1000);
    std::vector<ModelPoint> points(n);
    for (auto& p : points)
        p = {static_cast<float>(u(rng)) / 64.0f, static_cast<float>(u(rng)) / 64.0f, static_cast<float>(u(rng) % 7)};
    return points;
}

// Sixty-four bits would not do: with differences up to 64000, one product in InCircle can reach
// 8.2e9 * 4.1e9, about 3.4e19, while int64 ends near 9.2e18.
__extension__ typedef __int128 I;  // exact incircle tests on the 1/64 grid
struct P2 {
    std::int64_t x, y;
    // Orders by x and then y, which both the set of distinct points and the hull sweep rely on.
    auto operator<=>(const P2&) const = default;
};
// `scale` is a power of two that makes the points' coordinates integers.
P2 Scaled(const ModelPoint& p, float scale = 64.0f) {
    // The cast drops any fraction, so a scale that is too small would move points without notice.
    // Leaving z out makes points with the same x and y equal.
    return {static_cast<std::int64_t>(p.x * scale), static_cast<std::int64_t>(p.y * scale)};
}
// Twice the signed area of the triangle o, a, b: positive when they turn counterclockwise, zero
// when they are in line. For (0,0), (1,0), (0,1) it is 1. The differences are widened before they
// are multiplied.
I Cross(P2 o, P2 a, P2 b) { return I(a.x - o.x) * (b.y - o.y) - I(a.y - o.y) * (b.x - o.x); }
// > 0 when d lies strictly inside the circle through a, b, c (counterclockwise).
I InCircle(P2 a, P2 b, P2 c, P2 d) {
    // Moving d to the origin leaves a 3 by 3 determinant. For a = (0,0), b = (2,0), c = (0,2), the
    // inner point d = (1,1) gives 8, and d = (2,2), which is on the circle, gives 0.
    const I ax = a.x - d.x, ay = a.y - d.y, bx = b.x - d.x, by = b.y - d.y, cx = c.x - d.x, cy = c.y - d.y;
    return (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
           (cx * cx + cy * cy) * (ax * by - bx * ay);
}

// Checks that `triangles` over `points` is the Delaunay triangulation of their
// distinct (x, y): counterclockwise, empty circumcircles, covering exactly the
// hull, with 2m - 2 - h triangles.
void ExpectDelaunay(std::span<const ModelPoint> points, std::span<const ModelTriangle> triangles, float scale = 64.0f) {
    std::set<P2> distinctSet;
    for (const auto& p : points) distinctSet.insert(Scaled(p, scale));
    std::vector<P2> distinct(distinctSet.begin(), distinctSet.end());
    // Strict hull (monotone chain), then every point on its boundary.
    std::vector<P2> hull;
    // The first pass builds the lower chain from left to right, the second the upper chain from
    // right to left. With base, the second pass cannot pop points of the first.
    for (int pass = 0; pass < 2; ++pass) {
        const std::size_t base = hull.size();
        for (std::size_t k = 0; k < distinct.size(); ++k) {
            const P2 p = pass == 0 ? distinct[k] : distinct[distinct.size() - 1 - k];
            while (hull.size() >= base + 2 && Cross(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
            hull.push_back(p);
        }
        // The last point of each chain is the first of the other, so it is dropped here to keep it
        // from appearing twice.
        hull.pop_back();
    }
    I hullArea = 0;
    // Sums crosses from the origin, which gives twice the area of the hull. The triangle areas
    // below are doubled as well, so the two sums compare without a division.
    for (std::size_t k = 0; k < hull.size(); ++k) hullArea += Cross({0, 0}, hull[k], hull[(k + 1) % hull.size()]);
    std::size_t onBoundary = 0;
    for (const P2& p : distinct)
        for (std::size_t k = 0; k < hull.size(); ++k) {
            const P2 a = hull[k], b = hull[(k + 1) % hull.size()];
            if (Cross(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
                std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y)) {
                ++onBoundary;
                // A hull corner lies on two edges; stopping at the first one counts it once.
                break;
            }
        }
    // Follows from Euler's formula, with points along the hull edges counted as boundary. Five
    // distinct points with four on the boundary give 10 - 2 - 4 = 4 triangles.
    ASSERT_EQ(triangles.size(), 2 * distinct.size() - 2 - onBoundary);
    I area = 0;
    for (const auto& t : triangles) {
        // Vertices index the points as given, duplicates included, so the limit is the size of
        // points and not the number of distinct places.
        for (int v : {t.vertexA, t.vertexB, t.vertexC}) ASSERT_TRUE(v >= 0 && v < static_cast<int>(points.size()));
        const P2 a = Scaled(points[t.vertexA], scale), b = Scaled(points[t.vertexB], scale),
                 c = Scaled(points[t.vertexC], scale);
        // Strictly greater, so a flat triangle fails just as a clockwise one does.
        ASSERT_GT(Cross(a, b, c), 0);
        area += Cross(a, b, c);
        // Zero is allowed because four points on one circle may be split along either diagonal.
        // Every triangle is tried against every distinct point, so the cost grows with the square
        // of the set.
        for (const P2& d : distinct) ASSERT_LE(InCircle(a, b, c, d), 0);
    }
    EXPECT_EQ(area, hullArea);
}

TEST(Tessellation2D, FivePointsWithoutFilterNumberTheNodeFileAndMapVertexOneToIndexZero) {
    Fixture f;
    f.Load({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}, {0.5f, 0.25f, 5}});
    ASSERT_TRUE(f.doc.OnTessellation2D());
    EXPECT_EQ(ReadWholeFile("tri.node"),
              "5 2 0 0\n0 0.000000 0.000000\n1 1.000000 0.000000\n2 0.000000 1.000000\n"
              "3 1.000000 1.000000\n4 0.500000 0.250000\n");
    // The element file is read back as written: vertex k is point k - 1.
    auto ele = Lines(ReadWholeFile("tri.1.ele"));
    ASSERT_EQ(ele.size(), 5u);
    EXPECT_EQ(ele[0], "4  3  0");
    ASSERT_EQ(f.store.triangles.size(), 4u);
    for (std::size_t t = 0; t < 4; ++t) {
        int number, a, b, c;
        ASSERT_EQ(std::sscanf(ele[t + 1].c_str(), "%d %d %d %d", &number, &a, &b, &c), 4);
        EXPECT_EQ(number, static_cast<int>(t + 1));
        // The file counts vertices from 1 and the store from 0, hence the subtraction on each
        // corner.
        EXPECT_EQ(f.store.triangles[t], (ModelTriangle{a - 1, b - 1, c - 1}));
    }
    ExpectDelaunay(f.store.points, f.store.triangles);
    auto node = Lines(ReadWholeFile("tri.1.node"));
    ASSERT_EQ(node.size(), 6u);
    EXPECT_EQ(node[0], "5  2  0  1");
    // The last column is 1 for a corner of the square and 0 for the fifth point, which lies inside
    // it.
    EXPECT_EQ(node[1], "   1    0  0    1");
    EXPECT_EQ(node[5], "   5    0.5  0.25    0");
    EXPECT_FALSE(f.store.useFiltered);
    EXPECT_FALSE(f.store.pointsOnly);
    EXPECT_TRUE(f.store.modelChanged);
    EXPECT_TRUE(f.store.resetViewPending);

    ASSERT_EQ(f.ui.reports2D.size(), 1u);
    const Report2D& r = f.ui.reports2D[0];
    EXPECT_EQ(r.name, "set.pnt");
    EXPECT_EQ(r.path, f.dir.path().string() + "/");
    EXPECT_EQ(r.points, 5);
    EXPECT_EQ(r.eliminated, 0);
    EXPECT_EQ(r.triangulated, 5);
    EXPECT_EQ(r.triangles, 4);
    // The formatting time is the preparation and the reading added as floats.
    Tess2DOptions options;
    InitOnOpen(options);
    FakeUserInterface quiet;
    // Timings differ from run to run, so the sum is checked on a separate run whose figures are at
    // hand. It bypasses the document and leaves the store and the first report alone.
    const auto run = tess2d::RunTessellation2D(f.store.points, options, 0.5, {}, quiet);
    const Report2D again = tess2d::ReportOf(run.figures, "set.pnt", "/d/");
    EXPECT_EQ(again.formatTime, run.figures.preparationTime + run.figures.readingTime);
    EXPECT_EQ(again.tessTime, run.figures.triangulationTime);
    EXPECT_EQ(again.triangles, 4);
    EXPECT_EQ(f.ui.waitCursorDepth, 0);
    EXPECT_EQ(f.ui.openWaitDialogs, 0);
    EXPECT_EQ(f.ui.Texts(wait::kMessageText), std::vector<std::string>{"Tessellation in progress"});
    EXPECT_EQ(tess2d::LiveLibraryAllocations(), 0);
    // The library's change of the x87 control word does not outlive the run:
    // extended precision is back for the filter's distances.
    volatile long double one = 1.0L;
    EXPECT_NE(one + std::numeric_limits<long double>::epsilon(), one);
}

TEST(Tessellation2D, FilteredRunWritesTheKeptPointsAndIndexesTheFilteredCopy) {
    Fixture f;
    f.store.tolerance = 0.5;
    // Point 1 is 0.25 from point 0 and point 2 exactly 0.5, so both go. The node file keeps the
    // original numbers 0, 3 and 4, while the triangle uses places 0, 1 and 2 of the filtered copy.
    f.Load({{0, 0, 0}, {0.25f, 0, 0}, {0, 0.5f, 0}, {2, 0, 0}, {0, 2, 0}});
    f.Answer(0, 1, 1);
    ASSERT_TRUE(f.doc.OnTessellation2D());
    EXPECT_EQ(ReadWholeFile("tri.node"), "3 2 0 0\n0 0.000000 0.000000\n3 2.000000 0.000000\n4 0.000000 2.000000\n");
    EXPECT_TRUE(f.store.useFiltered);
    EXPECT_EQ(f.store.filteredPoints, (std::vector<ModelPoint>{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}));
    EXPECT_EQ(f.store.triangles, (std::vector<ModelTriangle>{{0, 1, 2}}));
    ASSERT_EQ(f.ui.reports2D.size(), 1u);
    EXPECT_EQ(f.ui.reports2D[0].eliminated, 2);
    EXPECT_EQ(f.ui.reports2D[0].triangulated, 3);
    EXPECT_EQ(f.ui.reports2D[0].eliminated + f.ui.reports2D[0].triangulated, f.ui.reports2D[0].points);
}

TEST(Tessellation2D, FilterDialogShowsPercentagesPerOuterStepAndNeverHundred) {
    Fixture f;
    f.Load({{0, 0, 0}, {5, 0, 0}, {0, 5, 0}});
    f.Answer(0, 1, 1);
    ASSERT_TRUE(f.doc.OnTessellation2D());
    // The outer steps 0 and 1 over a range of 3 give 0% and 33%, after a first 0%. The last point
    // is never a centre, so the full range is not reached.
    EXPECT_EQ(f.ui.Texts(wait::kFilterPercent), (std::vector<std::string>{"0%", "0%", "33%"}));
    EXPECT_EQ(f.ui.Positions(wait::kFilterBar), (std::vector<std::int64_t>{0, 1}));
    bool ranged = false;
    for (const auto& e : f.ui.waitEvents)
        if (e.op == testing::WaitEvent::Op::Range && e.control == wait::kFilterBar) ranged = e.value == 3;
    EXPECT_TRUE(ranged);
}

TEST(Tessellation2D, FilterEdgeCases) {
    Tess2DOptions options;
    InitOnOpen(options);
    options.filter = 1;
    ScopedTempDir dir;
    FakeUserInterface ui;
    // No points: nothing kept, so the triangles would go on indexing the points.
    std::vector<ModelPoint> none;
    EXPECT_THROW(tess2d::RunTessellation2D(none, options, 0.5, {}, ui), tess2d::Tess2DError);
    // One point: kept.
    const std::vector<ModelPoint> one{{1, 2, 3}};
    // Caught by hand rather than with EXPECT_THROW because the text of the message is checked too.
    try {
        tess2d::RunTessellation2D(one, options, 0.5, {}, ui);
        FAIL();
    } catch (const tess2d::Tess2DError& error) {
        EXPECT_STREQ(error.what(), "Error:  Input must have at least three input points.");
    }
    const std::vector<ModelPoint> three{{1, 2, 3}, {5, 2, 3}, {1, 6, 3}};
    const auto result = tess2d::RunTessellation2D(three, options, 0.5, {}, ui);
    ASSERT_TRUE(result.filteredPoints);
    EXPECT_EQ(*result.filteredPoints, (std::vector<ModelPoint>{{1, 2, 3}, {5, 2, 3}, {1, 6, 3}}));
    // One interface has recorded all three runs: a single 0% each for the empty set and the lone
    // point, which have no outer step, then 0%, 0% and 33% for the three points.
    EXPECT_EQ(ui.Texts(wait::kFilterPercent), (std::vector<std::string>{"0%", "0%", "0%", "0%", "33%"}));
}

TEST(Tessellation2D, RandomSetsAreDelaunayUnderEveryAlgorithm) {
    std::mt19937 rng(5);
    for (int method : {0, 1})
        for (int strategy : {0, 1}) {
            // A new fixture for each combination keeps earlier triangles out of the check, while
            // the shared generator gives each one a different set.
            Fixture f;
            f.Load(GridPoints(rng, 400));
            f.Answer(method, strategy, 0);
            ASSERT_TRUE(f.doc.OnTessellation2D());
            ExpectDelaunay(f.store.points, f.store.triangles);
        }
}

// Sets a few units of the sixth decimal wide, or narrower: their six-decimal
// text merges points and flattens the set, while the triangulation is that of
// the points as they are. The node file still holds their six decimals.
TEST(Tessellation2D, SmallSetsAreTriangulatedAsTheyAreNotAsTheirDecimals) {
    std::mt19937 rng(11);
    // Integers up to 100,000 times 2^-30 (about 1e-4 wide) or 2^-40 (1e-7): exact floats.
    for (const int bits : {30, 40}) {
        SCOPED_TRACE(bits);
        // Six decimals leave at most 94 values per axis at 2^-30, since 100000 * 2^-30 is about
        // 0.000093, and turn everything at 2^-40 into 0.000000.
        std::uniform_int_distribution<int> u(0, 100000);
        std::vector<ModelPoint> points(500);
        for (auto& p : points)
            p = {std::ldexp(static_cast<float>(u(rng)), -bits), std::ldexp(static_cast<float>(u(rng)), -bits), 1.0f};
        Fixture f;
        f.Load(points);
        f.Answer(0, 1, 0);
        ASSERT_TRUE(f.doc.OnTessellation2D());
        // Scaling by the same power of two brings back the original integers, so the geometry
        // stays exact.
        ExpectDelaunay(f.store.points, f.store.triangles, std::ldexp(1.0f, bits));
        const std::vector<std::string> lines = Lines(ReadWholeFile("tri.node"));
        ASSERT_EQ(lines.size(), 501u);
        // Together with the length below, this shows fixed notation with six decimals for values
        // that would otherwise need an exponent.
        EXPECT_EQ(lines[1].substr(0, 4), "0 0.");
        EXPECT_EQ(lines[1].size(), std::string("0 0.000000 0.000000").size());
    }
}

// The library sets a duplicate aside but keeps it in its numbering: vertex k
// stays point k - 1 wherever the duplicates are, under both algorithms.
TEST(Tessellation2D, DuplicatesAtStartMiddleAndEndKeepTheMapping) {
    std::mt19937 rng(9);
    for (int method : {0, 1}) {
        Fixture f;
        auto points = GridPoints(rng, 60);
        // Inserting moves every later point up by one, so each call counts positions in the vector
        // as the calls before it left it.
        auto twin = [&](std::size_t of, std::size_t at) {
            ModelPoint p = points[of];
            p.z += 10;  // same x and y, another z
            points.insert(points.begin() + static_cast<std::ptrdiff_t>(at), p);
        };
        twin(0, 1);
        twin(30, 31);
        twin(points.size() - 1, points.size());
        twin(5, points.size());
        f.Load(points);
        f.Answer(method, 1, 0);
        ASSERT_TRUE(f.doc.OnTessellation2D());
        ExpectDelaunay(f.store.points, f.store.triangles);
        std::set<int> used;
        for (const auto& t : f.store.triangles) used.insert({t.vertexA, t.vertexB, t.vertexC});
        for (auto [a, b] : {std::pair{0, 1}, std::pair{31, 32}, std::pair{62, 63}, std::pair{5, 64}})
            EXPECT_NE(used.count(a) + used.count(b), 2u) << "both copies used: " << a << ", " << b;
    }
}

// Degenerate sets triangulate to nothing, under every algorithm, without
// bringing the process down (divide and conquer alone would crash on the first).
TEST(Tessellation2D, CoincidentAndCollinearSetsGiveNoTriangles) {
    // All in one place, in two places, and in line. Each set has at least three points, so it gets
    // past the check on their number, and the run must succeed with no triangles rather than
    // report an error.
    const std::vector<std::vector<ModelPoint>> sets = {
        {{1, 1, 0}, {1, 1, 1}, {1, 1, 2}},
        {{0, 0, 0}, {0, 0, 1}, {2, 2, 0}, {2, 2, 1}},
        {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}},
    };
    for (const auto& points : sets)
        for (int method : {0, 1})
            for (int strategy : {0, 1}) {
                Fixture f;
                f.Load(points);
                f.Answer(method, strategy, 0);
                ASSERT_TRUE(f.doc.OnTessellation2D());
                EXPECT_TRUE(f.store.triangles.empty());
                ASSERT_EQ(f.ui.reports2D.size(), 1u);
                EXPECT_EQ(f.ui.reports2D[0].triangles, 0);
            }
}

TEST(Tessellation2D, SecondRunWithOtherOptionsReplacesEverything) {
    Fixture f;
    std::mt19937 rng(2);
    auto points = GridPoints(rng, 200);
    // With this copy of point 3 the set has 201 points. Grid steps are 1/64, about 0.016, so a
    // tolerance of 0.001 can remove nothing but coincident points.
    points.push_back(points[3]);
    f.Load(points);
    f.store.tolerance = 0.001;
    f.Answer(1, 0, 1);
    f.Answer(0, 1, 0);
    ASSERT_TRUE(f.doc.OnTessellation2D());
    EXPECT_TRUE(f.store.useFiltered);
    ASSERT_TRUE(f.doc.OnTessellation2D());
    EXPECT_FALSE(f.store.useFiltered);
    ASSERT_EQ(f.ui.reports2D.size(), 2u);
    EXPECT_EQ(f.ui.reports2D[0].eliminated, 1);
    EXPECT_EQ(f.ui.reports2D[1].eliminated, 0);
    EXPECT_EQ(f.ui.reports2D[1].triangulated, 201);
    // The triangles must now refer to the full set; indices left from the filtered run would fail
    // here.
    ExpectDelaunay(f.store.points, f.store.triangles);
}

TEST(Tessellation2D, UnderHrbfNoReportAndTrianglesIndexThePoints) {
    Fixture f;
    std::mt19937 rng(4);
    f.Load(GridPoints(rng, 50));
    // Leftovers of an earlier filtered run. The flag must be cleared, or the new triangles would
    // be looked up in this one-point copy.
    f.store.useFiltered = true;
    f.store.filteredPoints = {{1, 1, 1}};
    ASSERT_TRUE(f.doc.OnTessellation2D(true));
    EXPECT_EQ(f.ui.tess2dOpenedWithHrbf, std::vector<bool>{true});
    EXPECT_TRUE(f.ui.reports2D.empty());
    EXPECT_FALSE(f.store.useFiltered);
    for (const auto& e : f.ui.waitEvents) EXPECT_NE(e.kind, WaitDialogKind::Filter);
    ExpectDelaunay(f.store.points, f.store.triangles);
}

TEST(Tessellation2D, CancelChangesNothing) {
    Fixture f;
    f.Load({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Set to true beforehand so that a run which resets the flag in spite of the cancel would be
    // noticed.
    f.store.useFiltered = true;
    f.ui.tess2dAnswers.push_back([](Tess2DOptions&) { return false; });
    EXPECT_FALSE(f.doc.OnTessellation2D());
    EXPECT_TRUE(f.store.useFiltered);
    EXPECT_FALSE(std::filesystem::exists("tri.node"));
    // The dialog is the sole entry, so nothing else the interface logs may happen after a cancel.
    EXPECT_EQ(f.ui.log, std::vector<std::string>{"RunTess2DOptions"});
}

// Every failure of a run shows its messages and leaves the store as it was,
// including the filtered copy and flag the old triangles refer to.
struct FailureCase {
    // A case's arrange step runs after the points are loaded and just before the run. Its messages
    // must match exactly, in number and order.
    const char* name;
    std::vector<ModelPoint> points;
    int filter;
    std::function<void()> arrange;
    std::vector<std::string> messages;
};

TEST(Tessellation2D, EveryFailureLeavesTheStoreAsItWas) {
    const std::vector<ModelPoint> four{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}};
    // Points 1 and 2 are 0.1 from point 0 and are filtered out, which leaves two points, one too
    // few for a triangulation.
    const std::vector<ModelPoint> clustered{{0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, {4, 4, 0}};
    // A folder with the name of the output file makes opening that file for writing fail.
    auto directory = [](const char* name) { return [name] { std::filesystem::create_directory(name); }; };
    const std::vector<FailureCase> cases = {
        {"tri.node cannot be written",
         four,
         1,
         directory("tri.node"),
         {"ERRORE!! Non posso aprire il file tri.node\ntri.node: è una cartella"}},
        {"two points", {{0, 0, 0}, {1, 1, 0}}, 0, [] {}, {"Error:  Input must have at least three input points."}},
        {"two survive the filter", clustered, 1, [] {}, {"Error:  Input must have at least three input points."}},
        {"undefined coordinate",
         {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {std::nanf(""), 4, 0}},
         0,
         [] {},
         {"Errore!! Il vertice 4 di tri.node ha una coordinata non finita: non posso triangolare"}},
        {"out of memory", four, 1, [] { tess2d::FailLibraryAllocation(3); }, {"Error:  Out of memory."}},
        {"vertex file cannot be created",
         four,
         0,
         directory("tri.1.node"),
         {"  Error:  Cannot create file tri.1.node: è una cartella"}},
        {"element file cannot be created",
         four,
         1,
         directory("tri.1.ele"),
         {"  Error:  Cannot create file tri.1.ele: è una cartella"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.Load(c.points);
        // Recognisable old contents, with both change flags false, so that any write to the store
        // during a failed run shows up below.
        f.store.triangles = {{0, 1, 2}, {2, 1, 0}};
        f.store.filteredPoints = {{7, 7, 7}, {8, 8, 8}, {9, 9, 9}};
        f.store.useFiltered = true;
        f.store.modelChanged = false;
        f.store.resetViewPending = false;
        const ModelStore before = f.store;
        c.arrange();
        f.Answer(0, 1, c.filter);
        EXPECT_FALSE(f.doc.OnTessellation2D());
        // Set back to 0 before the checks, so that a failure armed for one case cannot reach the
        // next.
        tess2d::FailLibraryAllocation(0);
        EXPECT_EQ(f.ui.messages, c.messages);
        EXPECT_EQ(f.store.triangles, before.triangles);
        EXPECT_EQ(f.store.filteredPoints, before.filteredPoints);
        EXPECT_EQ(f.store.useFiltered, before.useFiltered);
        EXPECT_EQ(f.store.pointsOnly, before.pointsOnly);
        EXPECT_FALSE(f.store.modelChanged);
        EXPECT_FALSE(f.store.resetViewPending);
        EXPECT_TRUE(f.ui.reports2D.empty());
        EXPECT_EQ(f.ui.waitCursorDepth, 0);
        EXPECT_EQ(f.ui.openWaitDialogs, 0);
        EXPECT_EQ(tess2d::LiveLibraryAllocations(), 0);
    }
}

// Whichever of the library's allocations fails, the run ends with the message
// and nothing of the library's memory is left.
TEST(Tessellation2D, OutOfMemoryAtAnyAllocationUnwindsCleanly) {
    std::mt19937 rng(8);
    for (int method : {0, 1}) {
        Fixture f;
        f.Load(GridPoints(rng, 3000));
        bool succeeded = false;
        // Fails the first allocation, then the second, and so on, until n is past the last one and
        // the run succeeds. The limit of 500 ends the loop if that never happens, and the check
        // after it then fails.
        for (int n = 1; n < 500 && !succeeded; ++n) {
            // The same interface serves every round, so old messages must go for the comparison to
            // see just this round's.
            f.ui.messages.clear();
            // Each run uses up one queued answer, so a new one is needed every round.
            f.Answer(method, 1, 0);
            tess2d::FailLibraryAllocation(n);
            succeeded = f.doc.OnTessellation2D();
            tess2d::FailLibraryAllocation(0);
            if (!succeeded) {
                ASSERT_EQ(f.ui.messages, std::vector<std::string>{"Error:  Out of memory."}) << n;
            }
            ASSERT_EQ(tess2d::LiveLibraryAllocations(), 0) << n;
        }
        EXPECT_TRUE(succeeded);
        // The store has been through all the failed runs by now, and the successful one must still
        // leave a complete triangulation.
        ExpectDelaunay(f.store.points, f.store.triangles);
    }
}

}  // namespace
}  // namespace pavio
