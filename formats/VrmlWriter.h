// VRML 2.0 export: a fixed scene (viewpoint, directional light, one shape in
// a transform) whose indexed face set carries the given points, one colour
// per point and the triangles. A free function over plain data; the
// document's handler opens the file and the waiting dialog.
#pragma once

#include <span>

#include "formats/MeshProgress.h"
#include "model/ModelStore.h"
#include "textio/AtomicTextWriter.h"

namespace pavio {

// Writes the whole file, `shift` added to the points. `filtered` says the
// points are the near-point filter's copy (white) rather than the imported
// ones (light grey).
// `progress.points` gets the point count as range and position i after point
// i; `progress.triangles` position i after the i-th coordIndex line (its
// range is the caller's to set).
void WriteVrml(textio::AtomicTextWriter& out, std::span<const ModelPoint> points, bool filtered,
               std::span<const ModelTriangle> triangles, MeshProgress progress, const Shift& shift = {});

}  // namespace pavio
