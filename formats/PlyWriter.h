// PLY writing: the points as the vertex element (float x, y, z; double when
// a global shift is added back, which a float would lose again), the
// triangles as the face element (uchar 3, int indices), in ASCII or binary
// little-endian. A free function over plain data; the document's handler
// glues it to the store and the port.
#pragma once

#include <span>

#include "formats/MeshProgress.h"
#include "model/ModelStore.h"
#include "textio/AtomicTextWriter.h"

namespace pavio {

// Writes the whole file, `shift` added to the points. `progress.points` and
// `progress.triangles` get the counts as ranges, then position i after point
// or triangle i.
void WritePly(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
              std::span<const ModelTriangle> triangles, bool binary, MeshProgress progress, const Shift& shift = {});

}  // namespace pavio
