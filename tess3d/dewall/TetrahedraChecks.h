// Independent checks of a tetrahedralization, run by `dewall -t` and `dewall
// -c` on what it is about to write: given as plain data (points, tetrahedra,
// neighbours), or as the triangulation's own cells before they are renamed and
// sorted. Each returns the first fault it finds, in words, or nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "tess3d/dewall/InsertionOrder.h"
#include "tess3d/dewall/Tetrahedralize.h"
#include "tess3d/dewall/Triangulation.h"
#include "textio/ModelTypes.h"

namespace pavio::dewall {

// -t: every tetrahedron has four distinct indices into `points` and positive
// volume; each neighbour names it back across the same three vertices, with its
// fourth vertex on the other side; the faces without a neighbour form one
// closed surface (every edge in exactly two of them, in opposite directions,
// and Euler's V - E + F = 2); exactly `expectedVertices` distinct points are
// used.
std::optional<std::string> FindStructureFault(std::span<const ModelPoint> points,
                                              std::span<const Tetrahedron> tetrahedra,
                                              std::span<const Neighbours> neighbours, std::size_t expectedVertices);

// -c: no tetrahedron's circumsphere holds the fourth vertex of a neighbour
// strictly inside, and the hull is convex at every edge; together these mean
// every circumsphere is empty. Assumes a structure FindStructureFault accepts.
std::optional<std::string> FindDelaunayFault(std::span<const ModelPoint> points,
                                             std::span<const Tetrahedron> tetrahedra,
                                             std::span<const Neighbours> neighbours);

struct TetrahedralizationFaults {
    std::optional<std::string> structure;  // as FindStructureFault
    std::optional<std::string> delaunay;   // as FindDelaunayFault; not looked for
                                           // once the structure is faulty
    bool any() const { return structure || delaunay; }
};

// Those of the two checks that are asked for, in one pass over the tetrahedra.
TetrahedralizationFaults FindFaults(std::span<const ModelPoint> points, std::span<const Tetrahedron> tetrahedra,
                                    std::span<const Neighbours> neighbours, std::size_t expectedVertices,
                                    bool structure, bool delaunay);

// The same checks on the triangulation's slots: the finite cells are the
// tetrahedra, a face towards an infinite cell has no neighbour, and every one
// of `vertices` must be used. Faults name slots and vertices by their own
// numbers. A pass of its own looks at each cell; `general`, for the tests,
// takes the path of plain data instead, which must find the same.
TetrahedralizationFaults FindFaults(std::span<const Vertex> vertices, std::span<const Cell> slots, bool structure,
                                    bool delaunay, bool general = false);

}  // namespace pavio::dewall
