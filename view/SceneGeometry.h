// What the view compiles from the model store: vertices normalised into the
// scene cube (-1..1 along the largest extent) and one normal per face.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/ModelStore.h"

namespace pavio {

// The model colour, set once at the start of the display list.
inline constexpr float kModelColour[3] = {0.905f, 0.752f, 0.6f};

// scene = (model - centre) * scale on each axis, in 32-bit floats.
inline Vec3f NormalisePoint(const ModelPoint& p, const Vec3f& centre, float scale) {
    return {(p.x - centre[0]) * scale, (p.y - centre[1]) * scale, (p.z - centre[2]) * scale};
}

// Unit normal of the face a, b, c by the right-hand rule. A face of zero area
// gets the zero vector instead of a division by zero; it is still drawn.
Vec3f TriangleNormal(const Vec3f& a, const Vec3f& b, const Vec3f& c);

struct SceneFace {
    Vec3f normal;
    Vec3f a, b, c;
    // Bit k set: the edge from vertex k to the next one (a-b, b-c, c-a) is drawn
    // by this face, the first to have it; outline mode skips the others.
    std::uint8_t edges = 7;
};

// For each triangle, which of its edges (bits as in SceneFace::edges) no earlier
// edge shares, by point index (earlier triangles, or earlier in a degenerate one). Indices outside 0 … vertexCount − 1 keep
// every edge. An outline then draws each edge once, from the same face as
// before, in the same place and colour.
std::vector<std::uint8_t> FirstEdges(std::span<const ModelTriangle> triangles, std::size_t vertexCount);

// Normalises the triangles [first, last) of the store, whose indices refer to
// ActivePoints(), appending one face each to out. A triangle with an index
// outside the active list is left out (the importers never produce one);
// returns how many were left out.
std::size_t NormaliseTriangles(const ModelStore& store, std::size_t first, std::size_t last,
                               std::vector<SceneFace>& out, std::span<const std::uint8_t> edges = {});

// Normalises the loaded points [first, last) (never the filtered copy).
void NormalisePoints(const ModelStore& store, std::size_t first, std::size_t last, std::vector<Vec3f>& out);

}  // namespace pavio
