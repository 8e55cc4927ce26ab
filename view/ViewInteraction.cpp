#include "view/ViewInteraction.h"

namespace pavio {

void ViewInteraction::Reset() {
    m_state.angleX = 0.0f;
    m_state.angleY = 0.0f;
    m_state.angleZ = 0.0f;
    m_lightAngleX = kStartLightAngleX;
    m_lightAngleY = kStartLightAngleY;
    m_cameraZ = kStartCameraZ;
    m_rotatingCamera = m_rotatingLight = m_panning = m_dollying = false;
    m_ctrlDown = false;
}

bool ViewInteraction::Resize(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return false;
    m_clientWidth = width;
    m_clientHeight = height;
    return true;
}

void ViewInteraction::OnLButtonDown(std::int32_t x, std::int32_t y) {
    m_dragStartX = x;
    m_dragStartY = y;
    if (m_ctrlDown) {
        m_dragStartAngleX = m_lightAngleX;
        m_dragStartAngleY = m_lightAngleY;
        m_rotatingLight = true;
        return;
    }
    m_dragStartAngleX = m_state.angleX;
    m_dragStartAngleY = m_state.angleY;
    m_dragStartZ = m_cameraZ;
    if (m_panning) {
        m_panning = false;
        m_dollying = true;
    } else {
        m_rotatingCamera = true;
    }
}

void ViewInteraction::OnLButtonUp() { m_rotatingCamera = m_rotatingLight = m_dollying = false; }

void ViewInteraction::OnRButtonDown(std::int32_t x, std::int32_t y) {
    m_dragStartX = x;
    m_dragStartY = y;
    m_dragStartPanX = m_state.panX;
    m_dragStartPanY = m_state.panY;
    m_dragStartZ = m_cameraZ;
    if (m_rotatingCamera) {
        m_rotatingCamera = false;
        m_dollying = true;
    } else {
        m_panning = true;  // also during a light rotation, which goes on
    }
}

void ViewInteraction::OnRButtonUp() { m_panning = false; }

int ViewInteraction::OnMouseMove(std::int32_t x, std::int32_t y) {
    const double dx = static_cast<double>(x) - m_dragStartX;
    const double dy = static_cast<double>(y) - m_dragStartY;
    // Until the first resize there is no size to scale by; mouse input cannot
    // come earlier, but an unknown size must not turn into infinite angles.
    const bool sized = m_clientWidth > 0 && m_clientHeight > 0;
    const double width = m_clientWidth;
    const double height = m_clientHeight;
    int active = 0;
    if (m_rotatingCamera) {
        if (sized) {
            m_state.angleY = static_cast<float>(m_dragStartAngleY + dx * kRotationDegreesPerClientSpan / width);
            m_state.angleX = static_cast<float>(m_dragStartAngleX + dy * kRotationDegreesPerClientSpan / height);
        }
        ++active;
    }
    if (m_rotatingLight) {
        if (sized) {
            m_lightAngleY = static_cast<float>(m_dragStartAngleY + dx * kRotationDegreesPerClientSpan / width);
            // Minus: the light's x rotation is about (-1, 0, 0), so it follows the
            // mouse in the same sense as the camera.
            m_lightAngleX = static_cast<float>(m_dragStartAngleX - dy * kRotationDegreesPerClientSpan / height);
        }
        ++active;
    }
    if (m_panning) {
        const double gain = kPanUnitsPerPixel;
        m_state.panX = static_cast<float>(m_dragStartPanX + dx * gain);
        m_state.panY = static_cast<float>(m_dragStartPanY - dy * gain);  // mouse up moves the model up
        ++active;
    }
    if (m_dollying) {
        if (sized) m_cameraZ = static_cast<float>(m_dragStartZ + dx / width * kDollyUnitsPerClientWidth);
        ++active;
    }
    return active;
}

}  // namespace pavio
