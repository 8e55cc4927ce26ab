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
    explicit ViewInteraction(ViewState& state) : m_state(state) {}

    // The initial update: angles, dolly, light angles, drag flags and CTRL back
    // to their start values. The pan is kept.
    void Reset();

    // Stores the client size that scales mouse motion; a zero or negative size
    // (a minimised window) is ignored and false returned.
    bool Resize(std::int32_t width, std::int32_t height);

    void OnKeyDown(bool isCtrl) {
        if (isCtrl) m_ctrlDown = true;
    }
    void OnKeyUp(bool isCtrl) {
        if (isCtrl) m_ctrlDown = false;
    }
    // A CTRL release while the view lacks the keyboard focus never reaches it;
    // forget the key when the focus goes rather than keep it held for ever.
    void OnFocusLost() { m_ctrlDown = false; }

    void OnLButtonDown(std::int32_t x, std::int32_t y);
    void OnLButtonUp();
    void OnRButtonDown(std::int32_t x, std::int32_t y);
    void OnRButtonUp();
    // Applies every active drag; returns how many were active (one repaint
    // request each, zero when idle).
    int OnMouseMove(std::int32_t x, std::int32_t y);

    bool idle() const { return !m_rotatingCamera && !m_rotatingLight && !m_panning && !m_dollying; }

    ViewState& m_state;
    float m_lightAngleX = kStartLightAngleX;
    float m_lightAngleY = kStartLightAngleY;
    std::int32_t m_clientWidth = 0;
    std::int32_t m_clientHeight = 0;
    float m_dragStartAngleX = 0.0f;
    float m_dragStartAngleY = 0.0f;
    std::int32_t m_dragStartX = 0;
    std::int32_t m_dragStartY = 0;
    float m_dragStartPanX = 0.0f;
    float m_dragStartPanY = 0.0f;
    bool m_rotatingCamera = false;
    bool m_rotatingLight = false;
    bool m_panning = false;
    bool m_dollying = false;
    float m_cameraZ = kStartCameraZ;
    float m_dragStartZ = 0.0f;
    bool m_ctrlDown = false;
};

}  // namespace pavio
