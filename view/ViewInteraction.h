// How the mouse and the CTRL key move the camera and the light: the drag
// state machine with its gains and start values. Plain C++ fed with events by
// the OpenGL view, so that every transition is testable without a window.
#pragma once

#include <cstdint>

#include "view/ViewState.h"

namespace pavio {

// Rotation: 180 degrees per client width (horizontal) or height (vertical).
inline constexpr double kRotationDegreesPerClientSpan = 180.0;
// Pan: the 32-bit float nearest 1/6800 scene units per pixel, whatever the
// window size or camera distance.
inline constexpr float kPanUnitsPerPixel = 0.00014705882f;
// Dolly: 10 scene units per client width of horizontal motion.
inline constexpr double kDollyUnitsPerClientWidth = 10.0;

inline constexpr float kStartCameraZ = -5.0f;
inline constexpr float kStartLightAngleX = 0.0f;
inline constexpr float kStartLightAngleY = 180.0f;

class ViewInteraction {
public:
    explicit ViewInteraction(ViewState& state) : state(state) {}

    // The initial update: angles, dolly, light angles, drag flags and CTRL back
    // to their start values. The pan is kept.
    void Reset();

    // Stores the client size that scales mouse motion; a zero or negative size
    // (a minimised window) is ignored and false returned.
    bool Resize(std::int32_t width, std::int32_t height);

    void OnKeyDown(bool isCtrl) {
        if (isCtrl) ctrlDown = true;
    }
    void OnKeyUp(bool isCtrl) {
        if (isCtrl) ctrlDown = false;
    }
    // A CTRL release while the view lacks the keyboard focus never reaches it;
    // forget the key when the focus goes rather than keep it held for ever.
    void OnFocusLost() { ctrlDown = false; }

    void OnLButtonDown(std::int32_t x, std::int32_t y);
    void OnLButtonUp();
    void OnRButtonDown(std::int32_t x, std::int32_t y);
    void OnRButtonUp();
    // Applies every active drag; returns how many were active (one repaint
    // request each, zero when idle).
    int OnMouseMove(std::int32_t x, std::int32_t y);

    bool idle() const { return !rotatingCamera && !rotatingLight && !panning && !dollying; }

    ViewState& state;
    float lightAngleX = kStartLightAngleX;
    float lightAngleY = kStartLightAngleY;
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
    float dragStartAngleX = 0.0f;
    float dragStartAngleY = 0.0f;
    std::int32_t dragStartX = 0;
    std::int32_t dragStartY = 0;
    float dragStartPanX = 0.0f;
    float dragStartPanY = 0.0f;
    bool rotatingCamera = false;
    bool rotatingLight = false;
    bool panning = false;
    bool dollying = false;
    float cameraZ = kStartCameraZ;
    float dragStartZ = 0.0f;
    bool ctrlDown = false;
};

}  // namespace pavio
