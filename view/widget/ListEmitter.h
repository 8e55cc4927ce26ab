// Immediate-mode emission of normalised points and faces, inside a display
// list being compiled. Two shapes with the same pixels: one begin/end pair per
// primitive, or one pair around a whole batch (fewer calls into the driver).
#pragma once

#include <vector>

#include "view/SceneGeometry.h"

namespace pavio {

void EmitPointsSeparately(const std::vector<Vec3f>& points);
void EmitPointsTogether(const std::vector<Vec3f>& points);
void EmitFacesSeparately(const std::vector<SceneFace>& faces);
void EmitFacesTogether(const std::vector<SceneFace>& faces);

}  // namespace pavio
