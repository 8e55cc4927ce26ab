// The convex hull of the points' x and y by a Graham scan with its own turn test,
// angular sort and tie rules, and the crossing-number test against the hull,
// including a per-row form of that test that gives the same answers in bulk.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/ModelStore.h"

namespace pavio::hrbf {

// One record of the hull's scratch copy of the points.
struct HullRecord {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    double angle = 0.0;
};

std::vector<HullRecord> HullScratchCopy(std::span<const ModelPoint> points);

// The turn from a through b to c: +1 left, -1 right; for collinear points -1
// when c lies on the other side of a than b, +1 when c lies beyond b, else 0.
int Ccw(const HullRecord& a, const HullRecord& b, const HullRecord& c);

// Reorders `records` (pivot first, then by angle around it) and returns the
// positions of the hull's vertices in it, counter-clockwise from the pivot.
// Empty for fewer than two records.
std::vector<std::int32_t> ComputeConvexHull(std::span<HullRecord> records);

// The hull's vertices in order, counter-clockwise from the pivot.
struct HullPolygon {
    std::vector<float> x;
    std::vector<float> y;
    std::int32_t count() const { return static_cast<std::int32_t>(x.size()); }
};

HullPolygon MakeHullPolygon(std::span<const HullRecord> records, std::span<const std::int32_t> hull);

// The scratch copy, the hull and its polygon in one call; throws HrbfError
// (EmptyHull) when there is no hull.
HullPolygon HullOfPoints(std::span<const ModelPoint> points);

// The crossing-number rule: true when an odd number of edges crosses the
// horizontal line through (px, py) strictly to its right.
bool PointInPolygon(std::int32_t h, const float* hullX, const float* hullY, float px, float py);
inline bool PointInPolygon(const HullPolygon& hull, float px, float py) {
    return PointInPolygon(hull.count(), hull.x.data(), hull.y.data(), px, py);
}

// The same test for many points on one horizontal line: the crossings of the
// line y = py, computed once with the expression PointInPolygon uses.
class RowCrossings {
public:
    RowCrossings() = default;
    void Compute(const HullPolygon& hull, float py);
    // PointInPolygon(hull, px, py), for the py of the last Compute.
    bool Inside(float px) const;
    // The positions of `xs` (ascending) that are inside, as half-open runs appended to `runs`.
    void InsideRuns(std::span<const float> xs, std::vector<std::int64_t>& runs) const;

private:
    std::vector<float> m_crossings;  // ascending
};

namespace detail {
// The angular sort of ComputeConvexHull on all records of a pivoted copy whose
// angles are set: the quicksort that takes its first element as pivot while it has done at
// most `workLimit` comparisons and recursed at most `depthLimit` deep; past that,
// a stable sort of the records as they then stand, so equal angles keep their
// order. Returns false when it had to fall back.
bool SortByAngle(std::span<HullRecord> records, std::int64_t workLimit, int depthLimit);
// The bounds ComputeConvexHull uses for n records.
std::int64_t DefaultSortWork(std::size_t n);
int DefaultSortDepth(std::size_t n);
}  // namespace detail

}  // namespace pavio::hrbf
