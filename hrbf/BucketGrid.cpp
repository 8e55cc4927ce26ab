/*
 * Builds two indexes over the points with finite x and y and searches each by offering candidates
 * to a NearestList, whose tie rule on the index makes the result independent of the order of
 * visits. The grid is filled by a counting sort and searched in square rings around the centre;
 * the tree is split at medians and searched nearer child first. Both skip the remaining points
 * only when a lower bound on their distance, shrunk to allow for float rounding, rules them out.
 * The grid keeps only indices, so its search needs the same points it was built from, while the
 * tree carries its own copy of the coordinates.
 */
#include "hrbf/BucketGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pavio::hrbf {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kLeafSize = 8;

bool Finite(const ModelPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// The negated test also sends a NaN or negative distance to 0. A floor of 0 cannot end a grid
// search early, since no squared distance is below it. A distance of 2 gives 4 * (1 - 1e-5) =
// 3.99996.
double SquaredDistanceFloor(double distance) {
    if (!(distance > 0.0)) return 0.0;
    const double squared = distance * distance;
    // Three roundings of at most 2^-24 each stay far inside this margin while the
    // squares are normal floats.
    return squared < 1e-30 ? 0.0 : squared * (1.0 - 1e-5);
}

BucketGrid::BucketGrid(std::span<const ModelPoint> points, double cellSize) {
    double minX = kInfinity, maxX = -kInfinity, minY = kInfinity, maxY = -kInfinity;
    std::size_t finite = 0;
    for (const ModelPoint& p : points) {
        if (!Finite(p)) continue;
        ++finite;
        minX = std::min(minX, static_cast<double>(p.x));
        maxX = std::max(maxX, static_cast<double>(p.x));
        minY = std::min(minY, static_cast<double>(p.y));
        maxY = std::max(maxY, static_cast<double>(p.y));
    }
    // One empty cell, matching the default 1 by 1 grid; the searches return before reading it
    // because m_points is empty.
    if (finite == 0) {
        m_start.assign(2, 0);
        return;
    }
    m_originX = minX;
    m_originY = minY;
    const double extentX = maxX - minX, extentY = maxY - minY;
    double size = cellSize;
    // A zero, negative, NaN or infinite size falls back to the larger extent, at least 1, which
    // gives at most 2 by 2 cells.
    if (!(size > 0.0) || !std::isfinite(size)) size = std::max({extentX, extentY, 1.0});
    // A few cells per point at most, whatever the extent.
    const double maxCells = static_cast<double>(std::max<std::size_t>(4 * finite, 1024));
    // The extra cell holds points on the upper edge: an extent of 10 in cells of 5 needs 3. The
    // loop below doubles the size until the grid fits: 100 points allow 1024 cells, so 1000 by
    // 1000 at size 10 goes from 101 * 101 through 51 * 51 to 26 * 26 at size 40.
    auto cells = [&](double extent) { return std::floor(extent / size) + 1.0; };
    while (cells(extentX) * cells(extentY) > maxCells || !std::isfinite(cells(extentX) * cells(extentY))) size *= 2.0;
    m_cellSize = size;
    m_inverse = 1.0 / size;
    m_nx = static_cast<std::int32_t>(cells(extentX));
    m_ny = static_cast<std::int32_t>(cells(extentY));

    const std::size_t cellCount = static_cast<std::size_t>(m_nx) * static_cast<std::size_t>(m_ny);
    std::vector<std::int32_t> cellOf(points.size(), -1);
    m_start.assign(cellCount + 1, 0);
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (!Finite(points[k])) continue;
        const auto cell = static_cast<std::size_t>(CellY(points[k].y)) * static_cast<std::size_t>(m_nx) +
                          static_cast<std::size_t>(CellX(points[k].x));
        cellOf[k] = static_cast<std::int32_t>(cell);
        // Counted one slot ahead, so that the running sum below leaves each cell's own slot
        // holding its start.
        ++m_start[cell + 1];
    }
    // Cells holding 2, 0 and 3 points turn 0, 2, 0, 3 into 0, 2, 2, 5: cell c owns the entries
    // from m_start[c] up to m_start[c + 1].
    for (std::size_t c = 0; c < cellCount; ++c) m_start[c + 1] += m_start[c];
    m_points.resize(finite);
    // Write positions that advance as cells fill; a copy, because m_start must keep the starts for
    // the searches.
    std::vector<std::int32_t> fill(m_start.begin(), m_start.end() - 1);
    // In index order, so every cell lists its points in increasing index order.
    for (std::size_t k = 0; k < points.size(); ++k)
        if (cellOf[k] >= 0)
            m_points[static_cast<std::size_t>(fill[static_cast<std::size_t>(cellOf[k])]++)] =
                static_cast<std::int32_t>(k);
}

// Measures to the near edge of cell `boundary`: its lower edge going up, its upper edge going
// down. With origin 0, cells of 10 and v = 12, cell 2 is 8 away and cell 0 is 2 away, each less
// the slack. The result can be negative, which SquaredDistanceFloor turns into 0.
double BucketGrid::BeyondDistance(double v, double origin, std::int32_t boundary, bool upward) const {
    // Room for the rounding of the cell computation, which is done in double.
    const double edgeUp = origin + static_cast<double>(boundary) * m_cellSize;
    const double edgeDown = origin + static_cast<double>(boundary + 1) * m_cellSize;
    const double slack = 1e-9 * (std::fabs(origin) + std::fabs(edgeUp) + m_cellSize) + 1e-300;
    return upward ? (edgeUp - slack) - v : v - (edgeDown + slack);
}

// On false the list holds only what the rings offered and may miss nearer points. Another search
// should then start from a fresh list, since Offer does not recognise an index it already holds.
bool BucketGrid::OfferNearest(std::span<const ModelPoint> points, float cx, float cy, int maxRing,
                              NearestList& list) const {
    if (m_points.empty()) return true;
    // A centre outside the grid is clamped to an edge cell, so the rings still start at existing
    // cells.
    const std::int32_t ccx = CellX(cx), ccy = CellY(cy);
    auto offerCells = [&](std::int32_t row, std::int32_t c0, std::int32_t c1) {
        c0 = std::max(c0, 0);
        c1 = std::min(c1, m_nx - 1);
        if (row < 0 || row >= m_ny || c0 > c1) return;
        const std::size_t base = static_cast<std::size_t>(row) * static_cast<std::size_t>(m_nx);
        const std::int32_t first = m_start[base + static_cast<std::size_t>(c0)];
        const std::int32_t last = m_start[base + static_cast<std::size_t>(c1) + 1];
        for (std::int32_t at = first; at < last; ++at) {
            const std::int32_t k = m_points[static_cast<std::size_t>(at)];
            const ModelPoint& p = points[static_cast<std::size_t>(k)];
            list.Offer(SquaredDistance(p.x, p.y, cx, cy), k);
        }
    };
    for (std::int32_t r = 0; r <= maxRing; ++r) {
        const std::int32_t x0 = ccx - r, x1 = ccx + r, y0 = ccy - r, y1 = ccy + r;
        offerCells(y0, x0, x1);
        // Ring 0 is a single cell, already offered. For larger rings the two rows include the
        // corners, so the side columns leave them out; offering a cell twice could put one point
        // in the list twice.
        if (r > 0) {
            offerCells(y1, x0, x1);
            for (std::int32_t row = std::max(y0 + 1, 0); row <= std::min(y1 - 1, m_ny - 1); ++row) {
                offerCells(row, x0, x0);
                offerCells(row, x1, x1);
            }
        }
        // A side where the ring has reached the edge of the grid adds no bound. If that holds for
        // all four, the whole grid has been offered and the result is final even when the list is
        // not full.
        double outside = kInfinity;
        if (x0 > 0) outside = std::min(outside, BeyondDistance(cx, m_originX, x0 - 1, false));
        if (x1 < m_nx - 1) outside = std::min(outside, BeyondDistance(cx, m_originX, x1 + 1, true));
        if (y0 > 0) outside = std::min(outside, BeyondDistance(cy, m_originY, y0 - 1, false));
        if (y1 < m_ny - 1) outside = std::min(outside, BeyondDistance(cy, m_originY, y1 + 1, true));
        if (outside == kInfinity) return true;
        // Strictly nearer than anything outside: no point there can tie and rank first.
        if (list.full() && static_cast<double>(list.worst()) < SquaredDistanceFloor(outside)) return true;
    }
    return false;
}

PointTree::PointTree(std::span<const ModelPoint> points) {
    for (std::size_t k = 0; k < points.size(); ++k)
        if (Finite(points[k])) m_items.push_back({points[k].x, points[k].y, static_cast<std::int32_t>(k)});
    if (m_items.empty()) return;
    // Only an estimate: 20 items reserve 6 nodes but split 20, 10 + 10, 5 + 5 + 5 + 5 into 7, so
    // m_nodes may still reallocate during Build.
    m_nodes.reserve(2 * (m_items.size() / kLeafSize + 1));
    Build(0, static_cast<std::int32_t>(m_items.size()), 0);
}

// Adds the node for items [begin, end) before its children, which puts the root at index 0, and
// returns its index. Items are reordered only inside that range, so the ranges of nodes already
// built stay valid.
std::int32_t PointTree::Build(std::int32_t begin, std::int32_t end, int depth) {
    Node node{};
    node.minX = node.minY = std::numeric_limits<float>::infinity();
    node.maxX = node.maxY = -std::numeric_limits<float>::infinity();
    for (std::int32_t k = begin; k < end; ++k) {
        const Item& item = m_items[static_cast<std::size_t>(k)];
        node.minX = std::min(node.minX, item.x);
        node.maxX = std::max(node.maxX, item.x);
        node.minY = std::min(node.minY, item.y);
        node.maxY = std::max(node.maxY, item.y);
    }
    node.begin = begin;
    node.end = end;
    const auto at = static_cast<std::int32_t>(m_nodes.size());
    m_nodes.push_back(node);
    if (end - begin <= kLeafSize || depth > 60) return at;
    const bool alongX = (node.maxX - node.minX) >= (node.maxY - node.minY);
    // Splitting by position rather than by value leaves both halves non-empty even when all
    // coordinates are equal.
    const std::int32_t middle = begin + (end - begin) / 2;
    std::nth_element(m_items.begin() + begin, m_items.begin() + middle, m_items.begin() + end,
                     [alongX](const Item& a, const Item& b) { return alongX ? a.x < b.x : a.y < b.y; });
    const std::int32_t left = Build(begin, middle, depth + 1);
    const std::int32_t right = Build(middle, end, depth + 1);
    // Reached by index, because the recursive calls may have moved the nodes in memory.
    m_nodes[static_cast<std::size_t>(at)].left = left;
    m_nodes[static_cast<std::size_t>(at)].right = right;
    return at;
}

void PointTree::OfferNearest(float cx, float cy, NearestList& list) const {
    if (m_nodes.empty()) return;
    // Lower bound on the squared distance to a box, with 0 along an axis where the centre lies
    // within its span. For x from 3 to 5, y from 0 to 1 and centre (0, 0) it is just under 9.
    auto floorOf = [cx, cy](const Node& n) {
        const double dx = std::max({0.0, static_cast<double>(n.minX) - cx, static_cast<double>(cx) - n.maxX});
        const double dy = std::max({0.0, static_cast<double>(n.minY) - cy, static_cast<double>(cy) - n.maxY});
        const double squared = dx * dx + dy * dy;
        return squared < 1e-30 ? 0.0 : squared * (1.0 - 1e-5);
    };
    std::vector<std::int32_t> stack{0};
    while (!stack.empty()) {
        const Node& node = m_nodes[static_cast<std::size_t>(stack.back())];
        stack.pop_back();
        // Only a box whose every point is strictly farther than the farthest kept can be passed over.
        if (list.full() && floorOf(node) > static_cast<double>(list.worst())) continue;
        if (node.left < 0) {
            for (std::int32_t k = node.begin; k < node.end; ++k) {
                const Item& item = m_items[static_cast<std::size_t>(k)];
                list.Offer(SquaredDistance(item.x, item.y, cx, cy), item.index);
            }
            continue;
        }
        const Node& a = m_nodes[static_cast<std::size_t>(node.left)];
        const Node& b = m_nodes[static_cast<std::size_t>(node.right)];
        // The nearer child is pushed last and so popped first. That fills the list with close
        // points early and lets more boxes be skipped; the order affects the work, not the result.
        const bool leftFirst = floorOf(a) <= floorOf(b);
        stack.push_back(leftFirst ? node.right : node.left);
        stack.push_back(leftFirst ? node.left : node.right);
    }
}

}  // namespace pavio::hrbf
