// The Delaunay tetrahedralization itself: incremental insertion (each point
// removes the cells whose circumsphere holds it and fills the hole with cells
// to its boundary), on compact cells in one array, with exact predicates and
// CGAL's symbolic perturbation, so that the cells are those of CGAL's
// Delaunay_triangulation_3 whatever the order of insertion. On several threads
// each takes a stretch of a round along the Hilbert curve and holds every cell
// it looks at; a point whose hole meets a cell another thread holds waits, and
// the few that waited are taken again, then alone. Threads far apart along
// the curve rarely meet, and none ever waits for another.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "tess3d/dewall/InsertionOrder.h"
#include "tess3d/dewall/MappedArray.h"
#include "tess3d/dewall/Predicates.h"

namespace pavio::dewall {

// The vertex "at infinity" that closes the hull: every face of the convex hull
// is the face of one infinite cell.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
// In v[0] of a slot that holds no cell.
inline constexpr std::uint32_t kUnusedCell = 0xFFFFFFFEu;

// Four vertices, positively oriented (the fourth on the positive side of the
// first three; for an infinite cell, as if the infinite vertex were any point
// beyond the hull face); across the face opposite v[i], the neighbour, as
// 4 × its slot + the index of the same face in it.
struct alignas(32) Cell {
    std::uint32_t v[4];
    std::uint32_t n[4];
    bool infinite() const { return v[0] == kInfinite || v[1] == kInfinite || v[2] == kInfinite || v[3] == kInfinite; }
    bool used() const { return v[0] != kUnusedCell; }
};

class Triangulation {
public:
    // How the points went in, for the benchmark and the tests.
    struct Statistics {
        std::size_t parallelPoints = 0;  // offered to the threads in their parts
        std::size_t retried = 0;         // taken again after waiting
        std::size_t alone = 0;           // of those, left to one thread at the end
    };

    // When a round is shared out among threads: parts smaller than
    // `minPoints`, or rounds on a mesh of fewer than `minVertices`, cost more
    // in points taken again than they save. `waitEvery`, for the tests: every
    // such point of a part waits, as if another thread held its hole.
    struct Parts {
        std::size_t minPoints = 2048;
        std::size_t minVertices = 4096;
        std::size_t waitEvery = 0;
    };
    Triangulation() = default;
    explicit Triangulation(Parts parts) : m_parts(parts) {}

    // Triangulates `vertices`, taken in the order and rounds InsertionOrder
    // gives. Uses the threads of the current task arena. False, with no
    // cells, when the vertices do not span 3D. May throw std::bad_alloc.
    bool Build(std::span<const Vertex> vertices, std::span<const std::uint32_t> insertion,
               std::span<const std::size_t> roundEnds);

    // Every slot: cells, infinite cells and unused slots.
    std::span<const Cell> slots() const { return {m_cells.data(), m_used.load()}; }
    const Statistics& statistics() const { return m_statistics; }
    // The cells' memory, released.
    void Release();

    struct Worker;

private:
    enum class Outcome { Inserted, Delayed, NoRoom };

    template <bool Shared>
    std::uint32_t Walk(std::uint32_t from, const double* p, Worker& w);
    template <bool Shared>
    Outcome Insert(std::uint32_t vertex, Worker& w);
    template <bool Shared>
    bool Hold(std::uint32_t slot, const Worker& w);
    template <bool Shared>
    void Let(std::uint32_t slot);
    std::uint32_t StartCell(Worker& w);
    bool LinkSmall(Worker& w);
    void LinkLarge(Worker& w);
    bool InConflict(const Cell& c, const double* p) const;
    bool TakeSlots(Worker& w, std::size_t count);
    void ReturnSlots(Worker& w);
    void Grow(std::size_t atLeast);
    bool StartSimplex(std::vector<std::uint32_t>& first);
    void InsertAlone(std::span<const std::uint32_t> points, Worker& w);
    void InsertInParts(std::vector<std::uint32_t> pending, std::vector<Worker>& workers);
    const double* At(std::uint32_t v) const { return m_vertices[v].xyz(); }

    Parts m_parts;
    std::span<const Vertex> m_vertices;
    MappedArray<Cell> m_cells;
    MappedArray<std::uint8_t> m_marks;  // per slot: who holds it, what was found there
    StaticBounds m_bounds;
    std::atomic<std::size_t> m_used{0};
    bool m_growable = true;  // false while threads share the slots
    std::mutex m_spareLock;
    std::vector<std::uint32_t> m_spare;  // slots freed between passes
    std::uint32_t m_hint = 0;            // a finite cell, between passes
    Statistics m_statistics;
};

}  // namespace pavio::dewall
