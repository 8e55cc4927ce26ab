#include "tess3d/dewall/Triangulation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <limits>
#include <new>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "tess3d/dewall/Predicates.h"

namespace pavio::dewall {
namespace {

constexpr std::uint32_t kNoCell = 0xFFFFFFFFu;
// A slot's mark: 0 while no one holds it; else the number of the worker
// holding it (1 … 63) in the upper six bits, and what the worker found in the
// lower two: only held, in conflict with the point, or tested and not.
constexpr std::uint8_t kHeld = 0, kInHole = 1, kOutside = 2;
constexpr std::size_t kMaxWorkers = 63;
constexpr std::size_t kBlock = 4096;  // slots a thread takes at once
// The slots of the first cells: random points make about 6.7 cells per vertex.
constexpr double kCellsPerVertex = 7.0;

// The places of the face opposite place j, in the order that follows j in an
// even permutation: (j, f[0], f[1], f[2]) keeps a cell's orientation.
constexpr std::uint8_t kFaceOf[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}};

}  // namespace

// What one thread keeps between its insertions: the hole's cells, the cells
// found outside it, the faces of its boundary, the new cells' edges, free
// slots.
struct Triangulation::Worker {
    struct Face {
        std::uint32_t v[3];     // a, b, c of the new cell (p, a, b, c)
        std::uint32_t outside;  // the neighbour across the face, as 4 × slot + face
    };
    struct Edge {
        std::uint64_t key;
        std::uint32_t ref;  // 4 × slot + face of the new cell on the directed edge
        bool used;
    };
    struct Number {
        std::uint32_t vertex = 0, stamp = 0, id = 0;
    };
    static constexpr std::uint32_t kTableSide = 64;  // boundary vertices of a small hole, and the infinite one
    static constexpr int kNumberBits = 7;
    static constexpr std::size_t kNumbers = std::size_t{1} << kNumberBits;
    std::vector<std::uint32_t> hole, outside, spare;
    std::vector<Face> faces;
    std::vector<Edge> edges;
    std::vector<std::uint32_t> table = std::vector<std::uint32_t>(kTableSide * kTableSide);
    std::vector<Number> numbers = std::vector<Number>(kNumbers);
    std::uint32_t numberStamp = 0;
    std::uint32_t hint = kNoCell;
    std::array<std::uint32_t, 8> earlier{};  // cells made before the hint, should another thread take it
    unsigned turn = 0;
    std::uint8_t mark = 1 << 2;  // its number, in a mark
    std::vector<std::uint32_t> delayed;
    bool full = false;
};

bool Triangulation::InConflict(const Cell& c, const double* p) const {
    const std::uint32_t* v = c.v;
    if (!c.infinite()) return SideOfSphereOrPerturbed(At(v[0]), At(v[1]), At(v[2]), At(v[3]), p, m_bounds.sphere) > 0;
    // The finite face, in the order CGAL takes it for each place of the infinite
    // vertex.
    const double *a, *b, *d;
    if (v[0] == kInfinite) {
        a = At(v[2]), b = At(v[1]), d = At(v[3]);
    } else if (v[1] == kInfinite) {
        a = At(v[2]), b = At(v[3]), d = At(v[0]);
    } else if (v[2] == kInfinite) {
        a = At(v[1]), b = At(v[0]), d = At(v[3]);
    } else {
        a = At(v[0]), b = At(v[1]), d = At(v[2]);
    }
    const int o = Orientation(a, b, d, p, m_bounds.orientation);
    if (o != 0) return o > 0;
    return PerturbedCoplanarSideOfCircle(a, b, d, p) > 0;
}

template <bool Shared>
bool Triangulation::Hold(std::uint32_t slot, const Worker& w) {
    const std::uint8_t held = w.mark | kHeld;
    if constexpr (!Shared) {
        m_marks[slot] = held;
        return true;
    } else {
        std::uint8_t free = 0;
        return std::atomic_ref<std::uint8_t>(m_marks[slot])
            .compare_exchange_strong(free, held, std::memory_order_acquire);
    }
}

template <bool Shared>
void Triangulation::Let(std::uint32_t slot) {
    if constexpr (Shared) std::atomic_ref<std::uint8_t>(m_marks[slot]).store(0, std::memory_order_release);
    else m_marks[slot] = 0;
}

// The visibility walk from a finite cell towards p: the cell that holds p, or
// the infinite cell beyond the hull face it leaves through. Shared, the walk
// starts from a cell held, holds each cell before it reads it and the last one
// when it ends; kNoCell (nothing held) when another thread holds one on the
// way.
template <bool Shared>
std::uint32_t Triangulation::Walk(std::uint32_t from, const double* p, Worker& w) {
    std::uint32_t t = from;
    std::uint32_t entry = 4;
    for (;;) {
        const Cell& c = m_cells[t];
        const double* a[4] = {At(c.v[0]), At(c.v[1]), At(c.v[2]), At(c.v[3])};
        const unsigned first = w.turn++;
        std::uint32_t exit = 4;
        for (unsigned m = 0; m < 4 && exit == 4; ++m) {
            const std::uint32_t k = (first + m) & 3;
            if (k == entry) continue;
            const double* q[4] = {a[0], a[1], a[2], a[3]};
            q[k] = p;
            if (Orientation(q[0], q[1], q[2], q[3], m_bounds.orientation) < 0) exit = k;
        }
        if (exit == 4) return t;
        const std::uint32_t across = c.n[exit];
        const std::uint32_t next = across >> 2;
        if constexpr (Shared) {
            if (!Hold<true>(next, w)) {
                Let<true>(t);
                return kNoCell;
            }
            Let<true>(t);
        }
        if (m_cells[next].infinite()) return next;
        t = next;
        entry = across & 3;
    }
}

// A finite cell to start from, held: the hint, or one made before it, should
// other threads have taken it since.
std::uint32_t Triangulation::StartCell(Worker& w) {
    auto usable = [&](std::uint32_t slot) {
        if (slot == kNoCell || slot >= m_used.load(std::memory_order_relaxed) || !Hold<true>(slot, w)) return false;
        if (m_cells[slot].used() && !m_cells[slot].infinite()) return true;
        Let<true>(slot);
        return false;
    };
    if (usable(w.hint)) return w.hint;
    for (std::uint32_t slot : w.earlier)
        if (usable(slot)) return slot;
    return kNoCell;
}

bool Triangulation::TakeSlots(Worker& w, std::size_t count) {
    while (w.spare.size() < count) {
        {
            std::lock_guard lock(m_spareLock);
            if (!m_spare.empty()) {
                const std::size_t take = std::min(m_spare.size(), std::max(kBlock, count));
                w.spare.insert(w.spare.end(), m_spare.end() - static_cast<std::ptrdiff_t>(take), m_spare.end());
                m_spare.resize(m_spare.size() - take);
                continue;
            }
        }
        const std::size_t block = std::max(kBlock, count);
        std::size_t start = m_used.load(std::memory_order_relaxed);
        do {
            if (start + block > m_cells.capacity()) {
                if (!m_growable) return false;
                Grow(start + block);
            }
        } while (!m_used.compare_exchange_weak(start, start + block, std::memory_order_relaxed));
        for (std::size_t s = start + block; s-- > start;) {
            m_cells[s].v[0] = kUnusedCell;
            w.spare.push_back(static_cast<std::uint32_t>(s));
        }
    }
    return true;
}

void Triangulation::ReturnSlots(Worker& w) {
    std::lock_guard lock(m_spareLock);
    m_spare.insert(m_spare.end(), w.spare.begin(), w.spare.end());
    w.spare.clear();
}

void Triangulation::Grow(std::size_t atLeast) {
    // Slots are numbered in 30 bits, faces in the other two.
    if (atLeast > (std::size_t{1} << 30)) throw std::bad_alloc();
    const std::size_t capacity = std::min(std::size_t{1} << 30, std::max(atLeast, m_cells.capacity() / 4 * 5));
    m_cells.Reserve(capacity);
    m_marks.Reserve(capacity);
}

template <bool Shared>
Triangulation::Outcome Triangulation::Insert(std::uint32_t vertex, Worker& w) {
    const double* p = At(vertex);
    const std::uint32_t from = Shared ? StartCell(w) : w.hint;
    if (from == kNoCell) return Outcome::Delayed;
    const std::uint32_t start = Walk<Shared>(from, p, w);
    if (start == kNoCell) return Outcome::Delayed;

    // The hole: the cells connected to the start whose circumsphere holds p.
    // Each cell looked at is held, so that no other thread changes it meanwhile.
    auto mark = [&](std::uint32_t slot, std::uint8_t state) {
        if constexpr (Shared)
            std::atomic_ref<std::uint8_t>(m_marks[slot]).store(w.mark | state, std::memory_order_relaxed);
        else m_marks[slot] = w.mark | state;
    };
    auto markOf = [&](std::uint32_t slot) -> std::uint8_t {
        if constexpr (Shared) return std::atomic_ref<std::uint8_t>(m_marks[slot]).load(std::memory_order_relaxed);
        else return m_marks[slot];
    };
    w.hole.clear();
    w.outside.clear();
    w.faces.clear();
    mark(start, kInHole);
    w.hole.push_back(start);
    bool blocked = false;
    for (std::size_t h = 0; h < w.hole.size() && !blocked; ++h) {
        const Cell c = m_cells[w.hole[h]];
        for (std::uint32_t j = 0; j < 4; ++j) {
            const std::uint32_t across = c.n[j];
            const std::uint32_t o = across >> 2;
            const std::uint8_t seen = markOf(o);
            if (seen == (w.mark | kInHole)) continue;
            if (seen != (w.mark | kOutside)) {
                if (!Hold<Shared>(o, w)) {
                    blocked = true;
                    break;
                }
                if (InConflict(m_cells[o], p)) {
                    mark(o, kInHole);
                    w.hole.push_back(o);
                    continue;
                }
                mark(o, kOutside);
                w.outside.push_back(o);
            }
            // The new cell (p, a, b, c): the face's vertices in an even
            // permutation that puts place j first, so its orientation is kept.
            const std::uint8_t* f = kFaceOf[j];
            w.faces.push_back({{c.v[f[0]], c.v[f[1]], c.v[f[2]]}, across});
        }
    }
    auto letAll = [&] {
        for (std::uint32_t h : w.hole) Let<Shared>(h);
        for (std::uint32_t o : w.outside) Let<Shared>(o);
    };
    if (blocked) {
        letAll();
        return Outcome::Delayed;
    }
    // As many new cells as boundary faces: usually about twice the hole's,
    // fewer where the hole had edges inside it.
    const std::size_t faces = w.faces.size();
    if (faces > w.hole.size() && !TakeSlots(w, faces - w.hole.size())) {
        letAll();
        return Outcome::NoRoom;
    }
    // The hole's slots first, then fresh ones; those of the hole left over are
    // free.
    while (w.hole.size() < faces) {
        const std::uint32_t slot = w.spare.back();
        w.spare.pop_back();
        // A free slot may still be some thread's stale hint, held a moment to be
        // looked at.
        while (!Hold<Shared>(slot, w)) {}
        w.hole.push_back(slot);
    }
    for (std::size_t h = faces; h < w.hole.size(); ++h) {
        m_cells[w.hole[h]].v[0] = kUnusedCell;
        w.spare.push_back(w.hole[h]);
    }
    std::uint32_t hint = kNoCell;
    for (std::size_t i = 0; i < faces; ++i) {
        const Worker::Face& f = w.faces[i];
        const std::uint32_t s = w.hole[i];
        m_cells[s] = {{vertex, f.v[0], f.v[1], f.v[2]}, {f.outside, 0, 0, 0}};
        m_cells[f.outside >> 2].n[f.outside & 3] = 4 * s;
        if (hint == kNoCell && f.v[0] != kInfinite && f.v[1] != kInfinite && f.v[2] != kInfinite) hint = s;
    }
    if (!LinkSmall(w)) LinkLarge(w);
    letAll();
    if (w.hint != kNoCell) {
        std::copy_backward(w.earlier.begin(), w.earlier.end() - 1, w.earlier.end());
        w.earlier[0] = w.hint;
    }
    w.hint = hint;
    return Outcome::Inserted;
}

bool Triangulation::LinkSmall(Worker& w) {
    const std::size_t faces = w.faces.size();
    if (faces > 2 * (Worker::kTableSide - 1) - 4) return false;
    // Numbered in a small table of the worker's own: holes on other threads may
    // share vertices.
    if (++w.numberStamp == 0) {
        std::fill(w.numbers.begin(), w.numbers.end(), Worker::Number{});
        w.numberStamp = 1;
    }
    std::uint32_t next = 1;  // 0 is the infinite vertex
    auto number = [&](std::uint32_t v) -> std::uint32_t {
        if (v == kInfinite) return 0;
        std::size_t slot = (v * 0x9E3779B1u) >> (32 - Worker::kNumberBits);
        for (;; slot = (slot + 1) & (Worker::kNumbers - 1)) {
            Worker::Number& n = w.numbers[slot];
            if (n.stamp != w.numberStamp) {
                n = {v, w.numberStamp, next++};
                return n.id;
            }
            if (n.vertex == v) return n.id;
        }
    };
    for (std::size_t i = 0; i < faces; ++i) {
        Worker::Face& f = w.faces[i];
        for (std::uint32_t& v : f.v) v = number(v);
    }
    constexpr std::uint32_t kSide = Worker::kTableSide;
    std::uint32_t* table = w.table.data();
    for (std::size_t i = 0; i < faces; ++i) {
        const std::uint32_t* v = w.faces[i].v;
        const std::uint32_t s = 4 * w.hole[i];
        table[v[0] * kSide + v[1]] = s + 3;
        table[v[1] * kSide + v[2]] = s + 1;
        table[v[2] * kSide + v[0]] = s + 2;
    }
    for (std::size_t i = 0; i < faces; ++i) {
        const std::uint32_t* v = w.faces[i].v;
        Cell& c = m_cells[w.hole[i]];
        c.n[1] = table[v[2] * kSide + v[1]];
        c.n[2] = table[v[0] * kSide + v[2]];
        c.n[3] = table[v[1] * kSide + v[0]];
    }
    return true;
}
void Triangulation::LinkLarge(Worker& w) {
    const std::size_t faces = w.faces.size();
    const std::size_t size = std::bit_ceil(8 * faces);
    w.edges.assign(size, {});
    const std::size_t mask = size - 1;
    const int shift = 64 - std::countr_zero(size);
    auto slotOf = [&](std::uint32_t a, std::uint32_t b) {
        const std::uint64_t key = std::uint64_t{a} << 32 | b;
        std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift) & mask;
        while (w.edges[slot].used && w.edges[slot].key != key) slot = (slot + 1) & mask;
        w.edges[slot].key = key;
        return slot;
    };
    for (std::size_t i = 0; i < faces; ++i) {
        const std::uint32_t* v = m_cells[w.hole[i]].v;  // p, a, b, c
        const std::uint32_t s = 4 * w.hole[i];
        const std::uint32_t refs[3][3] = {{v[1], v[2], s + 3}, {v[2], v[3], s + 1}, {v[3], v[1], s + 2}};
        for (const auto& r : refs) {
            Worker::Edge& e = w.edges[slotOf(r[0], r[1])];
            e.used = true;
            e.ref = r[2];
        }
    }
    for (std::size_t i = 0; i < faces; ++i) {
        Cell& c = m_cells[w.hole[i]];
        c.n[1] = w.edges[slotOf(c.v[3], c.v[2])].ref;
        c.n[2] = w.edges[slotOf(c.v[1], c.v[3])].ref;
        c.n[3] = w.edges[slotOf(c.v[2], c.v[1])].ref;
    }
}

bool Triangulation::StartSimplex(std::vector<std::uint32_t>& first) {
    const std::size_t n = m_vertices.size();
    if (n < 4) return false;
    std::uint32_t a = 0, b = 1, c = kNoCell, d = kNoCell;
    for (std::uint32_t k = 2; k < n && c == kNoCell; ++k)
        if (!exact::Collinear(At(a), At(b), At(k))) c = k;
    if (c == kNoCell) return false;
    for (std::uint32_t k = 2; k < n && d == kNoCell; ++k)
        if (k != c && Orientation(At(a), At(b), At(c), At(k)) != 0) d = k;
    if (d == kNoCell) return false;
    first = {a, b, c, d};
    if (Orientation(At(a), At(b), At(c), At(d)) < 0) std::swap(c, d);

    Grow(static_cast<std::size_t>(kCellsPerVertex * static_cast<double>(n)) + 2 * kBlock);
    m_used = 5;
    Cell cells[5] = {};
    cells[0] = {{a, b, c, d}, {}};
    for (int i = 0; i < 4; ++i) {
        Cell& inf = cells[i + 1];
        std::copy(cells[0].v, cells[0].v + 4, inf.v);
        inf.v[i] = kInfinite;
        std::swap(inf.v[(i + 1) & 3],
                  inf.v[(i + 2) & 3]);  // the other side of the face
    }
    // Neighbours by matching faces, among five cells.
    auto face = [&](int cell, int i) {
        std::array<std::uint32_t, 3> f{};
        int k = 0;
        for (int j = 0; j < 4; ++j)
            if (j != i) f[static_cast<std::size_t>(k++)] = cells[cell].v[j];
        std::sort(f.begin(), f.end());
        return f;
    };
    for (int x = 0; x < 5; ++x)
        for (int i = 0; i < 4; ++i)
            for (int y = 0; y < 5; ++y)
                for (int j = 0; j < 4; ++j)
                    if (x != y && face(x, i) == face(y, j)) cells[x].n[i] = static_cast<std::uint32_t>(4 * y + j);
    std::copy(cells, cells + 5, m_cells.data());
    m_hint = 0;
    return true;
}

void Triangulation::InsertAlone(std::span<const std::uint32_t> points, Worker& w) {
    m_growable = true;
    w.hint = m_hint;
    for (std::uint32_t v : points) Insert<false>(v, w);
    m_hint = w.hint;
}

// One round on all threads, each a stretch of it along the curve: threads
// far apart along it rarely meet. A point whose hole reaches a cell another
// thread holds waits; those that waited are shared out again, then the few
// left go in on one thread.
void Triangulation::InsertInParts(std::vector<std::uint32_t> pending, std::vector<Worker>& workers) {
    constexpr int kPasses = 3;
    const std::size_t threads = workers.size() - 1;
    for (int pass = 0; pass < kPasses; ++pass) {
        const std::size_t parts = std::min(threads, pending.size() / m_parts.minPoints);
        if (parts < 2) break;
        if (pass == 0) m_statistics.parallelPoints += pending.size();
        else m_statistics.retried += pending.size();
        std::vector<std::size_t> from(parts + 1);
        for (std::size_t c = 0; c <= parts; ++c) from[c] = c * pending.size() / parts;
        // Each part walks to where it starts while nothing changes.
        tbb::parallel_for(std::size_t{0}, parts, [&](std::size_t c) {
            Worker& w = workers[c];
            w.full = false;
            w.delayed.clear();
            w.earlier.fill(kNoCell);
            std::uint32_t t = Walk<false>(m_hint, At(pending[from[c]]), w);
            const Cell& cell = m_cells[t];
            if (cell.infinite())
                for (std::uint32_t i = 0; i < 4; ++i)
                    if (cell.v[i] == kInfinite) t = cell.n[i] >> 2;
            w.hint = t;
        });
        m_growable = false;
        tbb::parallel_for(
            std::size_t{0}, parts,
            [&](std::size_t c) {
                Worker& w = workers[c];
                for (std::size_t k = from[c]; k < from[c + 1]; ++k) {
                    const std::uint32_t v = pending[k];
                    const bool wait = m_parts.waitEvery > 0 && (k - from[c]) % m_parts.waitEvery == 0;
                    const Outcome outcome = w.full ? Outcome::NoRoom : wait ? Outcome::Delayed : Insert<true>(v, w);
                    if (outcome == Outcome::Inserted) continue;
                    w.delayed.push_back(v);
                    if (outcome == Outcome::NoRoom) w.full = true;
                }
                ReturnSlots(w);
            },
            tbb::simple_partitioner());
        m_growable = true;
        pending.clear();
        bool full = false;
        for (std::size_t c = 0; c < parts; ++c) {
            pending.insert(pending.end(), workers[c].delayed.begin(), workers[c].delayed.end());
            // Alive at the end of the pass: no thread takes cells any more.
            if (workers[c].hint != kNoCell && m_cells[workers[c].hint].used() && !m_cells[workers[c].hint].infinite())
                m_hint = workers[c].hint;
            full |= workers[c].full;
        }
        if (full) {
            Grow(m_cells.capacity() + 1);
            --pass;  // again, with room
        }
    }
    m_statistics.alone += pending.size();
    InsertAlone(pending, workers.back());
}

bool Triangulation::Build(std::span<const Vertex> vertices, std::span<const std::uint32_t> insertion,
                          std::span<const std::size_t> roundEnds) {
    m_vertices = vertices;
    m_statistics = {};
    std::vector<std::uint32_t> first;
    if (!StartSimplex(first)) return false;
    double low[3] = {vertices[0].x, vertices[0].y, vertices[0].z}, high[3] = {low[0], low[1], low[2]};
    for (const Vertex& v : vertices)
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], v.xyz()[a]);
            high[a] = std::max(high[a], v.xyz()[a]);
        }
    m_bounds = BoundsForBox(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
    const std::size_t threads =
        std::min(kMaxWorkers - 1, static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency())));
    std::vector<Worker> workers(threads + 1);  // the last one for a thread alone
    for (std::size_t i = 0; i < workers.size(); ++i) workers[i].mark = static_cast<std::uint8_t>((i + 1) << 2);
    std::size_t begin = 0;
    std::vector<std::uint32_t> points;
    for (std::size_t end : roundEnds) {
        points.clear();
        for (std::size_t k = begin; k < end; ++k)
            if (std::find(first.begin(), first.end(), insertion[k]) == first.end()) points.push_back(insertion[k]);
        const bool parted = threads > 1 && points.size() >= 2 * m_parts.minPoints && begin >= m_parts.minVertices;
        if (parted) {
            InsertInParts(std::move(points), workers);
            points = {};
        } else {
            InsertAlone(points, workers.back());
        }
        begin = end;
    }
    return true;
}

void Triangulation::Release() {
    m_cells.Release();
    m_marks.Release();
    m_used = 0;
    m_spare.clear();
}

}  // namespace pavio::dewall
