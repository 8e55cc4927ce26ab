#include "tess3d/dewall/Tetrahedralize.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "tess3d/dewall/InsertionOrder.h"
#include "tess3d/dewall/Prefetch.h"
#include "tess3d/dewall/TetrahedraChecks.h"
#include "tess3d/dewall/Triangulation.h"

namespace pavio::dewall {
namespace {

// The even permutations of four places: every ordered pair of distinct places
// starts exactly one of them.
constexpr int kEven[12][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 0, 3, 2}, {1, 2, 0, 3}, {1, 3, 2, 0},
                              {2, 0, 1, 3}, {2, 1, 3, 0}, {2, 3, 0, 1}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 2, 1, 0}};

// The permutation (a row of kEven) that puts the smallest index first and the
// second smallest second.
int CanonicalPermutation(const Tetrahedron& t) {
    int first = 0;
    for (int i = 1; i < 4; ++i)
        if (t[static_cast<std::size_t>(i)] < t[static_cast<std::size_t>(first)]) first = i;
    int second = first == 0 ? 1 : 0;
    for (int i = 0; i < 4; ++i)
        if (i != first && t[static_cast<std::size_t>(i)] < t[static_cast<std::size_t>(second)]) second = i;
    int row = 0;
    while (kEven[row][0] != first || kEven[row][1] != second) ++row;
    return row;
}

Tetrahedron Permuted(const Tetrahedron& t, int row) {
    const int* p = kEven[row];
    return {t[static_cast<std::size_t>(p[0])], t[static_cast<std::size_t>(p[1])], t[static_cast<std::size_t>(p[2])],
            t[static_cast<std::size_t>(p[3])]};
}

template <typename Body>
void ParallelFor(std::size_t count, std::size_t grain, Body body) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, grain), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) body(k);
    });
}

// The dataset positions of a finite cell, rotated, and the rotation used.
struct Rotated {
    Tetrahedron t;
    int row;
};
Rotated RotatedCell(const Cell& c, std::span<const std::int32_t> positions) {
    const Tetrahedron t{positions[c.v[0]], positions[c.v[1]], positions[c.v[2]], positions[c.v[3]]};
    const int row = CanonicalPermutation(t);
    return {Permuted(t, row), row};
}

// The same rotation without a search: the rotation is the sorted indices,
// with the last two exchanged when sorting them took an odd permutation.
Tetrahedron Canonical(Tetrahedron t) {
    const int inversions =
        (t[0] > t[1]) + (t[0] > t[2]) + (t[0] > t[3]) + (t[1] > t[2]) + (t[1] > t[3]) + (t[2] > t[3]);
    auto order = [&](std::size_t i, std::size_t j) {
        const std::int32_t low = std::min(t[i], t[j]), high = std::max(t[i], t[j]);
        t[i] = low;
        t[j] = high;
    };
    order(0, 1), order(2, 3), order(0, 2), order(1, 3), order(1, 2);
    if (inversions & 1) std::swap(t[2], t[3]);
    return t;
}

Tetrahedron CanonicalCell(const Cell& c, std::span<const std::int32_t> positions) {
    return Canonical({positions[c.v[0]], positions[c.v[1]], positions[c.v[2]], positions[c.v[3]]});
}

bool IsTetrahedron(const Cell& c) { return c.used() && !c.infinite(); }

// The finite cells' tetrahedra in canonical order, without their neighbours:
// dealt by the block of positions their first index falls in, each chunk of
// slots into places of its own, then each block, small enough to stay in the
// cache, sorted by buckets of its first index; memory is only ever written in
// streams or within a block.
std::vector<Tetrahedron> SortedTetrahedra(std::span<const Cell> slots, std::span<const std::int32_t> positions,
                                          std::size_t pointCount) {
    constexpr int kBlockBits = 14;
    constexpr std::size_t kChunk = 1 << 16;
    const std::size_t blocks = (pointCount >> kBlockBits) + 1;
    const std::size_t chunks = (slots.size() + kChunk - 1) / kChunk;
    std::vector<std::uint64_t> at(chunks * blocks, 0);  // per chunk and block: a count, then the next place
    auto deal = [&](auto&& each) {
        tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t chunk) {
            const std::size_t end = std::min(slots.size(), (chunk + 1) * kChunk);
            for (std::size_t k = chunk * kChunk; k < end; ++k) {
                // The positions are read all over: those of a later cell are asked for
                // early.
                if (k + 16 < end)
                    for (std::uint32_t v : slots[k + 16].v)
                        if (v < positions.size()) Prefetch(&positions[v]);
                if (!IsTetrahedron(slots[k])) continue;
                const Tetrahedron t = CanonicalCell(slots[k], positions);
                each(at[chunk * blocks + (static_cast<std::size_t>(t[0]) >> kBlockBits)], t);
            }
        });
    };
    deal([](std::uint64_t& count, const Tetrahedron&) { ++count; });
    std::vector<std::uint64_t> blockStart(blocks + 1, 0);
    std::uint64_t total = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        blockStart[b] = total;
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            const std::uint64_t count = at[chunk * blocks + b];
            at[chunk * blocks + b] = total;
            total += count;
        }
    }
    blockStart[blocks] = total;
    std::vector<Tetrahedron> sorted(total);
    deal([&](std::uint64_t& next, const Tetrahedron& t) { sorted[next++] = t; });
    std::vector<std::uint64_t>().swap(at);
    struct Scratch {
        std::vector<Tetrahedron> tetrahedra;
        std::vector<std::uint32_t> bucket, fill;
    };
    tbb::enumerable_thread_specific<Scratch> scratches;
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
        const auto first = sorted.begin() + static_cast<std::ptrdiff_t>(blockStart[b]);
        const auto last = sorted.begin() + static_cast<std::ptrdiff_t>(blockStart[b + 1]);
        Scratch& mine = scratches.local();
        std::vector<Tetrahedron>& scratch = mine.tetrahedra;
        scratch.resize(static_cast<std::size_t>(last - first));
        std::vector<std::uint32_t>& bucket = mine.bucket;
        bucket.assign((1 << kBlockBits) + 1, 0);
        const std::size_t base = b << kBlockBits;
        for (auto t = first; t != last; ++t) ++bucket[static_cast<std::size_t>((*t)[0]) - base + 1];
        for (std::size_t v = 0; v < (1 << kBlockBits); ++v) bucket[v + 1] += bucket[v];
        std::vector<std::uint32_t>& fill = mine.fill;
        fill.assign(bucket.begin(), bucket.end() - 1);
        for (auto t = first; t != last; ++t) scratch[fill[static_cast<std::size_t>((*t)[0]) - base]++] = *t;
        for (std::size_t v = 0; v < (1 << kBlockBits); ++v)
            std::sort(scratch.begin() + bucket[v], scratch.begin() + bucket[v + 1]);
        std::copy(scratch.begin(), scratch.end(), first);
    });
    return sorted;
}

// The finite cells as plain data in canonical order: rotated, then bucketed
// by their first (smallest) index and sorted within each small bucket, which
// costs far less than one sort of them all.
DelaunayMesh MeshOf(std::span<const Cell> slots, std::span<const std::int32_t> positions, std::size_t pointCount,
                    bool withNeighbours) {
    DelaunayMesh mesh;
    mesh.vertexCount = positions.size();
    std::vector<std::uint32_t> bucketEnd(pointCount + 1, 0);
    auto count = [&](std::size_t k) {
        if (!IsTetrahedron(slots[k])) return;
        const std::int32_t first = std::min(std::min(positions[slots[k].v[0]], positions[slots[k].v[1]]),
                                            std::min(positions[slots[k].v[2]], positions[slots[k].v[3]]));
        std::atomic_ref<std::uint32_t>(bucketEnd[static_cast<std::size_t>(first) + 1])
            .fetch_add(1, std::memory_order_relaxed);
    };
    ParallelFor(slots.size(), 1 << 12, count);
    for (std::size_t v = 0; v < pointCount; ++v) bucketEnd[v + 1] += bucketEnd[v];
    const std::size_t total = bucketEnd[pointCount];
    std::vector<std::uint32_t> bucketStart(bucketEnd.begin(), bucketEnd.end() - 1);
    auto slotOf = [&](const Tetrahedron& t) {
        return std::atomic_ref<std::uint32_t>(bucketStart[static_cast<std::size_t>(t[0])])
            .fetch_add(1, std::memory_order_relaxed);
    };
    auto bucket = [&](auto& items, std::size_t v) {
        return std::pair(items.begin() + bucketEnd[v], items.begin() + bucketEnd[v + 1]);
    };

    if (!withNeighbours) {
        // Straight into place, then each small bucket sorted.
        mesh.tetrahedra.resize(total);
        ParallelFor(slots.size(), 1 << 12, [&](std::size_t k) {
            if (!IsTetrahedron(slots[k])) return;
            const Tetrahedron t = CanonicalCell(slots[k], positions);
            mesh.tetrahedra[slotOf(t)] = t;
        });
        ParallelFor(pointCount, 1 << 12, [&](std::size_t v) {
            auto [first, last] = bucket(mesh.tetrahedra, v);
            std::sort(first, last);
        });
        return mesh;
    }
    // The slots' places in the result are needed too, to number the neighbours.
    std::vector<std::uint32_t> order(total);
    ParallelFor(slots.size(), 1 << 12, [&](std::size_t k) {
        if (!IsTetrahedron(slots[k])) return;
        order[slotOf(RotatedCell(slots[k], positions).t)] = static_cast<std::uint32_t>(k);
    });
    ParallelFor(pointCount, 1 << 12, [&](std::size_t v) {
        auto [first, last] = bucket(order, v);
        std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
            return RotatedCell(slots[a], positions).t < RotatedCell(slots[b], positions).t;
        });
    });
    std::vector<std::int32_t> place(slots.size(), kHull);
    mesh.tetrahedra.resize(total);
    ParallelFor(total, 1 << 12, [&](std::size_t p) {
        mesh.tetrahedra[p] = RotatedCell(slots[order[p]], positions).t;
        place[order[p]] = static_cast<std::int32_t>(p);
    });
    mesh.neighbours.resize(total);
    ParallelFor(total, 1 << 12, [&](std::size_t p) {
        const Cell& c = slots[order[p]];
        const int* rotation = kEven[RotatedCell(c, positions).row];
        for (std::size_t i = 0; i < 4; ++i) mesh.neighbours[p][i] = place[c.n[rotation[i]] >> 2];
    });
    return mesh;
}

bool AllFinite(std::span<const ModelPoint> points) {
    bool finite = true;
    for (const ModelPoint& p : points) finite &= std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    return finite;
}

TetrahedralizeResult Fail(ResultCode code, std::string reason) {
    TetrahedralizeResult result;
    result.code = code;
    result.reason = std::move(reason);
    return result;
}

std::string NotThreeDimensionalReason(std::size_t distinct) {
    return std::to_string(distinct) + " punti distinti, meno di quattro o tutti su un piano";
}

TetrahedralizeResult Run(std::span<const ModelPoint> points, const TetrahedralizeOptions& options) {
    if (!AllFinite(points)) return Fail(ResultCode::Failed, "un punto ha coordinate infinite o non numeriche");
    InsertionOrder order = OrderForInsertion(points);
    Triangulation triangulation;
    if (!triangulation.Build(order.vertices, order.insertion, order.roundEnds))
        return Fail(ResultCode::NotThreeDimensional, NotThreeDimensionalReason(order.vertices.size()));
    if (options.checkDelaunay || options.checkStructure) {
        // Checked as computed, where neighbouring cells lie close in memory.
        TetrahedralizationFaults faults =
            FindFaults(order.vertices, triangulation.slots(), options.checkStructure, options.checkDelaunay);
        if (faults.any()) {
            // Named as they would have been written, whatever the threads did.
            const DelaunayMesh mesh = MeshOf(triangulation.slots(), order.positions, points.size(), true);
            const TetrahedralizationFaults written =
                FindFaults(points, mesh.tetrahedra, mesh.neighbours, mesh.vertexCount, options.checkStructure,
                           options.checkDelaunay);
            if (written.any()) faults = written;
            if (faults.structure) return Fail(ResultCode::InvalidStructure, *faults.structure);
            return Fail(ResultCode::NotDelaunay, *faults.delaunay);
        }
    }
    std::vector<Vertex>().swap(order.vertices);
    TetrahedralizeResult result;
    result.tetrahedra = SortedTetrahedra(triangulation.slots(), order.positions, points.size());
    result.code = ResultCode::Success;
    return result;
}

}  // namespace

std::size_t PeakMemoryEstimate(std::size_t points, const TetrahedralizeOptions& options) {
    // At the peak the cells (nearly 8 a point on terrain, with a mark each),
    // the sorted tetrahedra (nearly 7 a point) with their buckets, and the
    // positions; the checks' order of visit besides.
    const double perPoint = 7.9 * (sizeof(Cell) + 1) + 6.9 * sizeof(Tetrahedron) + 12 +
                            (options.checkDelaunay || options.checkStructure ? 6.9 * sizeof(std::uint32_t) : 0);
    return static_cast<std::size_t>(perPoint * static_cast<double>(points)) + (std::size_t{32} << 20);
}

bool IsThreadStartFailure(const std::exception& error) {
    return std::strstr(error.what(), "pthread_create") != nullptr;
}

Tetrahedron CanonicalRotation(const Tetrahedron& t) { return Canonical(t); }

DelaunayMesh ComputeDelaunayMesh(std::span<const ModelPoint> points, bool withNeighbours) {
    const InsertionOrder order = OrderForInsertion(points);
    Triangulation triangulation;
    if (!triangulation.Build(order.vertices, order.insertion, order.roundEnds)) {
        DelaunayMesh mesh;
        mesh.vertexCount = order.vertices.size();
        return mesh;
    }
    if (withNeighbours) return MeshOf(triangulation.slots(), order.positions, points.size(), true);
    DelaunayMesh mesh;
    mesh.vertexCount = order.vertices.size();
    mesh.tetrahedra = SortedTetrahedra(triangulation.slots(), order.positions, points.size());
    return mesh;
}

TetrahedralizeResult Tetrahedralize(std::span<const ModelPoint> points, const TetrahedralizeOptions& options) {
    try {
        if (options.threads > 0) {
            tbb::task_arena arena(options.threads);
            return arena.execute([&] { return Run(points, options); });
        }
        return Run(points, options);
    } catch (const std::bad_alloc&) {
        return Fail(ResultCode::OutOfMemory, "memoria insufficiente");
    } catch (const std::exception& error) {
        return Fail(IsThreadStartFailure(error) ? ResultCode::OutOfMemory : ResultCode::Failed, error.what());
    }
}

}  // namespace pavio::dewall
