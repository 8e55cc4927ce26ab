// What the readers of the exchange formats (PLY, OBJ, STL, XYZ, LAS, OFF, PCD)
// give and the pieces they share: finite coordinates, fanned polygons, the
// bounds in file order, STL's corners welded into shared points, the progress
// of the points and the triangles.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/MeshProgress.h"
#include "model/ModelStore.h"
#include "textio/LineChunks.h"

namespace pavio {

struct ExchangeMesh {
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;  // empty for a file of points only
    BoundsTracker bounds;                  // as if fed with every point in file order
    std::uint64_t skippedPoints = 0;       // points of the file left out, not refused (a PCD's NaN points)
};

// The rounds a text of `bytes` is read in: the range of a reader without counts.
inline std::int64_t RoundsOf(std::size_t bytes, std::size_t roundBytes = textio::kRoundBytes) {
    return static_cast<std::int64_t>((bytes + roundBytes - 1) / roundBytes);
}

// A coordinate must be a finite 32-bit float: NaN, infinities and values
// beyond a float's range are refused.
bool IsFiniteCoordinate(double value);
// "la coordinata x di un punto" for axis 0, 1, 2.
std::string_view CoordinateName(int axis);

// The three coordinates that open the tokens at `p` on the line ending at
// `lineEnd`, stored less `shift`; `p` is left past them. A fault names the
// token (offsets are from `base`, the start of the whole text).
std::optional<textio::LineFault> ReadCoordinates(const char*& p, const char* lineEnd, const char* base,
                                                 ModelPoint& point, const Shift& shift);

// Appends the triangles of the polygon (v0, v1, ... vn-1) as a fan around v0.
inline void AppendFan(std::vector<ModelTriangle>& triangles, const std::int32_t* vertices, std::size_t n) {
    for (std::size_t k = 1; k + 1 < n; ++k) triangles.push_back({vertices[0], vertices[k], vertices[k + 1]});
}

// STL's triangles, three corners each, as points and triangles: corners with
// equal coordinates (0 and -0 alike) become one point, numbered in the order
// they first appear, which keeps the coordinates of that first corner.
void WeldCorners(std::span<const ModelPoint> corners, ExchangeMesh& mesh);

// The largest number of points or triangles the store holds.
inline constexpr std::uint64_t kMaxItems = 0x7fffffff;
// Refuses more items than the store's 32-bit counts hold.
void CheckItemCount(const std::string& fileName, std::uint64_t count, std::string_view what);

}  // namespace pavio
