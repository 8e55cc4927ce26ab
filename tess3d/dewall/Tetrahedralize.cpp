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
#include <CGAL/Triangulation_cell_base_with_info_3.h>
#include <CGAL/Triangulation_data_structure_3.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>
#include <CGAL/Spatial_sort_traits_adapter_3.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

#include "tess3d/dewall/TetrahedraChecks.h"

namespace pavio::dewall {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
// Vertices know their dataset position; cells get their number in the result,
// so that neighbours can be told by number.
using VertexBase = CGAL::Triangulation_vertex_base_with_info_3<std::int32_t, Kernel>;
using CellBase =
    CGAL::Triangulation_cell_base_with_info_3<std::int32_t, Kernel, CGAL::Delaunay_triangulation_cell_base_3<Kernel>>;
using LockGrid = CGAL::Spatial_lock_grid_3<CGAL::Tag_non_blocking>;
using ParallelDelaunay =
    CGAL::Delaunay_triangulation_3<Kernel, CGAL::Triangulation_data_structure_3<VertexBase, CellBase, CGAL::Parallel_tag>,
                                   CGAL::Default, LockGrid>;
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
    using Cell = typename Delaunay::Cell_handle;
    std::vector<Cell> cells;
    cells.reserve(dt.number_of_cells());  // cheap, unlike counting the finite ones
    for (auto c = dt.all_cells_begin(); c != dt.all_cells_end(); ++c) {
        if (dt.is_infinite(c)) continue;
        cells.push_back(c);
    }
    const std::size_t count = cells.size();
    if (count > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();

    std::vector<Tetrahedron> rotated(count);
    std::vector<std::uint8_t> permutation(count);
    std::vector<std::uint32_t> bucketEnd(pointCount + 1, 0);
    ParallelFor(count, 1 << 12, [&](std::size_t k) {
        Tetrahedron t;
        for (int i = 0; i < 4; ++i) t[static_cast<std::size_t>(i)] = cells[k]->vertex(i)->info();
        const int row = CanonicalPermutation(t);
        permutation[k] = static_cast<std::uint8_t>(row);
        rotated[k] = Permuted(t, row);
        std::atomic_ref<std::uint32_t>(bucketEnd[static_cast<std::size_t>(rotated[k][0]) + 1])
            .fetch_add(1, std::memory_order_relaxed);
    });
    for (std::size_t v = 0; v < pointCount; ++v) bucketEnd[v + 1] += bucketEnd[v];
    std::vector<std::uint32_t> bucketStart(bucketEnd.begin(), bucketEnd.end() - 1);
    std::vector<std::uint32_t> order(count);
    ParallelFor(count, 1 << 12, [&](std::size_t k) {
        const auto slot = std::atomic_ref<std::uint32_t>(bucketStart[static_cast<std::size_t>(rotated[k][0])])
                              .fetch_add(1, std::memory_order_relaxed);
        order[slot] = static_cast<std::uint32_t>(k);
    });
    std::vector<std::uint32_t>().swap(bucketStart);
    ParallelFor(pointCount, 1 << 12, [&](std::size_t v) {
        std::sort(order.begin() + bucketEnd[v], order.begin() + bucketEnd[v + 1],
                  [&](std::uint32_t a, std::uint32_t b) { return rotated[a] < rotated[b]; });
    });

    DelaunayMesh mesh;
    mesh.vertexCount = dt.number_of_vertices();
    mesh.tetrahedra.resize(count);
    ParallelFor(count, 1 << 12, [&](std::size_t p) { mesh.tetrahedra[p] = rotated[order[p]]; });
    if (!withNeighbours) return mesh;
    for (auto c = dt.all_cells_begin(); c != dt.all_cells_end(); ++c)
        if (dt.is_infinite(c)) c->info() = kHull;
    ParallelFor(count, 1 << 12, [&](std::size_t p) { cells[order[p]]->info() = static_cast<std::int32_t>(p); });
    mesh.neighbours.resize(count);
    ParallelFor(count, 1 << 12, [&](std::size_t p) {
        const std::size_t k = order[p];
        const int* rotation = kEven[permutation[k]];
        for (std::size_t i = 0; i < 4; ++i) mesh.neighbours[p][i] = cells[k]->neighbor(rotation[i])->info();
    });
    return mesh;
}

DelaunayMesh TriangulateSequentially(std::span<const ModelPoint> points, std::span<const std::int32_t> positions,
                                     bool withNeighbours) {
    std::vector<std::pair<Point, std::int32_t>> input;
    input.reserve(positions.size());
    for (std::int32_t i : positions) {
        const ModelPoint& p = points[static_cast<std::size_t>(i)];
        input.emplace_back(Point(p.x, p.y, p.z), i);
    }
    SequentialDelaunay dt;
    dt.insert(input.begin(), input.end());  // sorts spatially first
    std::vector<std::pair<Point, std::int32_t>>().swap(input);
    if (dt.dimension() < 3) return {};
    return MeshOf(dt, points.size(), withNeighbours);
}

// CGAL's own parallel insertion sends every thread at once into the spatially
// sorted order, each at its own place in it, and spins on locked cells. Where
// conflict zones are wide (nearly flat point sets) or the machine is busy, the
// threads then keep each other out for a very long time. Here the rounds of the
// order (each a quarter of what follows) go one after the other, the small
// first ones sequentially, and a thread that finds its zone locked steps back
// a little longer each time.
DelaunayMesh TriangulateInParallel(std::span<const ModelPoint> points, std::span<const std::int32_t> positions,
                                   bool withNeighbours, LockGrid& lock) {
    std::vector<Point> input;
    input.reserve(positions.size());
    for (std::int32_t i : positions) {
        const ModelPoint& p = points[static_cast<std::size_t>(i)];
        input.emplace_back(p.x, p.y, p.z);
    }
    std::vector<std::size_t> order(input.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    using PointMap = CGAL::Pointer_property_map<Point>::type;
    CGAL::spatial_sort<CGAL::Parallel_tag>(order.begin(), order.end(),
                                           CGAL::Spatial_sort_traits_adapter_3<Kernel, PointMap>(CGAL::make_property_map(input)));

    ParallelDelaunay dt(Kernel(), &lock);
    using Vertex = ParallelDelaunay::Vertex_handle;
    auto insertAt = [&](std::size_t k, Vertex hint, bool* locked) {
        const Vertex v = dt.insert(input[order[k]], hint, locked);
        if (v != Vertex() && (!locked || *locked)) v->info() = positions[order[k]];
        return v;
    };
    constexpr std::size_t kSequential = 4096;
    std::size_t next = 0;
    Vertex hint;
    for (; next < order.size() && (next < kSequential || dt.dimension() < 3); ++next) hint = insertAt(next, hint, nullptr);

    std::vector<std::size_t> rounds{order.size()};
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
                                      if (dt.try_lock_vertex(near) && dt.try_lock_point(input[order[k]])) {
                                          bool locked = false;
                                          const Vertex v = insertAt(k, near, &locked);
                                          dt.unlock_all_elements();
                                          if (locked) {
                                              near = v;
                                              break;
                                          }
                                      } else {
                                          dt.unlock_all_elements();
                                      }
                                      if (attempt < 8)
                                          std::this_thread::yield();
                                      else
                                          std::this_thread::sleep_for(std::chrono::microseconds(attempt < 64 ? 5 : 50));
                                  }
                              }
                          });
    }
    std::vector<Point>().swap(input);
    std::vector<std::size_t>().swap(order);
    if (dt.dimension() < 3) return {};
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
    const std::vector<std::int32_t> positions = FirstOfEachPosition(points);
    const bool checks = options.checkDelaunay || options.checkStructure;
    DelaunayMesh mesh = ComputeDelaunayMesh(points, positions, options.lockGridCells, checks);
    if (mesh.tetrahedra.empty())
        return Fail(ResultCode::NotThreeDimensional,
                    std::to_string(positions.size()) + " punti distinti, meno di quattro o tutti su un piano");
    if (options.checkStructure) {
        if (auto fault = FindStructureFault(points, mesh.tetrahedra, mesh.neighbours, positions.size()))
            return Fail(ResultCode::InvalidStructure, *fault);
    }
    if (options.checkDelaunay) {
        if (auto fault = FindDelaunayFault(points, mesh.tetrahedra, mesh.neighbours))
            return Fail(ResultCode::NotDelaunay, *fault);
    }
    TetrahedralizeResult result;
    result.code = ResultCode::Success;
    result.tetrahedra = std::move(mesh.tetrahedra);
    return result;
}

}  // namespace

bool IsThreadStartFailure(const std::exception& error) { return std::strstr(error.what(), "pthread_create") != nullptr; }

Tetrahedron CanonicalRotation(const Tetrahedron& t) { return Permuted(t, CanonicalPermutation(t)); }

std::vector<std::int32_t> FirstOfEachPosition(std::span<const ModelPoint> points) {
    struct Entry {
        float x, y, z;
        std::int32_t index;
        bool operator<(const Entry& o) const {
            if (x != o.x) return x < o.x;
            if (y != o.y) return y < o.y;
            if (z != o.z) return z < o.z;
            return index < o.index;
        }
        bool SamePosition(const Entry& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    const std::size_t n = points.size();
    std::vector<Entry> entries(n);
    ParallelFor(n, 1 << 14, [&](std::size_t i) {
        entries[i] = {points[i].x, points[i].y, points[i].z, static_cast<std::int32_t>(i)};
    });
    tbb::parallel_sort(entries.begin(), entries.end());
    std::vector<char> first(n, 0);
    ParallelFor(n, 1 << 14, [&](std::size_t k) {
        first[static_cast<std::size_t>(entries[k].index)] = k == 0 || !entries[k - 1].SamePosition(entries[k]);
    });
    std::vector<std::int32_t> positions;
    positions.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (first[i]) positions.push_back(static_cast<std::int32_t>(i));
    return positions;
}

DelaunayMesh ComputeDelaunayMesh(std::span<const ModelPoint> points, std::span<const std::int32_t> positions,
                                 int lockGridCells, bool withNeighbours) {
    if (positions.size() < 4) return {};
    CGAL::Bbox_3 box;
    for (std::int32_t i : positions) {
        const ModelPoint& p = points[static_cast<std::size_t>(i)];
        box += CGAL::Bbox_3(p.x, p.y, p.z, p.x, p.y, p.z);
    }
    // A box flat along an axis holds coplanar points only (and would give the lock grid no cells).
    if (box.xmin() == box.xmax() || box.ymin() == box.ymax() || box.zmin() == box.zmax()) return {};
    if (tbb::this_task_arena::max_concurrency() == 1) return TriangulateSequentially(points, positions, withNeighbours);
    LockGrid lock(box, lockGridCells >= 1 && lockGridCells <= 100 ? lockGridCells : kDefaultLockGridCells);
    return TriangulateInParallel(points, positions, withNeighbours, lock);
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
