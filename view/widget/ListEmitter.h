// Immediate-mode emission of normalised points and faces into a display list:
// the drawing the view's buffers match pixel for pixel, for the tests and the
// benchmark. Faces one begin/end pair each, or a batch in one, with edge flags.
#pragma once

#include <span>

#include "view/SceneGeometry.h"

namespace pavio {

void EmitPointsTogether(std::span<const Vec3f> points);
void EmitFacesSeparately(std::span<const SceneFace> faces);
void EmitFacesTogether(std::span<const SceneFace> faces);

}  // namespace pavio
