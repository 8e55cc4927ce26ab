// What the view compiles from the model store: vertices normalised into the
// scene cube (-1..1 along the largest extent) and one normal per face.
#pragma once

#include <cstddef>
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
};

// Normalises the triangles [first, last) of the store, whose indices refer to
// ActivePoints(), appending one face each to out. A triangle with an index
// outside the active list is left out (the importers never produce one);
// returns how many were left out.
std::size_t NormaliseTriangles(const ModelStore& store, std::size_t first, std::size_t last,
                               std::vector<SceneFace>& out);

// Normalises the loaded points [first, last) (never the filtered copy).
void NormalisePoints(const ModelStore& store, std::size_t first, std::size_t last, std::vector<Vec3f>& out);

}  // namespace pavio
