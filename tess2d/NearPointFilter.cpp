#include "tess2d/NearPointFilter.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace pavio::tess2d {
namespace {

// Cells are cubes a little larger than the tolerance, so that two points
// within the tolerance always lie in the same or in adjacent cells, whatever
// the rounding of the cell arithmetic. Cell coordinates are hashed, so a huge
// extent with a tiny tolerance costs nothing but the occupied cells.
constexpr long double kCellMargin = 1.0L + 1.0L / 1024.0L;

// Beyond this many cells from the origin the spacing of 32-bit floats is far
// wider than a cell: a point within the tolerance of such a coordinate has
// that very coordinate, so the coordinate's own bits serve as its cell and
// rounding of the quotient cannot matter.
constexpr long double kExactLimit = 1099511627776.0L;  // 2^40
constexpr std::int64_t kBitsBase = std::int64_t{1} << 41;

std::int64_t CellCoordinate(float v, long double inverse) {
    const long double q = static_cast<long double>(v) * inverse;
    if (std::fabs(q) < kExactLimit) return static_cast<std::int64_t>(std::floor(q));
    return kBitsBase + static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(v));
}

struct CellKey {
    std::int64_t x, y, z;
};

// Open addressing; the x coordinate is added after mixing so that the three
// cells of a row usually share cache lines.
class CellTable {
public:
    explicit CellTable(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2) capacity <<= 1;
        m_mask = capacity - 1;
        m_slots.assign(capacity, Slot{});
    }

    // Head of the kept list of a cell, -1 when the cell holds no kept point.
    std::int32_t Head(const CellKey& key) const {
        for (std::size_t s = Start(key);; s = (s + 1) & m_mask) {
            const Slot& slot = m_slots[s];
            if (slot.head < 0) return -1;
            if (slot.key.x == key.x && slot.key.y == key.y && slot.key.z == key.z) return slot.head;
        }
    }

    // Makes `point` the new head of its cell's list; returns the previous head.
    std::int32_t Push(const CellKey& key, std::int32_t point) {
        for (std::size_t s = Start(key);; s = (s + 1) & m_mask) {
            Slot& slot = m_slots[s];
            if (slot.head < 0) {
                slot.key = key;
                slot.head = point;
                return -1;
            }
            if (slot.key.x == key.x && slot.key.y == key.y && slot.key.z == key.z) {
                const std::int32_t previous = slot.head;
                slot.head = point;
                return previous;
            }
        }
    }

    void Prefetch(const CellKey& key) const { __builtin_prefetch(&m_slots[Start(key)]); }

private:
    struct Slot {
        CellKey key{0, 0, 0};
        std::int32_t head = -1;
    };
    std::size_t Start(const CellKey& key) const {
        std::uint64_t h = static_cast<std::uint64_t>(key.y) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(key.z) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        return static_cast<std::size_t>(h + static_cast<std::uint64_t>(key.x)) & m_mask;
    }
    std::vector<Slot> m_slots;
    std::size_t m_mask;
};

bool AllFinite(const ModelPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The same greedy against the list of kept points, for tolerances no grid can
// hold (infinite): linear in the points times the kept ones.
std::vector<std::uint8_t> AgainstKeptList(std::span<const ModelPoint> points, double tolerance,
                                          parallel::Progress* progress) {
    const std::size_t n = points.size();
    std::vector<std::uint8_t> removed(n, 0);
    std::vector<std::int32_t> kept;
    for (std::size_t k = 0; k < n; ++k) {
        for (std::int32_t j : kept)
            if (WithinTolerance(points[static_cast<std::size_t>(j)], points[k], tolerance)) {
                removed[k] = 1;
                break;
            }
        if (!removed[k]) kept.push_back(static_cast<std::int32_t>(k));
        if (progress && k + 1 < n) progress->AdvanceTo(static_cast<std::int64_t>(k));
    }
    return removed;
}

}  // namespace

std::vector<std::uint8_t> NearPointRemovedMask(std::span<const ModelPoint> points, double tolerance,
                                               parallel::Progress* progress) {
    const std::size_t n = points.size();
    if (progress) progress->Range(static_cast<std::int64_t>(n));
    // A negative or undefined tolerance admits no pair: |d| <= t never holds.
    if (!(tolerance >= 0.0)) {
        if (progress) progress->AdvanceOver(0, static_cast<std::int64_t>(n) - 1);
        return std::vector<std::uint8_t>(n, 0);
    }
    if (!std::isfinite(tolerance)) return AgainstKeptList(points, tolerance, progress);

    // A zero tolerance still needs a positive cell: only equal points match then.
    const long double cell =
        std::max(static_cast<long double>(tolerance), std::numeric_limits<long double>::min()) * kCellMargin;
    const long double inverse = 1.0L / cell;

    std::vector<std::uint8_t> removed(n, 0);
    std::vector<CellKey> keys(n);
    for (std::size_t k = 0; k < n; ++k) {
        const ModelPoint& p = points[k];
        keys[k] = {CellCoordinate(p.x, inverse), CellCoordinate(p.y, inverse), CellCoordinate(p.z, inverse)};
    }
    CellTable table(n);
    std::vector<std::int32_t> next(n, -1);
    constexpr std::size_t kAhead = 8;

    for (std::size_t k = 0; k < n; ++k) {
        if (k + kAhead < n) {
            const CellKey& a = keys[k + kAhead];
            for (std::int64_t dz = -1; dz <= 1; ++dz)
                for (std::int64_t dy = -1; dy <= 1; ++dy) table.Prefetch({a.x, a.y + dy, a.z + dz});
        }
        const ModelPoint& p = points[k];
        // A point with an infinite or undefined coordinate is farther than any
        // finite tolerance from every point (or at an undefined distance): it
        // is kept and can remove nothing.
        if (AllFinite(p)) {
            const CellKey& c = keys[k];
            bool near = false;
            for (std::int64_t dz = -1; dz <= 1 && !near; ++dz)
                for (std::int64_t dy = -1; dy <= 1 && !near; ++dy)
                    for (std::int64_t dx = -1; dx <= 1 && !near; ++dx)
                        for (std::int32_t j = table.Head({c.x + dx, c.y + dy, c.z + dz}); j >= 0;
                             j = next[static_cast<std::size_t>(j)])
                            if (WithinTolerance(points[static_cast<std::size_t>(j)], p, tolerance)) {
                                near = true;
                                break;
                            }
            if (near) removed[k] = 1;
            else next[k] = table.Push(c, static_cast<std::int32_t>(k));
        }
        if (progress && k + 1 < n) progress->AdvanceTo(static_cast<std::int64_t>(k));
    }
    return removed;
}

}  // namespace pavio::tess2d
