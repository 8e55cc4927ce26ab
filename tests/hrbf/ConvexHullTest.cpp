/*
 * Checks the convex hull, its turn test, the point-in-polygon tests and the sort by angle, on
 * small worked cases and against slower reference forms. ComputeConvexHull reorders the records it
 * is given and returns indexes into the new order, so a hull must be read with the same array
 * after the call. LiteralQuicksort is the reference for the sort, down to the order of equal
 * angles, and PointInPolygon is the reference for the row form. Random inputs come from fixed
 * seeds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "hrbf/ConvexHull.h"
#include "hrbf/HrbfError.h"

namespace pavio::hrbf {
namespace {

// z and angle start at zero; the hull does not get its angles from here.
std::vector<HullRecord> Records(std::initializer_list<std::pair<float, float>> xy) {
    std::vector<HullRecord> records;
    for (auto [x, y] : xy) records.push_back({x, y, 0.0f, 0.0});
    return records;
}

std::vector<std::pair<float, float>> Vertices(const std::vector<HullRecord>& records,
                                              const std::vector<std::int32_t>& hull) {
    std::vector<std::pair<float, float>> v;
    for (auto k : hull) v.emplace_back(records[static_cast<std::size_t>(k)].x, records[static_cast<std::size_t>(k)].y);
    return v;
}

// The quicksort as described, with nothing to stop it.
void LiteralQuicksort(std::vector<HullRecord>& a, long lo, long hi) {
    // Recurses into the left part and loops on the right one. With angles {2, 3, 1} the pivot is
    // 2: i stops at the 3, j at the 1, they swap to {2, 1, 3}, the scans cross, and swapping the
    // pivot with a[j] gives {1, 2, 3}.
    while (lo < hi) {
        const double p = a[lo].angle;
        // Both scans step before they read, so i starts on the pivot and j one past the end.
        long i = lo, j = hi + 1;
        for (;;) {
            // Strict comparison: both scans stop on an angle equal to the pivot and swap it. This
            // decides how equal angles end up, so changing it to <= would change the reference
            // order.
            do ++i;
            while (a[i].angle < p && i < hi);
            do --j;
            while (a[j].angle > p && j > lo);
            if (i >= j) break;
            std::swap(a[i], a[j]);
        }
        std::swap(a[lo], a[j]);
        // When j is 0 the upper bound becomes -1 and the call returns at once; the indexes have to
        // be signed for this.
        LiteralQuicksort(a, lo, j - 1);
        lo = j + 1;
    }
}

// Compares all the fields, not just the angle. The sort tests store each record's first position
// in x, which tells records of equal angle apart.
bool SameOrder(const std::vector<HullRecord>& a, const std::vector<HullRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const HullRecord& u, const HullRecord& v) {
        return u.x == v.x && u.y == v.y && u.z == v.z && u.angle == v.angle;
    });
}

TEST(ConvexHullTest, SquareStartsAtTheLowestRightmostCorner) {
    // (0, 0) and (10, 0) are equally low; the one with the greater x comes first, and the rest
    // follow counter-clockwise.
    auto records = Records({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const auto hull = ComputeConvexHull(records);
    EXPECT_EQ(Vertices(records, hull), (std::vector<std::pair<float, float>>{{10, 0}, {10, 10}, {0, 10}, {0, 0}}));
}

TEST(ConvexHullTest, InteriorPointsAndShortInputs) {
    // (4, 3) lies inside the triangle of the other three, so it is dropped.
    auto records = Records({{0, 0}, {10, 0}, {4, 3}, {5, 8}});
    EXPECT_EQ(ComputeConvexHull(records).size(), 3u);

    auto one = Records({{1, 1}});
    EXPECT_TRUE(ComputeConvexHull(one).empty());
    const std::vector<ModelPoint> single{{1, 1, 0}};
    try {
        // The empty result for one point becomes an exception at this level. FAIL returns from the
        // test without throwing, so the handler below cannot swallow it.
        HullOfPoints(single);
        FAIL() << "no hull from one point";
    } catch (const HrbfError& e) {
        EXPECT_EQ(e.kind, HrbfError::Kind::EmptyHull);
        EXPECT_STREQ(e.what(), "Errore nel calcolo del convex hull");
    }
    // Two points still make a hull, of both points, with the lower one first.
    auto two = Records({{3, 1}, {1, 0}});
    const auto hull = ComputeConvexHull(two);
    EXPECT_EQ(Vertices(two, hull), (std::vector<std::pair<float, float>>{{1, 0}, {3, 1}}));
}

TEST(ConvexHullTest, TurnTestAndItsCollinearRules) {
    // The segment runs along the x axis, so the last four points, with y = 0, are collinear with
    // it and their result depends on where along the line they lie.
    const HullRecord a{0, 0, 0, 0}, b{2, 0, 0, 0};
    EXPECT_EQ(Ccw(a, b, {1, 1, 0, 0}), +1);   // left
    EXPECT_EQ(Ccw(a, b, {1, -1, 0, 0}), -1);  // right
    EXPECT_EQ(Ccw(a, b, {-1, 0, 0, 0}), -1);  // behind a
    EXPECT_EQ(Ccw(a, b, {3, 0, 0, 0}), +1);   // beyond b
    EXPECT_EQ(Ccw(a, b, {1, 0, 0, 0}), 0);    // between
    EXPECT_EQ(Ccw(a, b, {2, 0, 0, 0}), 0);    // on b
}

TEST(PointInPolygonTest, LowerAndLeftEdgesInsideUpperAndRightOutside) {
    // All the x values come first, then all the y values: the corners are (10, 0), (10, 10), (0,
    // 10) and (0, 0).
    HullPolygon square{{10, 10, 0, 0}, {0, 10, 10, 0}};
    struct Case {
        float x, y;
        bool inside;
    };
    // A point is inside when 0 <= x < 10 and 0 <= y < 10, so of the four corners only (0, 0)
    // counts.
    const Case cases[] = {{5, 5, true},   {0, 0, true},   {5, 0, true},   {0, 5, true},   {10, 0, false},
                          {10, 5, false}, {5, 10, false}, {0, 10, false}, {11, 5, false}, {-1, 5, false}};
    RowCrossings row;
    for (const Case& c : cases) {
        EXPECT_EQ(PointInPolygon(square, c.x, c.y), c.inside) << c.x << "," << c.y;
        // Compute sets the row for one y and must come before Inside. The same object serves all
        // the cases, so nothing of the previous row may remain in it.
        row.Compute(square, c.y);
        EXPECT_EQ(row.Inside(c.x), c.inside) << c.x << "," << c.y;
    }
}

// The per-row form against the per-point test, on vertices, edges and around
// them, for hulls of random, collinear and duplicated points.
TEST(PointInPolygonTest, RowFormAgreesWithThePointTest) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coarse(0, 12);
    std::uniform_real_distribution<float> fine(-1.0f, 13.0f);
    for (int trial = 0; trial < 300; ++trial) {
        // 3 to 22 points. The kind changes with each trial: a 13 by 13 grid, which can repeat
        // points, then free positions, then a single line.
        std::vector<ModelPoint> points(3 + trial % 20);
        for (auto& p : points) {
            if (trial % 3 == 0) p = {static_cast<float>(coarse(rng)), static_cast<float>(coarse(rng)), 0};
            else if (trial % 3 == 1) p = {fine(rng), fine(rng), 0};
            else {
                const float t = static_cast<float>(coarse(rng));
                p = {t, 0.5f * t + 1.0f, 0};  // all on one line
            }
        }
        const HullPolygon hull = HullOfPoints(points);
        std::vector<float> xs;
        // From -1 to 14 in quarters, which reaches past the hull on both sides and meets the
        // whole-number grid exactly.
        for (int i = -4; i <= 56; ++i) xs.push_back(static_cast<float>(i) * 0.25f);
        for (const float x : hull.x) xs.push_back(x);
        // The runs are ranges of indexes into xs, so they can match stretches of the row only if
        // xs ascends. Repeated values may stay.
        std::sort(xs.begin(), xs.end());
        std::vector<float> ys = xs;
        // One float step above each vertex, the nearest row at which other edges may be crossed
        // than at the vertex itself.
        for (const float y : hull.y) ys.push_back(std::nextafter(y, 100.0f));
        RowCrossings row;
        for (const float y : ys) {
            row.Compute(hull, y);
            std::vector<std::int64_t> runs;
            row.InsideRuns(xs, runs);
            std::vector<char> fromRuns(xs.size(), 0);
            // The runs are pairs of begin and end, the end not included, hence the step of 2.
            for (std::size_t r = 0; r < runs.size(); r += 2)
                for (auto i = runs[r]; i < runs[r + 1]; ++i) fromRuns[static_cast<std::size_t>(i)] = 1;
            for (std::size_t i = 0; i < xs.size(); ++i) {
                const bool inside = PointInPolygon(hull, xs[i], y);
                ASSERT_EQ(row.Inside(xs[i]), inside) << trial << " " << xs[i] << "," << y;
                ASSERT_EQ(fromRuns[i] != 0, inside) << trial << " " << xs[i] << "," << y;
            }
        }
    }
}

// Ordinary inputs, with repeated angles among them, are sorted by the described
// quicksort itself, to the very order of equal angles.
TEST(HullSortTest, OrdinaryInputsKeepTheDescribedQuicksort) {
    std::mt19937 rng(5);
    for (std::size_t n : {2u, 3u, 10u, 100u, 1000u, 100000u}) {
        for (int repeats = 0; repeats < 2; ++repeats) {
            std::vector<HullRecord> records(n);
            // 21 different angles: among 100000 records each comes up thousands of times.
            std::uniform_int_distribution<int> fewAngles(0, 20);
            std::uniform_real_distribution<double> angle(0.0, 3.14159);
            for (std::size_t k = 0; k < n; ++k)
                records[k] = {static_cast<float>(k), 0, 0, repeats ? fewAngles(rng) * 0.1 : angle(rng)};
            std::vector<HullRecord> literal = records;
            LiteralQuicksort(literal, 0, static_cast<long>(n) - 1);
            // True means that the sort finished within its default bounds, without the fallback.
            EXPECT_TRUE(detail::SortByAngle(records, detail::DefaultSortWork(n), detail::DefaultSortDepth(n))) << n;
            EXPECT_TRUE(SameOrder(records, literal)) << n;
        }
    }
}

// Past its bounds the sort keeps equal angles in the order they then stand.
TEST(HullSortTest, FallbackOrdersEqualAnglesByTheirPosition) {
    std::vector<HullRecord> records;
    // The angles repeat as 0, 2, 4, 1, 3, ten records of each.
    for (int k = 0; k < 50; ++k) records.push_back({static_cast<float>(k), 0, 0, static_cast<double>((k * 7) % 5)});
    std::vector<HullRecord> expected = records;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const HullRecord& a, const HullRecord& b) { return a.angle < b.angle; });
    // With no work allowed the sort gives up before it has moved a record, so the order of equal
    // angles is that of the input, as in the stable sort of the copy.
    EXPECT_FALSE(detail::SortByAngle(records, 0, 100));
    EXPECT_TRUE(SameOrder(records, expected));
}

// Points in convex position around the pivot, given in ascending or descending
// angle: the described quicksort would need n^2/2 comparisons, and on the
// descending order recurse n/2 deep and overflow the stack.
TEST(HullSortTest, SortedAndReversedLargeInputsFinish) {
    const std::size_t n = 300000;
    std::vector<ModelPoint> ascending;
    // The pivot, far below the others, which lie on the upper half of the circle; seen from it
    // their angle grows with theta.
    ascending.push_back({0.0f, -1000.0f, 0});
    for (std::size_t k = 1; k < n; ++k) {
        const double theta = 3.14159 * static_cast<double>(k) / static_cast<double>(n);
        ascending.push_back(
            {static_cast<float>(1000 * std::cos(theta)), static_cast<float>(1000 * std::sin(theta)), 0});
    }
    std::vector<ModelPoint> descending(ascending.begin() + 1, ascending.end());
    std::reverse(descending.begin(), descending.end());
    // Only the points around the pivot are reversed; the pivot stays first in both lists.
    descending.insert(descending.begin(), ascending.front());

    std::vector<std::vector<std::pair<float, float>>> hulls;
    for (const auto* points : {&ascending, &descending}) {
        auto records = HullScratchCopy(*points);
        const auto hull = ComputeConvexHull(records);
        EXPECT_TRUE(std::is_sorted(records.begin(), records.end(),
                                   [](const HullRecord& a, const HullRecord& b) { return a.angle < b.angle; }));
        hulls.push_back(Vertices(records, hull));
    }
    EXPECT_EQ(hulls[0], hulls[1]);
    EXPECT_EQ(hulls[0].front(), (std::pair<float, float>{0.0f, -1000.0f}));
    // Not all n points: neighbours are about 0.01 apart, and rounding to float moves them further
    // than the arc bends between them, so many fall inside the hull.
    EXPECT_GT(hulls[0].size(), 1000u);
}

}  // namespace
}  // namespace pavio::hrbf
