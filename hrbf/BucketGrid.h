// Spatial indexes over the points' x and y that find exactly what a pass over
// every point in index order finds: a bucket grid for the receptive fields and
// the usual nearest points, and a k-d tree for nearest points far away.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "model/ModelStore.h"

namespace pavio::hrbf {

// The squared distance as the fitting computes it, every step a 32-bit float:
// the x part, the y part, then their sum.
inline float SquaredDistance(float x, float y, float cx, float cy) {
    const float dx = x - cx;
    const float dy = y - cy;
    const float dx2 = dx * dx;
    const float dy2 = dy * dy;
    return dx2 + dy2;
}

// A point and its squared distance from the centre being fitted.
struct Neighbour {
    float d2 = 0.0f;
    std::int32_t index = 0;
};

// The `want` (at most 3) points with the smallest squared distance, lower index
// first among equal distances, as a pass that keeps them in increasing order
// finds them: points at an infinite or NaN distance never enter.
class NearestList {
public:
    explicit NearestList(int want) : m_want(want) {}
    void Offer(float d2, std::int32_t index) {
        if (!(d2 < kNever)) return;
        if (m_count == m_want && !Before(d2, index, m_items[m_count - 1])) return;
        int at = m_count < m_want ? m_count++ : m_count - 1;
        while (at > 0 && Before(d2, index, m_items[at - 1])) {
            m_items[at] = m_items[at - 1];
            --at;
        }
        m_items[at] = {d2, index};
    }
    bool full() const { return m_count == m_want; }
    int count() const { return m_count; }
    float worst() const { return m_items[m_count - 1].d2; }
    const Neighbour& operator[](int k) const { return m_items[k]; }

private:
    static constexpr float kNever = __builtin_inff();
    static bool Before(float d2, std::int32_t index, const Neighbour& other) {
        return d2 < other.d2 || (d2 == other.d2 && index < other.index);
    }
    Neighbour m_items[3];
    int m_want;
    int m_count = 0;
};

// The points with both coordinates finite, in square cells, each cell listing
// its points in increasing index order.
class BucketGrid {
public:
    BucketGrid(std::span<const ModelPoint> points, double cellSize);

    // Calls visit(k) for every point of every cell that meets [x0, x1] x [y0, y1]:
    // every point inside the rectangle, and some near it.
    template <class Visit>
    void ForEachNear(double x0, double x1, double y0, double y1, Visit&& visit) const {
        if (m_points.empty()) return;
        const std::int32_t cx0 = CellX(x0), cx1 = CellX(x1), cy0 = CellY(y0), cy1 = CellY(y1);
        for (std::int32_t cy = cy0; cy <= cy1; ++cy) {
            const std::size_t row = static_cast<std::size_t>(cy) * static_cast<std::size_t>(m_nx);
            const std::int32_t* first = m_points.data() + m_start[row + static_cast<std::size_t>(cx0)];
            const std::int32_t* last = m_points.data() + m_start[row + static_cast<std::size_t>(cx1) + 1];
            // The cells of a row are adjacent in the list, so their points come in one run.
            for (const std::int32_t* k = first; k < last; ++k) visit(*k);
        }
    }

    // Offers to `list` the points of the cells around (cx, cy), ring by ring up to
    // `maxRing`; true when no point farther out could still enter it.
    bool OfferNearest(std::span<const ModelPoint> points, float cx, float cy, int maxRing, NearestList& list) const;

private:
    std::int32_t CellX(double x) const { return Cell(x, m_originX, m_nx); }
    std::int32_t CellY(double y) const { return Cell(y, m_originY, m_ny); }
    // Monotone in its argument, so the cells of an interval hold every point in it.
    std::int32_t Cell(double v, double origin, std::int32_t cells) const {
        const double c = std::floor((v - origin) * m_inverse);
        if (!(c >= 0.0)) return 0;
        if (c >= static_cast<double>(cells - 1)) return cells - 1;
        return static_cast<std::int32_t>(c);
    }
    // How far from v a point in a cell beyond `cell` (in the given direction) lies at least.
    double BeyondDistance(double v, double origin, std::int32_t boundary, bool upward) const;

    double m_originX = 0.0, m_originY = 0.0;
    double m_cellSize = 1.0, m_inverse = 1.0;
    std::int32_t m_nx = 1, m_ny = 1;
    std::vector<std::int32_t> m_start;   // m_nx * m_ny + 1 offsets into m_points, row by row
    std::vector<std::int32_t> m_points;  // point indices, cell by cell, increasing in each cell
};

// A k-d tree over the points with both coordinates finite, for the nearest
// points of a centre far from any: it prunes only boxes that cannot hold a point
// as near as the farthest one kept, so it finds what the full pass finds.
class PointTree {
public:
    explicit PointTree(std::span<const ModelPoint> points);
    void OfferNearest(float cx, float cy, NearestList& list) const;

private:
    struct Node {
        float minX, maxX, minY, maxY;
        std::int32_t begin, end;  // the node's points in m_items
        std::int32_t left = -1;   // children, or -1 for a leaf
        std::int32_t right = -1;
    };
    struct Item {
        float x, y;
        std::int32_t index;
    };
    std::int32_t Build(std::int32_t begin, std::int32_t end, int depth);

    std::vector<Node> m_nodes;
    std::vector<Item> m_items;
};

// How small a squared distance computed in 32-bit floats can be for a point at
// least `distance` away on either axis: a little less than distance^2, or 0 where
// rounding near zero leaves no margin.
double SquaredDistanceFloor(double distance);

}  // namespace pavio::hrbf
