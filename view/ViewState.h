// The camera record shared by the view and the main frame's standard views,
// and the view's drawing modes.
#pragma once

#include <cstdint>

namespace pavio {

struct ViewState {
    bool showAxis = false;
    float angleX = 0.0f;
    float angleY = 0.0f;
    float angleZ = 0.0f;
    float panX = 0.0f;
    float panY = 0.0f;
};

enum class DrawMode : std::int16_t {
    Polygons = 1,  // GL_LINE
    Filled = 2,    // GL_FILL
    Points = 3,    // GL_POINT
};

}  // namespace pavio
