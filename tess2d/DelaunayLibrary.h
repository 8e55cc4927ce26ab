// The plain Delaunay triangulation of a vertex list, computed by the Triangle
// library in this process. All of the library's macros, switches and memory
// handling stay behind this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "model/DialogData.h"

namespace pavio::tess2d {

// The library ran out of memory (or stopped on an internal error); nothing it
// allocated is left behind.
class DelaunayError : public std::runtime_error {
public:
    enum class Kind { OutOfMemory, Internal };
    DelaunayError(Kind kind, const char* what) : std::runtime_error(what), kind(kind) {}
    Kind kind;
};

struct LibraryFree {
    void operator()(int* p) const;
};
using LibraryArray = std::unique_ptr<int[], LibraryFree>;

struct DelaunayMesh {
    // Three vertex numbers per triangle, counterclockwise. Vertex k (from 1)
    // is input vertex k - 1: a duplicate the library set aside keeps its
    // number and is simply used by no triangle.
    LibraryArray corners;
    std::size_t triangleCount = 0;
    // One per input vertex: 1 on the boundary of the triangulation (the
    // convex hull), else 0, as the library marks its output vertices.
    std::vector<std::uint8_t> hullMarkers;
};

// `xy` holds x0, y0, x1, y1, ...; at least three vertices, at most
// kMaxDelaunayVertices (checked by the caller; the library's own sizes are int).
// The options choose incremental insertion or divide and conquer, and its cuts.
DelaunayMesh Triangulate(std::span<const double> xy, const Tess2DOptions& options);

// The same, freeing `xy` as soon as the library has copied it into its own
// vertices: the coordinates are not held twice while it works. `again()`
// gives the same coordinates once more, for the rare run that needs them
// after (one without triangles). Where there are triangles the markers are
// left empty, for the caller to find with BoundaryMarkers when it suits it.
DelaunayMesh Triangulate(std::vector<double>&& xy, const Tess2DOptions& options,
                         const std::function<std::vector<double>()>& again);

// The vertices on the boundary of the triangulation `corners` (vertex
// numbers from 1, three a triangle, counterclockwise) of `vertexCount`
// vertices: those where the triangles around a vertex do not close a full
// fan, 1 each, else 0.
std::vector<std::uint8_t> BoundaryMarkers(const int* corners, std::size_t triangleCount, std::size_t vertexCount);

// The largest vertex count whose output arrays the library can still size.
inline constexpr std::int64_t kMaxDelaunayVertices = 80'000'000;

// Test seams: make the library's n-th allocation from now fail (n >= 1; 0 = never),
// and count the library's allocations that are still alive.
void FailLibraryAllocation(std::int64_t n);
std::int64_t LiveLibraryAllocations();

}  // namespace pavio::tess2d
