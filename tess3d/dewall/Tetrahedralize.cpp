#include "tess3d/dewall/Tetrahedralize.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <thread>
#include <utility>

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Delaunay_triangulation_cell_base_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_lock_grid_3.h>
#include <CGAL/Spatial_sort_traits_adapter_3.h>
#include <CGAL/Triangulation_cell_base_with_info_3.h>
#include <CGAL/Triangulation_data_structure_3.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "tess3d/dewall/TetrahedraChecks.h"

namespace pavio::dewall {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
// A vertex knows the first dataset position of its point (-1 until it is set);
// cells get their number in the result, so that neighbours can be told by number.
struct Position {
    std::int32_t index = -1;
};
using VertexBase = CGAL::Triangulation_vertex_base_with_info_3<Position, Kernel>;
using CellBase =
    CGAL::Triangulation_cell_base_with_info_3<std::int32_t, Kernel, CGAL::Delaunay_triangulation_cell_base_3<Kernel>>;
using LockGrid = CGAL::Spatial_lock_grid_3<CGAL::Tag_non_blocking>;
using ParallelDelaunay = CGAL::Delaunay_triangulation_3<
    Kernel, CGAL::Triangulation_data_structure_3<VertexBase, CellBase, CGAL::Parallel_tag>, CGAL::Default, LockGrid>;
// On one thread the locks only cost time.
using SequentialDelaunay =
    CGAL::Delaunay_triangulation_3<Kernel, CGAL::Triangulation_data_structure_3<VertexBase, CellBase>>;

// The even permutations of four places: every ordered pair of distinct places
// starts exactly one of them.
constexpr int kEven[12][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 0, 3, 2}, {1, 2, 0, 3}, {1, 3, 2, 0},
                              {2, 0, 1, 3}, {2, 1, 3, 0}, {2, 3, 0, 1}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 2, 1, 0}};

// The permutation (a row of kEven) that puts the smallest index first and the second smallest second.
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

// The finite cells of a triangulation of dimension 3 as plain data in canonical
// order: rotated, then bucketed by their first (smallest) index and sorted
// within each small bucket, which costs far less than one sort of them all.
template <typename Delaunay>
DelaunayMesh MeshOf(Delaunay& dt, std::size_t pointCount, bool withNeighbours) {
    DelaunayMesh mesh;
    mesh.vertexCount = dt.number_of_vertices();
    if (dt.dimension() < 3) return mesh;
    using Cell = typename Delaunay::Cell_handle;
    // The cells are walked one after the other (the container allows no
    // other way), and each batch is rotated on other threads meanwhile.
    const std::size_t capacity = dt.number_of_cells();  // cheap, unlike counting the finite ones
    if (capacity > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    std::vector<Cell> cells(capacity);
    std::vector<Tetrahedron> rotated(capacity);
    std::vector<std::uint8_t> permutation(capacity);
    std::vector<std::uint32_t> bucketEnd(pointCount + 1, 0);
    auto rotate = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            // The vertices lie all over memory: ask for those of a later cell early.
            if (k + 16 < to)
                for (int i = 0; i < 4; ++i) __builtin_prefetch(&*cells[k + 16]->vertex(i));
            Tetrahedron t;
            for (int i = 0; i < 4; ++i) t[static_cast<std::size_t>(i)] = cells[k]->vertex(i)->info().index;
            const int row = CanonicalPermutation(t);
            permutation[k] = static_cast<std::uint8_t>(row);
            rotated[k] = Permuted(t, row);
            std::atomic_ref<std::uint32_t>(bucketEnd[static_cast<std::size_t>(rotated[k][0]) + 1])
                .fetch_add(1, std::memory_order_relaxed);
        }
    };
    constexpr std::size_t kBatch = 1 << 13;
    std::size_t count = 0, launched = 0;
    tbb::task_group rotating;
    for (auto c = dt.all_cells_begin(); c != dt.all_cells_end(); ++c) {
        if (dt.is_infinite(c)) {
            c->info() = kHull;
            continue;
        }
        cells[count++] = c;
        if (count - launched == kBatch) {
            rotating.run([&rotate, from = launched, to = count] { rotate(from, to); });
            launched = count;
        }
    }
    rotating.run([&rotate, from = launched, to = count] { rotate(from, to); });
    rotating.wait();
    for (std::size_t v = 0; v < pointCount; ++v) bucketEnd[v + 1] += bucketEnd[v];
    std::vector<std::uint32_t> bucketStart(bucketEnd.begin(), bucketEnd.end() - 1);
    auto slotOf = [&](std::size_t k) {
        return std::atomic_ref<std::uint32_t>(bucketStart[static_cast<std::size_t>(rotated[k][0])])
            .fetch_add(1, std::memory_order_relaxed);
    };
    auto bucket = [&](auto& items, std::size_t v) {
        return std::pair(items.begin() + bucketEnd[v], items.begin() + bucketEnd[v + 1]);
    };

    if (!withNeighbours) {
        // Straight into place, then each small bucket sorted.
        mesh.tetrahedra.resize(count);
        ParallelFor(count, 1 << 12, [&](std::size_t k) { mesh.tetrahedra[slotOf(k)] = rotated[k]; });
        std::vector<Tetrahedron>().swap(rotated);
        ParallelFor(pointCount, 1 << 12, [&](std::size_t v) {
            auto [first, last] = bucket(mesh.tetrahedra, v);
            std::sort(first, last);
        });
        return mesh;
    }
    // The cells' places in the result are needed too, to number the neighbours.
    std::vector<std::uint32_t> order(count);
    ParallelFor(count, 1 << 12, [&](std::size_t k) { order[slotOf(k)] = static_cast<std::uint32_t>(k); });
    ParallelFor(pointCount, 1 << 12, [&](std::size_t v) {
        auto [first, last] = bucket(order, v);
        std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) { return rotated[a] < rotated[b]; });
    });
    mesh.tetrahedra.resize(count);
    ParallelFor(count, 1 << 12, [&](std::size_t p) {
        mesh.tetrahedra[p] = rotated[order[p]];
        cells[order[p]]->info() = static_cast<std::int32_t>(p);
    });
    mesh.neighbours.resize(count);
    ParallelFor(count, 1 << 12, [&](std::size_t p) {
        const std::size_t k = order[p];
        const int* rotation = kEven[permutation[k]];
        for (std::size_t i = 0; i < 4; ++i) mesh.neighbours[p][i] = cells[k]->neighbor(rotation[i])->info();
    });
    return mesh;
}

// The points in CGAL's spatial order (a few rounds, each a quarter of what
// follows, each sorted along a space-filling curve).
struct SortedInput {
    std::vector<Point> points;
    std::vector<std::size_t> order;
};

SortedInput SortSpatially(std::span<const ModelPoint> points) {
    SortedInput input;
    input.points.reserve(points.size());
    for (const ModelPoint& p : points) input.points.emplace_back(p.x, p.y, p.z);
    input.order.resize(points.size());
    for (std::size_t k = 0; k < input.order.size(); ++k) input.order[k] = k;
    using PointMap = CGAL::Pointer_property_map<Point>::type;
    CGAL::spatial_sort<CGAL::Parallel_tag>(
        input.order.begin(), input.order.end(),
        CGAL::Spatial_sort_traits_adapter_3<Kernel, PointMap>(CGAL::make_property_map(input.points)));
    return input;
}

// Inserts point k of the order. A point already present (a duplicate) keeps
// the lowest of its positions, whatever the order of insertion. With `locked`,
// the caller holds the zone's locks, and nothing is changed unless it could
// lock all it needed.
template <typename Delaunay>
typename Delaunay::Vertex_handle InsertAt(Delaunay& dt, const SortedInput& input, std::size_t k,
                                          typename Delaunay::Vertex_handle hint, bool* locked) {
    const std::size_t at = input.order[k];
    const auto v = dt.insert(input.points[at], hint, locked);
    if (v != typename Delaunay::Vertex_handle() && (!locked || *locked)) {
        std::int32_t& index = v->info().index;
        if (index < 0 || static_cast<std::int32_t>(at) < index) index = static_cast<std::int32_t>(at);
    }
    return v;
}

DelaunayMesh TriangulateSequentially(std::span<const ModelPoint> points, bool withNeighbours) {
    SortedInput input = SortSpatially(points);
    SequentialDelaunay dt;
    SequentialDelaunay::Vertex_handle hint;
    for (std::size_t k = 0; k < input.order.size(); ++k) hint = InsertAt(dt, input, k, hint, nullptr);
    input = {};
    return MeshOf(dt, points.size(), withNeighbours);
}

// CGAL's own parallel insertion sends every thread at once into the spatially
// sorted order, each at its own place in it, and spins on locked cells. Where
// conflict zones are wide (nearly flat point sets) or the machine is busy, the
// threads then keep each other out for a very long time. Here the rounds of the
// order go one after the other, the small first ones sequentially, and a thread
// that finds its zone locked steps back a little longer each time.
DelaunayMesh TriangulateInParallel(std::span<const ModelPoint> points, bool withNeighbours, LockGrid& lock) {
    SortedInput input = SortSpatially(points);
    const std::size_t count = input.order.size();
    ParallelDelaunay dt(Kernel(), &lock);
    using Vertex = ParallelDelaunay::Vertex_handle;
    constexpr std::size_t kSequential = 4096;
    std::size_t next = 0;
    Vertex hint;
    for (; next < count && (next < kSequential || dt.dimension() < 3); ++next)
        hint = InsertAt(dt, input, next, hint, nullptr);

    std::vector<std::size_t> rounds{count};
    while (rounds.back() / 4 > next) rounds.push_back(rounds.back() / 4);
    rounds.push_back(next);
    std::reverse(rounds.begin(), rounds.end());
    tbb::enumerable_thread_specific<Vertex> hints(hint);
    for (std::size_t r = 0; r + 1 < rounds.size(); ++r) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(rounds[r], rounds[r + 1]),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              Vertex& near = hints.local();
                              for (std::size_t k = range.begin(); k != range.end(); ++k) {
                                  for (int attempt = 0;; ++attempt) {
                                      if (dt.try_lock_vertex(near) && dt.try_lock_point(input.points[input.order[k]])) {
                                          bool locked = false;
                                          const Vertex v = InsertAt(dt, input, k, near, &locked);
                                          dt.unlock_all_elements();
                                          if (locked) {
                                              near = v;
                                              break;
                                          }
                                      } else {
                                          dt.unlock_all_elements();
                                      }
                                      if (attempt < 8) std::this_thread::yield();
                                      else
                                          std::this_thread::sleep_for(std::chrono::microseconds(attempt < 64 ? 5 : 50));
                                  }
                              }
                          });
    }
    input = {};
    return MeshOf(dt, points.size(), withNeighbours);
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

TetrahedralizeResult Run(std::span<const ModelPoint> points, const TetrahedralizeOptions& options) {
    if (!AllFinite(points)) return Fail(ResultCode::Failed, "un punto ha coordinate infinite o non numeriche");
    const bool checks = options.checkDelaunay || options.checkStructure;
    DelaunayMesh mesh = ComputeDelaunayMesh(points, options.lockGridCells, checks);
    if (mesh.tetrahedra.empty())
        return Fail(ResultCode::NotThreeDimensional,
                    std::to_string(mesh.vertexCount) + " punti distinti, meno di quattro o tutti su un piano");
    if (checks) {
        const TetrahedralizationFaults faults = FindFaults(points, mesh.tetrahedra, mesh.neighbours, mesh.vertexCount,
                                                           options.checkStructure, options.checkDelaunay);
        if (faults.structure) return Fail(ResultCode::InvalidStructure, *faults.structure);
        if (faults.delaunay) return Fail(ResultCode::NotDelaunay, *faults.delaunay);
    }
    TetrahedralizeResult result;
    result.code = ResultCode::Success;
    result.tetrahedra = std::move(mesh.tetrahedra);
    return result;
}

}  // namespace

bool IsThreadStartFailure(const std::exception& error) {
    return std::strstr(error.what(), "pthread_create") != nullptr;
}

Tetrahedron CanonicalRotation(const Tetrahedron& t) { return Permuted(t, CanonicalPermutation(t)); }

DelaunayMesh ComputeDelaunayMesh(std::span<const ModelPoint> points, int lockGridCells, bool withNeighbours) {
    CGAL::Bbox_3 box;
    for (const ModelPoint& p : points) box += CGAL::Bbox_3(p.x, p.y, p.z, p.x, p.y, p.z);
    // A box flat along an axis holds coplanar points only, and would give the
    // lock grid no cells: such sets, and tiny ones, need no threads.
    const bool flat = box.xmin() == box.xmax() || box.ymin() == box.ymax() || box.zmin() == box.zmax();
    if (flat || points.size() < 4 || tbb::this_task_arena::max_concurrency() == 1)
        return TriangulateSequentially(points, withNeighbours);
    LockGrid lock(box, lockGridCells >= 1 && lockGridCells <= 100 ? lockGridCells : kDefaultLockGridCells);
    return TriangulateInParallel(points, withNeighbours, lock);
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
