// Immediate-mode emission of normalised points and faces, inside a display
// list being compiled. Two shapes with the same pixels: one begin/end pair per
// primitive, or one pair around a whole batch (fewer calls into the driver).
#pragma once

#include <span>

#include "view/SceneGeometry.h"

namespace pavio {

void EmitPointsSeparately(std::span<const Vec3f> points);
void EmitPointsTogether(std::span<const Vec3f> points);
void EmitFacesSeparately(std::span<const SceneFace> faces);
void EmitFacesTogether(std::span<const SceneFace> faces);

}  // namespace pavio
