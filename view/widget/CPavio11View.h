// The OpenGL view of the document: the model store in vertex buffers, drawn
// under the camera with the optional light and axis; camera and light follow
// the mouse, and a drag draws a large model by its stand-in.
#pragma once

#include <QMetaObject>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ModelStore.h"
#include "view/SceneBuild.h"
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
    // puts whatever the store holds into the buffers.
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
    // Whether this display can give the view an OpenGL context of that format at all; where it cannot
    // (no OpenGL on the platform, e.g. Qt's offscreen one), showing the view would bring the program down.
    static bool OpenGLAvailable();
    // The error code (2: too few colour or depth bits, 3: a core profile) of
    // a format the platform gave instead, or 0 when it will do.
    static int PixelFormatError(const QSurfaceFormat& got);

    // Models up to these sizes are drawn whole even while dragging, and are
    // put into their buffers within the paint that finds them changed.
    static constexpr std::size_t kWholeFaces = 60000;
    static constexpr std::size_t kWholePoints = 150000;

    // Puts the whole model (and the stand-in of a large one) into the buffers
    // at once and resets the drawing mode from pointsOnly. Makes the context
    // current itself when it is not. A paint that finds the model changed does
    // the same for a small model; a large one's build it starts, to go on a
    // step at a time between events.
    void BuildDisplayList();
    // Draws one frame (camera, light, polygon mode, the model, axis) into the
    // current framebuffer without clearing it: the model as a paint now would.
    void RenderScene();
    // The same frame with the model drawn by `drawModel` (the tests and the
    // benchmark compare drawings with it).
    void RenderScene(const std::function<void()>& drawModel);

    enum class ModelDrawing { Whole, StandIn };
    // Draws the whole model or its stand-in with the current state, if it is
    // in the buffers; the context must be current.
    void DrawModel(ModelDrawing which);

    // Whether the whole model, or the stand-in, is in the buffers; whether a
    // build is still under way between events.
    bool wholeModelReady() const { return m_whole.complete; }
    bool standInReady() const { return m_standIn.complete; }
    bool building() const { return m_build != nullptr; }
    // Bytes the view's buffers hold: the whole model's, and the stand-in's.
    std::size_t wholeModelBytes() const { return m_whole.bytes; }
    std::size_t standInBytes() const { return m_standIn.bytes; }
    // Cells per axis of the stand-in's grid and its faces (0 without a stand-in).
    int standInCells() const { return m_standInCells; }
    std::size_t standInFaceCount() const { return std::size_t(m_standIn.faceIndices / 3); }

    // Paints seen so far, whole-model builds finished so far, and paints that
    // drew the stand-in, for the tests.
    int paintCount() const { return m_paintCount; }
    int buildCount() const { return m_buildCount; }
    int standInPaintCount() const { return m_standInPaints; }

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
        NoError = 0,
        NoSurface = 1,
        NoPixelFormat = 2,
        PixelFormatRefused = 3,
        ContextCreation = 4,
        MakeCurrent = 5,
        ContextRelease = 6,
        FrameFailed = 7,
    };

    // One vertex buffer of the whole model: vertices, then (faces) their edge flags.
    struct GlChunk {
        unsigned buffer = 0;
        int vertices = 0;
        bool faces = false;
        bool normals = false;
    };
    struct GlDrawing {
        std::vector<GlChunk> chunks;
        bool complete = false;
        std::optional<Vec3f> lastNormal;
        std::size_t bytes = 0;
    };
    // The stand-in: its vertices, and its faces, edges and loose points by index.
    struct GlStandIn {
        unsigned vertexBuffer = 0;
        unsigned indexBuffer = 0;
        int vertices = 0;
        int faceIndices = 0;
        int edgeIndices = 0;
        int looseIndices = 0;
        bool normals = false;
        bool complete = false;
        std::size_t bytes = 0;
    };
    enum class Drawn { Nothing, Whole, StandIn };

    void CreateGlContext();
    void ReleaseGlResources();
    bool MakeContextCurrent();
    bool LargeModel() const;
    // Starts putting the store's model into the buffers; a small model is
    // done before it returns. False when the context cannot be made current.
    bool StartBuild(bool resetDrawMode);
    // One step of the build under way, with its uploads; true once it is over.
    bool BuildStep();
    void ContinueBuild();
    void AbandonBuild();
    void Upload(std::vector<SceneChunk> chunks, GlDrawing& into);
    void Upload(const StandInArrays& arrays, GlStandIn& into);
    void Delete(GlDrawing& drawing);
    void Delete(GlStandIn& standIn);
    void Draw(const GlDrawing& drawing);
    void Draw(const GlStandIn& standIn);
    Drawn DrawingForThisFrame() const;
    void RecordError(int code);

    ModelStore& m_store;
    ViewState& m_state;
    ViewInteraction m_interaction;
    DrawMode m_drawMode = DrawMode::Polygons;
    std::string m_errorText = "No Error";
    bool m_contextUsable = false;
    QMetaObject::Connection m_contextGone;

    GlDrawing m_whole;
    GlStandIn m_standIn;
    unsigned m_indexBuffer = 0;  // 0, 1, 2, …: faces are drawn by index, which llvmpipe lights faster
    int m_indexCount = 0;
    std::unique_ptr<SceneBuild> m_build;
    QTimer m_buildTimer;
    bool m_buildFailed = false;  // out of memory: not tried again until the model changes
    int m_standInCells = 0;
    bool m_dragMoved = false;  // the drag under way has moved the camera or the light
    bool m_lastFrameStandIn = false;

    int m_paintCount = 0;
    int m_buildCount = 0;
    int m_standInPaints = 0;
};

}  // namespace pavio
