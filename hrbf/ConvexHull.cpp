/*
 * Computes a convex hull by a Graham scan and tests points against the resulting polygon.
 * ComputeConvexHull moves a pivot to the front, sorts the records by angle around it and drops
 * right turns with Ccw; it returns indices into the reordered records, so MakeHullPolygon must get
 * those same records before anything moves them again. HullOfPoints chains these steps on a
 * private copy. PointInPolygon answers for one point, while RowCrossings gives the same answers
 * for many points sharing one y, once Compute has been called for that y.
 */
#include "hrbf/ConvexHull.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "hrbf/HrbfError.h"

namespace pavio::hrbf {
namespace {

// The quicksort on the first element as pivot, counting its comparisons and its
// depth so that it can give up before a sorted or reversed input makes it
// quadratic or overflows the stack.
class AngleQuicksort {
public:
    AngleQuicksort(std::span<HullRecord> records, std::int64_t workLimit, int depthLimit)
        : m_records(records), m_workLimit(workLimit), m_depthLimit(depthLimit) {}

    // False means the sort gave up part way. The records are then only partly ordered, but none is
    // lost, since they move only by swaps.
    bool Run() {
        if (!m_records.empty()) Sort(0, static_cast<std::int64_t>(m_records.size()) - 1, 0);
        return !m_abandoned;
    }

private:
    double Angle(std::int64_t k) const { return m_records[static_cast<std::size_t>(k)].angle; }

    // Sorts the closed range [lo, hi]. Angles 2, 3, 1 become 2, 1, 3 in the partition, then 1, 2,
    // 3 once the pivot is swapped into place. Only the left part recurses; the loop takes the
    // right part, so depth counts nested left parts.
    void Sort(std::int64_t lo, std::int64_t hi, int depth) {
        if (depth > m_depthLimit) {
            m_abandoned = true;
            return;
        }
        while (lo < hi) {
            const double p = Angle(lo);
            std::int64_t i = lo;
            std::int64_t j = hi + 1;
            for (;;) {
                // Both scans move before they read and stop at the ends of the range, so no index
                // leaves it. They also stop on equal angles, which splits a run of equals near its
                // middle instead of at one end.
                do {
                    ++i;
                    ++m_work;
                } while (Angle(i) < p && i < hi);
                do {
                    --j;
                    ++m_work;
                } while (Angle(j) > p && j > lo);
                if (m_work > m_workLimit) {
                    m_abandoned = true;
                    return;
                }
                if (i >= j) break;
                std::swap(m_records[static_cast<std::size_t>(i)], m_records[static_cast<std::size_t>(j)]);
            }
            std::swap(m_records[static_cast<std::size_t>(lo)], m_records[static_cast<std::size_t>(j)]);
            Sort(lo, j - 1, depth + 1);
            // Without this the loop would go on partitioning the right part after the sort has
            // given up.
            if (m_abandoned) return;
            lo = j + 1;
        }
    }

    std::span<HullRecord> m_records;
    std::int64_t m_workLimit;
    int m_depthLimit;
    std::int64_t m_work = 0;
    bool m_abandoned = false;
};

// Rounds up: 5 and 8 give 3, 9 gives 4.
int Log2Ceil(std::size_t n) { return n <= 1 ? 0 : static_cast<int>(std::bit_width(n - 1)); }

}  // namespace

std::vector<HullRecord> HullScratchCopy(std::span<const ModelPoint> points) {
    std::vector<HullRecord> records(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) records[i] = {points[i].x, points[i].y, points[i].z, 0.0};
    return records;
}

// Returns +1 for a left turn and -1 for a right turn. On a line, c behind a gives -1, c beyond b
// gives +1 and c no farther than b gives 0: with a at 0 and b at 1, c at -1, 2 and 0.5 give -1, +1
// and 0. The scan drops b only on -1, so points along a hull edge can stay in the hull.
int Ccw(const HullRecord& a, const HullRecord& b, const HullRecord& c) {
    // The differences are 32-bit like the records; their products are formed in
    // double, where they are exact, so the turn test itself never rounds.
    const double dx1 = b.x - a.x;
    const double dy1 = b.y - a.y;
    const double dx2 = c.x - a.x;
    const double dy2 = c.y - a.y;
    if (dx1 * dy2 > dy1 * dx2) return +1;
    if (dx1 * dy2 < dy1 * dx2) return -1;
    if (dx1 * dx2 < 0 || dy1 * dy2 < 0) return -1;
    if (dx1 * dx1 + dy1 * dy1 < dx2 * dx2 + dy2 * dy2) return +1;
    return 0;
}

namespace detail {

std::int64_t DefaultSortWork(std::size_t n) {
    // Random input needs about 1.4 n log2 n comparisons.
    const auto size = static_cast<std::int64_t>(n);
    // For 1000 records, 8 * 1000 * 11 + 64 = 88064, several times what random input needs.
    return 8 * size * (Log2Ceil(n) + 1) + 64;
}

int DefaultSortDepth(std::size_t n) { return 3 * (Log2Ceil(n) + 1) + 16; }

// Returns whether the quicksort finished; false means the stable sort did the work. That sort
// starts from the order the quicksort left, so equal angles keep that order, not the caller's.
bool SortByAngle(std::span<HullRecord> records, std::int64_t workLimit, int depthLimit) {
    if (AngleQuicksort(records, workLimit, depthLimit).Run()) return true;
    // NaN angles (from NaN coordinates) go last, so the order stays strict and weak.
    std::stable_sort(records.begin(), records.end(), [](const HullRecord& a, const HullRecord& b) {
        const bool aNan = std::isnan(a.angle), bNan = std::isnan(b.angle);
        if (aNan || bNan) return !aNan && bNan;
        return a.angle < b.angle;
    });
    return false;
}

}  // namespace detail

// Fewer than two records give an empty hull, and two give both. The records are reordered and
// their angles overwritten.
std::vector<std::int32_t> ComputeConvexHull(std::span<HullRecord> records) {
    const std::size_t n = records.size();
    if (n < 2) return {};

    // Pivot: lowest y, then largest x, the first of complete ties.
    std::size_t pivot = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (records[i].y < records[pivot].y || (records[i].y == records[pivot].y && records[i].x > records[pivot].x))
            pivot = i;
    }
    // With finite coordinates no other record lies below the pivot, so one sweep of increasing
    // angle goes round all of them.
    std::swap(records[0], records[pivot]);

    // The differences are 32-bit like the records, the angle 64-bit.
    records[0].angle = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
        const float dy = records[i].y - records[0].y;
        const float dx = records[i].x - records[0].x;
        records[i].angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
    }
    detail::SortByAngle(records, detail::DefaultSortWork(n), detail::DefaultSortDepth(n));

    std::vector<std::int32_t> stack;
    stack.reserve(n);
    stack.push_back(0);
    stack.push_back(1);
    for (std::size_t i = 2; i < n; ++i) {
        stack.push_back(static_cast<std::int32_t>(i));
        // While the last three turn right, the middle one is dropped and the new point takes its
        // slot. For (4,0), (4,4), (0,4), (2,1), (0,0), the inner (2,1) goes when (0,0) arrives.
        // Each record is pushed once and dropped at most once, so the scan is linear.
        while (stack.size() > 2) {
            const std::size_t s = stack.size();
            if (Ccw(records[static_cast<std::size_t>(stack[s - 3])], records[static_cast<std::size_t>(stack[s - 2])],
                    records[static_cast<std::size_t>(stack[s - 1])]) != -1)
                break;
            stack[s - 2] = stack[s - 1];
            stack.pop_back();
        }
    }
    return stack;
}

HullPolygon MakeHullPolygon(std::span<const HullRecord> records, std::span<const std::int32_t> hull) {
    HullPolygon polygon;
    polygon.x.reserve(hull.size());
    polygon.y.reserve(hull.size());
    for (const std::int32_t k : hull) {
        polygon.x.push_back(records[static_cast<std::size_t>(k)].x);
        polygon.y.push_back(records[static_cast<std::size_t>(k)].y);
    }
    return polygon;
}

HullPolygon HullOfPoints(std::span<const ModelPoint> points) {
    std::vector<HullRecord> records = HullScratchCopy(points);
    const std::vector<std::int32_t> hull = ComputeConvexHull(records);
    if (hull.empty()) throw HrbfError(HrbfError::Kind::EmptyHull, kEmptyHullMessage);
    return MakeHullPolygon(records, hull);
}

// Counts the edges crossed to the right of the point; an odd count is inside. In a square from 0
// to 4, (1, 1) has the edge at x = 4 to its right and the one at x = 0 to its left, so it is
// inside.
bool PointInPolygon(std::int32_t h, const float* hullX, const float* hullY, float px, float py) {
    bool inside = false;
    std::int32_t j = h - 1;
    for (std::int32_t i = 0; i < h; ++i) {
        // The half-open y test counts a vertex between a lower and a higher neighbour once, and
        // skips horizontal edges, whose division would be by zero.
        if (((hullY[i] <= py && py < hullY[j]) || (hullY[j] <= py && py < hullY[i])) &&
            px < (hullX[j] - hullX[i]) * (py - hullY[i]) / (hullY[j] - hullY[i]) + hullX[i])
            inside = !inside;
        j = i;
    }
    return inside;
}

void RowCrossings::Compute(const HullPolygon& hull, float py) {
    m_crossings.clear();
    const std::int32_t h = hull.count();
    const float* x = hull.x.data();
    const float* y = hull.y.data();
    std::int32_t j = h - 1;
    for (std::int32_t i = 0; i < h; ++i) {
        if ((y[i] <= py && py < y[j]) || (y[j] <= py && py < y[i])) {
            // The very expression of PointInPolygon, so each comparison below is its comparison.
            const float crossing = (x[j] - x[i]) * (py - y[i]) / (y[j] - y[i]) + x[i];
            if (!std::isnan(crossing)) m_crossings.push_back(crossing);  // px < NaN never toggles
        }
        j = i;
    }
    std::sort(m_crossings.begin(), m_crossings.end());
}

// An px equal to a crossing does not count it, as in PointInPolygon. With crossings 0 and 4, 0 is
// inside and 4 is outside.
bool RowCrossings::Inside(float px) const {
    // The crossings with px < crossing.
    const auto right = m_crossings.end() - std::upper_bound(m_crossings.begin(), m_crossings.end(), px);
    return (right & 1) != 0;
}

// Appends half-open index pairs to `runs` without clearing it; xs must be in increasing order. For
// xs 0 to 5 and crossings 1.5 and 4, only t = 1 leaves an odd count, giving the pair 2, 4.
void RowCrossings::InsideRuns(std::span<const float> xs, std::vector<std::int64_t>& runs) const {
    // Between crossings t-1 and t (as sorted), m - t crossings lie to the right.
    const std::size_t m = m_crossings.size();
    // A value equal to the crossing falls after it, which matches the strict comparison in Inside.
    auto firstAtOrAbove = [&](float v) {
        return static_cast<std::int64_t>(std::lower_bound(xs.begin(), xs.end(), v) - xs.begin());
    };
    for (std::size_t t = 0; t <= m; ++t) {
        if (((m - t) & 1) == 0) continue;
        const std::int64_t begin = t == 0 ? 0 : firstAtOrAbove(m_crossings[t - 1]);
        const std::int64_t end = t == m ? static_cast<std::int64_t>(xs.size()) : firstAtOrAbove(m_crossings[t]);
        if (begin < end) {
            runs.push_back(begin);
            runs.push_back(end);
        }
    }
}

}  // namespace pavio::hrbf
