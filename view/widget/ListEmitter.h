// Immediate-mode emission of normalised points and faces, inside a display
// list being compiled: the drawing the view's vertex buffers must match pixel
// for pixel, kept for the tests and the benchmark. Faces in two shapes with
// the same pixels: one begin/end pair per face, or one pair around a whole
// batch, with the edge flags.
#pragma once

#include <span>

#include "view/SceneGeometry.h"

namespace pavio {

void EmitPointsTogether(std::span<const Vec3f> points);
void EmitFacesSeparately(std::span<const SceneFace> faces);
void EmitFacesTogether(std::span<const SceneFace> faces);

}  // namespace pavio
