// The point, triangle and tetrahedron records every file format, the model
// store and the tetrahedralizer share: plain data, so that programs without the
// document link them.
#pragma once

#include <array>
#include <cstdint>

namespace pavio {

struct ModelPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct ModelTriangle {
    std::int32_t vertexA = 0;
    std::int32_t vertexB = 0;
    std::int32_t vertexC = 0;
};

inline bool operator==(const ModelPoint& a, const ModelPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator==(const ModelTriangle& a, const ModelTriangle& b) {
    return a.vertexA == b.vertexA && a.vertexB == b.vertexB && a.vertexC == b.vertexC;
}

// Four 0-based point indices, as the tetrahedralizer writes them.
using Tetrahedron = std::array<std::int32_t, 4>;

using Vec3f = std::array<float, 3>;

}  // namespace pavio
