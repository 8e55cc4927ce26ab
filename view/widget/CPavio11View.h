// The OpenGL view of the document: compiles the model store into display
// list 1 whenever the model changed, and draws it under the camera with the
// optional light and axis. Camera and light follow the mouse through the
// plain ViewInteraction state machine.
#pragma once

#include <QMetaObject>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <string>

#include "model/ModelStore.h"
#include "view/ViewInteraction.h"
#include "view/ViewState.h"

namespace pavio {

class CPavio11View : public QOpenGLWidget {
    Q_OBJECT
public:
    CPavio11View(ModelStore& store, ViewState& state, QWidget* parent = nullptr);
    ~CPavio11View() override;

    // After start-up, New and Open: drawing mode, camera and light back to
    // their start values (the pan and the axis switch stay); the next paint
    // compiles whatever the store holds.
    void OnInitialUpdate();

    void OnViewPoints();
    void OnViewPolygons();
    void OnViewPolygonsFilled();
    void OnViewAxis();

    DrawMode drawMode() const { return m_drawMode; }
    const std::string& errorText() const { return m_errorText; }

    // Camera, light and drag state, for the main frame's status and the tests.
    const ViewInteraction& interaction() const { return m_interaction; }
    ViewInteraction& interaction() { return m_interaction; }

    // Viewport and projection for a client size in pixels; a zero or negative
    // width or height keeps the previous ones. Needs the context current.
    void OnSize(int cx, int cy);

    // The surface every view asks for: compatibility profile, OpenGL 2.1 at
    // most, double-buffered RGBA with 24 colour and 16 depth bits at least.
    static QSurfaceFormat SelectPixelFormat();
    // The error code (2: too few colour or depth bits, 3: a core profile) of
    // a format the platform gave instead, or 0 when it will do.
    static int PixelFormatError(const QSurfaceFormat& got);

    // Compiles list 1 from the store and resets the drawing mode from
    // pointsOnly. Makes the context current itself when it is not.
    void BuildDisplayList();
    // Draws one frame (camera, light, polygon mode, list 1, axis) into the
    // current framebuffer without clearing it.
    void RenderScene();

    // Paints seen so far and list compilations so far, for the tests.
    int paintCount() const { return m_paintCount; }
    int buildCount() const { return m_buildCount; }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void paintEvent(QPaintEvent* event) override;

    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    enum ErrorCode {
        kNoError = 0,
        kNoSurface = 1,
        kNoPixelFormat = 2,
        kPixelFormatRefused = 3,
        kContextCreation = 4,
        kMakeCurrent = 5,
        kContextRelease = 6,
        kFrameFailed = 7,
    };

    void CreateGlContext();
    void ReleaseGlResources();
    bool MakeContextCurrent();
    void CompileList();
    void RecordError(int code);

    ModelStore& m_store;
    ViewState& m_state;
    ViewInteraction m_interaction;
    DrawMode m_drawMode = DrawMode::Polygons;
    std::string m_errorText = "No Error";
    bool m_contextUsable = false;
    bool m_listCompiled = false;
    QMetaObject::Connection m_contextGone;
    int m_paintCount = 0;
    int m_buildCount = 0;
};

}  // namespace pavio
