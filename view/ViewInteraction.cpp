#include "view/ViewInteraction.h"

namespace pavio {

void ViewInteraction::Reset() {
    state.angleX = 0.0f;
    state.angleY = 0.0f;
    state.angleZ = 0.0f;
    lightAngleX = kStartLightAngleX;
    lightAngleY = kStartLightAngleY;
    cameraZ = kStartCameraZ;
    rotatingCamera = rotatingLight = panning = dollying = false;
    ctrlDown = false;
}

bool ViewInteraction::Resize(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return false;
    clientWidth = width;
    clientHeight = height;
    return true;
}

void ViewInteraction::OnLButtonDown(std::int32_t x, std::int32_t y) {
    dragStartX = x;
    dragStartY = y;
    if (ctrlDown) {
        dragStartAngleX = lightAngleX;
        dragStartAngleY = lightAngleY;
        rotatingLight = true;
        return;
    }
    dragStartAngleX = state.angleX;
    dragStartAngleY = state.angleY;
    dragStartZ = cameraZ;
    if (panning) {
        panning = false;
        dollying = true;
    } else {
        rotatingCamera = true;
    }
}

void ViewInteraction::OnLButtonUp() { rotatingCamera = rotatingLight = dollying = false; }

void ViewInteraction::OnRButtonDown(std::int32_t x, std::int32_t y) {
    dragStartX = x;
    dragStartY = y;
    dragStartPanX = state.panX;
    dragStartPanY = state.panY;
    dragStartZ = cameraZ;
    if (rotatingCamera) {
        rotatingCamera = false;
        dollying = true;
    } else {
        panning = true;  // also during a light rotation, which goes on
    }
}

void ViewInteraction::OnRButtonUp() { panning = false; }

int ViewInteraction::OnMouseMove(std::int32_t x, std::int32_t y) {
    const double dx = static_cast<double>(x) - dragStartX;
    const double dy = static_cast<double>(y) - dragStartY;
    // Until the first resize there is no size to scale by; mouse input cannot
    // come earlier, but an unknown size must not turn into infinite angles.
    const bool sized = clientWidth > 0 && clientHeight > 0;
    const double width = clientWidth;
    const double height = clientHeight;
    int active = 0;
    if (rotatingCamera) {
        if (sized) {
            state.angleY = static_cast<float>(dragStartAngleY + dx * kRotationDegreesPerClientSpan / width);
            state.angleX = static_cast<float>(dragStartAngleX + dy * kRotationDegreesPerClientSpan / height);
        }
        ++active;
    }
    if (rotatingLight) {
        if (sized) {
            lightAngleY = static_cast<float>(dragStartAngleY + dx * kRotationDegreesPerClientSpan / width);
            // Minus: the light's x rotation is about (-1, 0, 0), so it follows the
            // mouse in the same sense as the camera.
            lightAngleX = static_cast<float>(dragStartAngleX - dy * kRotationDegreesPerClientSpan / height);
        }
        ++active;
    }
    if (panning) {
        const double gain = kPanUnitsPerPixel;
        state.panX = static_cast<float>(dragStartPanX + dx * gain);
        state.panY = static_cast<float>(dragStartPanY - dy * gain);  // mouse up moves the model up
        ++active;
    }
    if (dollying) {
        if (sized) cameraZ = static_cast<float>(dragStartZ + dx / width * kDollyUnitsPerClientWidth);
        ++active;
    }
    return active;
}

}  // namespace pavio
