// The Delaunay tetrahedralization behind `dewall`: the triangulation of a point
// list, its optional checks, and the tetrahedra in a canonical order.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "textio/ModelTypes.h"

namespace pavio::dewall {

// The codes `dewall` writes into the handshake file. Pavio shows a message for
// each one that is not positive.
enum class ResultCode : int {
    Success = 1,
    Failed = 0,          // anything else (disk full, an internal error); the reason goes
                         // to stderr
    NotDelaunay = -101,  // -c found a tetrahedron whose circumsphere holds another point
    OutOfMemory = -102,
    NotThreeDimensional = -105,  // fewer than four distinct points, or all of them coplanar
    InvalidStructure = -106,     // -t found neighbours that disagree or a hull that is not closed
    DatasetUnreadable = -107,    // the dataset cannot be opened, or is not a point file
};

// pavio::Tetrahedron: four 0-based dataset positions, positively oriented
// here (the fourth point lies on the positive side of the first three, as
// CGAL orients its cells).
using pavio::Tetrahedron;
// The tetrahedra opposite each of a tetrahedron's vertices, or kHull.
using Neighbours = std::array<std::int32_t, 4>;
inline constexpr std::int32_t kHull = -1;

struct TetrahedralizeOptions {
    int lockGridCells = 0;        // -u: taken for the older program's grid; changes nothing
    bool checkDelaunay = false;   // -c
    bool checkStructure = false;  // -t
    int threads = 0;              // 0: every core
};

struct TetrahedralizeResult {
    ResultCode code = ResultCode::Failed;
    std::vector<Tetrahedron> tetrahedra;  // finite ones, in canonical order; empty unless Success
    std::string reason;                   // why, unless Success
};

// The Delaunay tetrahedralization of `points` (finite coordinates). Of points
// at the same position only the first takes part; every index refers to
// `points`. The result is the same whatever the number of threads. Never
// throws: running out of memory is ResultCode::OutOfMemory.
TetrahedralizeResult Tetrahedralize(std::span<const ModelPoint> points, const TetrahedralizeOptions& options);

// About the memory Tetrahedralize needs at its peak for `points` points
// spread as random points or terrain are, beside the points themselves.
std::size_t PeakMemoryEstimate(std::size_t points, const TetrahedralizeOptions& options);

// True for the thread library's report that it could not start a thread,
// which as a rule means no memory was left for the thread's stack.
bool IsThreadStartFailure(const std::exception& error);

// The rotation of `t` that keeps its orientation and puts its smallest index
// first and its second smallest second. The canonical order of a
// tetrahedralization is that of its rotated tetrahedra, compared
// lexicographically.
Tetrahedron CanonicalRotation(const Tetrahedron& t);

// The Delaunay tetrahedralization of `points` as plain data: the tetrahedra
// rotated and in canonical order, each vertex the first position of its point,
// with each tetrahedron's neighbours when asked for. No tetrahedra when the
// points do not span 3D. Uses the current task arena's threads. May throw
// std::bad_alloc.
struct DelaunayMesh {
    std::vector<Tetrahedron> tetrahedra;
    std::vector<Neighbours> neighbours;  // empty unless asked for
    std::size_t vertexCount = 0;         // distinct points
};
DelaunayMesh ComputeDelaunayMesh(std::span<const ModelPoint> points, bool withNeighbours);

}  // namespace pavio::dewall
