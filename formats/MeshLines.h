// The body lines the text mesh formats share: a point as "x y z", its
// coordinates with the shift added back, and a triangle as its three point
// numbers, each line after a lead of its format's own ("v " in OBJ, "3 " for
// a face of PLY and OFF).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "model/ModelStore.h"
#include "parallel/Progress.h"
#include "textio/AtomicTextWriter.h"

namespace pavio {

// One line per point; `progress` (nullable) is told position i once point i went to the writer.
void WritePointLines(textio::AtomicTextWriter& out, std::span<const ModelPoint> points, const Shift& shift,
                     std::string_view lead, parallel::Progress* progress);

// One line per triangle, its point numbers counted from `firstNumber`.
void WriteTriangleLines(textio::AtomicTextWriter& out, std::span<const ModelTriangle> triangles, std::string_view lead,
                        std::int64_t firstNumber, parallel::Progress* progress);

}  // namespace pavio
