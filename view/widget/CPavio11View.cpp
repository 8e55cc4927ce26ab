#include "view/widget/CPavio11View.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <cmath>
#include <new>
#include <numbers>
#include <numeric>

#include "view/SceneGeometry.h"

namespace pavio {
namespace {

// Faces or points per build step, and per vertex buffer: a step takes a few
// milliseconds, so the other windows' paints never wait long.
constexpr std::size_t kStepItems = std::size_t{1} << 18;
constexpr std::size_t kChunkItems = std::size_t{1} << 16;
// The stand-in's grid cell, in pixels of the window at the start distance,
// and its sizes, which llvmpipe draws at well over 20 frames a second in
// every mode on a 1280 x 1024 window.
constexpr double kStandInCellPixels = 4.0;
constexpr std::size_t kStandInFaces = 45000;
constexpr std::size_t kStandInPoints = 150000;

const char* const kErrorTexts[] = {
    "No Error",
    "Unable to get a DC",
    "ChoosePixelFormat failed",
    "SelectPixelFormat failed",
    "wglCreateContext failed",
    "wglMakeCurrent failed",
    "wglDeleteContext failed",
    "SwapBuffers failed",
};

GLenum PolygonModeOf(DrawMode mode) {
    switch (mode) {
        case DrawMode::Polygons: return GL_LINE;
        case DrawMode::Filled: return GL_FILL;
        default: return GL_POINT;
    }
}

}  // namespace

CPavio11View::CPavio11View(ModelStore& store, ViewState& state, QWidget* parent)
    : QOpenGLWidget(parent), m_store(store), m_state(state), m_interaction(state) {
    m_state.showAxis = false;
    setFormat(SelectPixelFormat());
    // CTRL comes from key events only, so the view must be able to take the focus.
    setFocusPolicy(Qt::StrongFocus);
    // A build goes on from the event loop, one step per turn.
    m_buildTimer.setSingleShot(true);
    m_buildTimer.setInterval(0);
    connect(&m_buildTimer, &QTimer::timeout, this, &CPavio11View::ContinueBuild);
}

// The buffers live in the share group of the window's compositor, so they must
// be deleted explicitly. When Qt replaces the context (the view moves to another
// window) the slot does it; for the view's own end, Qt deletes the context only
// in the base class destructor, where the slot can no longer run: release first.
CPavio11View::~CPavio11View() { ReleaseGlResources(); }

QSurfaceFormat CPavio11View::SelectPixelFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(16);
    format.setStencilBufferSize(0);
    format.setSamples(0);
    return format;
}

bool CPavio11View::OpenGLAvailable() {
    QOpenGLContext context;
    context.setFormat(SelectPixelFormat());
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
    context.doneCurrent();
    return true;
}

int CPavio11View::PixelFormatError(const QSurfaceFormat& got) {
    if (got.redBufferSize() + got.greenBufferSize() + got.blueBufferSize() < 24 || got.depthBufferSize() < 16)
        return NoPixelFormat;
    // A core profile has neither display lists nor the fixed-function pipeline.
    if (got.profile() == QSurfaceFormat::CoreProfile) return PixelFormatRefused;
    return NoError;
}

void CPavio11View::RecordError(int code) {
    if (code < NoError || code > FrameFailed) return;
    if (m_errorText == kErrorTexts[NoError]) m_errorText = kErrorTexts[code];
}

// Qt has created the context and made it current before initializeGL; this
// checks what it got and sets the state that lasts for the context's life.
void CPavio11View::CreateGlContext() {
    m_contextUsable = false;
    QOpenGLContext* ctx = context();
    if (ctx == nullptr) {
        RecordError(NoSurface);
        return;
    }
    if (!ctx->isValid()) {
        RecordError(ContextCreation);
        return;
    }
    if (const int error = PixelFormatError(ctx->format()); error != NoError) {
        RecordError(error);
        return;
    }
    if (QOpenGLContext::currentContext() != ctx) {
        RecordError(MakeCurrent);
        return;
    }
    m_contextGone = connect(ctx, &QOpenGLContext::aboutToBeDestroyed, this, &CPavio11View::ReleaseGlResources);
    // A new context (first show, or moved to another window) has no buffers yet.
    m_whole = {};
    m_standIn = {};
    m_indexBuffer = 0;
    m_indexCount = 0;
    m_contextUsable = true;
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // Qt does not resize a context created anew for a view that keeps its
    // size; the projection lives in the context, so set it here.
    OnSize(width(), height());
}

void CPavio11View::ReleaseGlResources() {
    QObject::disconnect(m_contextGone);
    m_contextGone = {};
    m_contextUsable = false;
    AbandonBuild();
    const bool held = !m_whole.chunks.empty() || m_standIn.vertexBuffer != 0 || m_indexBuffer != 0;
    if (!held || context() == nullptr) {
        m_whole = {};
        m_standIn = {};
        return;
    }
    makeCurrent();
    if (QOpenGLContext::currentContext() != context()) {
        RecordError(MakeCurrent);
        m_whole = {};
        m_standIn = {};
        m_indexBuffer = 0;
        m_indexCount = 0;
        return;
    }
    // Clear errors left by earlier calls (bounded: a lost context keeps reporting).
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {}
    Delete(m_whole);
    Delete(m_standIn);
    if (m_indexBuffer != 0) context()->functions()->glDeleteBuffers(1, &m_indexBuffer);
    m_indexBuffer = 0;
    m_indexCount = 0;
    if (glGetError() != GL_NO_ERROR) RecordError(ContextRelease);
    doneCurrent();
}

// After a failed set-up the view has no usable context: nothing is drawn, and
// the first failure stays the recorded one.
bool CPavio11View::MakeContextCurrent() {
    QOpenGLContext* ctx = context();
    if (!m_contextUsable || ctx == nullptr || !ctx->isValid()) {
        RecordError(MakeCurrent);
        return false;
    }
    if (QOpenGLContext::currentContext() != ctx) makeCurrent();
    if (QOpenGLContext::currentContext() != ctx) {
        RecordError(MakeCurrent);
        return false;
    }
    return true;
}

void CPavio11View::initializeGL() { CreateGlContext(); }

// Qt creates the context on the first paint at the latest; when it cannot, it
// never calls initializeGL, so the failure is seen here.
void CPavio11View::paintEvent(QPaintEvent* event) {
    QOpenGLWidget::paintEvent(event);
    if (!isValid()) RecordError(ContextCreation);
}

void CPavio11View::resizeGL(int w, int h) { OnSize(w, h); }

void CPavio11View::OnSize(int cx, int cy) {
    if (cx <= 0 || cy <= 0) return;  // minimised: keep viewport, projection and size
    const qreal ratio = devicePixelRatioF();
    glViewport(0, 0, static_cast<GLsizei>(cx * ratio), static_cast<GLsizei>(cy * ratio));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(30.0, static_cast<double>(cx) / static_cast<double>(cy), static_cast<double>(0.1f), 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    m_interaction.Resize(cx, cy);
}

bool CPavio11View::LargeModel() const {
    return m_store.pointsOnly ? m_store.points.size() > kWholePoints : m_store.triangles.size() > kWholeFaces;
}

void CPavio11View::Delete(GlDrawing& drawing) {
    QOpenGLFunctions* gl = context()->functions();
    for (const GlChunk& chunk : drawing.chunks) gl->glDeleteBuffers(1, &chunk.buffer);
    drawing = {};
}

void CPavio11View::Delete(GlStandIn& standIn) {
    QOpenGLFunctions* gl = context()->functions();
    if (standIn.vertexBuffer != 0) gl->glDeleteBuffers(1, &standIn.vertexBuffer);
    if (standIn.indexBuffer != 0) gl->glDeleteBuffers(1, &standIn.indexBuffer);
    standIn = {};
}

void CPavio11View::AbandonBuild() {
    m_buildTimer.stop();
    m_build.reset();
}

bool CPavio11View::StartBuild(bool resetDrawMode) {
    if (!MakeContextCurrent()) return false;  // what was drawn stays as it was
    AbandonBuild();
    // The old model's buffers go first: two large models need not fit at once.
    Delete(m_whole);
    Delete(m_standIn);
    m_buildFailed = false;
    m_standInCells = 0;
    SceneBuildOptions options;
    options.standIn = LargeModel();
    options.stepItems = kStepItems;
    options.chunkItems = kChunkItems;
    // Cells of about kStandInCellPixels on the screen, with the model at the start distance.
    const double halfHeight = -kStartCameraZ * std::tan(std::numbers::pi / 12.0);  // 15 degrees, half the view
    const double pixelsPerUnit = height() * devicePixelRatioF() / (2.0 * halfHeight);
    options.limits.cellsPerAxis = static_cast<int>(std::ceil(2.0 * pixelsPerUnit / kStandInCellPixels));
    options.limits.faces = kStandInFaces;
    options.limits.points = kStandInPoints;
    try {
        m_build = std::make_unique<SceneBuild>(m_store, options);
    } catch (const std::bad_alloc&) {
        m_buildFailed = true;
        RecordError(FrameFailed);
    }
    if (resetDrawMode) m_drawMode = m_store.pointsOnly ? DrawMode::Points : DrawMode::Polygons;
    if (m_build && !options.standIn) {
        while (!BuildStep()) {}
    } else if (m_build) {
        m_buildTimer.start();
    }
    return true;
}

bool CPavio11View::BuildStep() {
    try {
        const bool over = m_build->Step(m_store);
        if (m_build->standInReady() && !m_standIn.complete) {
            Upload(m_build->TakeStandIn(), m_standIn);
            m_standIn.complete = true;
            m_standInCells = m_build->standInCells();
            update();
        }
        Upload(m_build->TakeChunks(), m_whole);
        // A buffer the driver could not allocate says so through the error flag.
        if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
            if (error == GL_OUT_OF_MEMORY) throw std::bad_alloc();
            RecordError(FrameFailed);
        }
        if (!over) return false;
        m_whole.lastNormal = m_build->lastNormal();
        m_whole.complete = true;
        ++m_buildCount;
    } catch (const std::bad_alloc&) {
        // The whole model cannot be drawn; the view goes on with its stand-in, if any.
        Delete(m_whole);
        m_buildFailed = true;
        RecordError(FrameFailed);
    }
    m_build.reset();
    update();
    return true;
}

void CPavio11View::ContinueBuild() {
    if (!m_build) return;
    if (m_store.modelChanged) {
        // A command changed the model: the next paint starts again.
        AbandonBuild();
        update();
        return;
    }
    if (!MakeContextCurrent()) return;
    if (!m_build->Matches(m_store)) {
        // The arrays moved under the build without a change being announced:
        // start again from what the store holds now, keeping the drawing mode.
        StartBuild(false);
        doneCurrent();
        return;
    }
    const bool over = BuildStep();
    doneCurrent();
    if (!over) m_buildTimer.start();
}

void CPavio11View::Upload(std::vector<SceneChunk> chunks, GlDrawing& into) {
    QOpenGLFunctions* gl = context()->functions();
    for (SceneChunk& chunk : chunks) {
        GlChunk c;
        c.vertices = static_cast<int>(chunk.vertexCount());
        c.faces = chunk.faces;
        c.normals = chunk.normals;
        const auto vertexBytes = static_cast<GLsizeiptr>(chunk.vertices.size() * sizeof(float));
        const auto flagBytes = static_cast<GLsizeiptr>(chunk.edgeFlags.size());
        gl->glGenBuffers(1, &c.buffer);
        gl->glBindBuffer(GL_ARRAY_BUFFER, c.buffer);
        gl->glBufferData(GL_ARRAY_BUFFER, vertexBytes + flagBytes, nullptr, GL_STATIC_DRAW);
        gl->glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, chunk.vertices.data());
        if (flagBytes > 0) gl->glBufferSubData(GL_ARRAY_BUFFER, vertexBytes, flagBytes, chunk.edgeFlags.data());
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        into.chunks.push_back(c);
        into.bytes += static_cast<std::size_t>(vertexBytes + flagBytes);
        chunk = {};  // its memory goes as soon as the buffer holds it
        if (c.faces && c.vertices > m_indexCount) {
            std::vector<GLuint> indices(static_cast<std::size_t>(c.vertices));
            std::iota(indices.begin(), indices.end(), GLuint{0});
            if (m_indexBuffer == 0) gl->glGenBuffers(1, &m_indexBuffer);
            gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
            gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                             indices.data(), GL_STATIC_DRAW);
            gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            m_indexCount = c.vertices;
        }
    }
}

void CPavio11View::Upload(const StandInArrays& arrays, GlStandIn& into) {
    QOpenGLFunctions* gl = context()->functions();
    into.vertices = static_cast<int>(arrays.vertexCount());
    into.normals = arrays.normals;
    into.faceIndices = static_cast<int>(arrays.faces.size());
    into.edgeIndices = static_cast<int>(arrays.edges.size());
    into.looseIndices = static_cast<int>(arrays.loose.size());
    gl->glGenBuffers(1, &into.vertexBuffer);
    gl->glBindBuffer(GL_ARRAY_BUFFER, into.vertexBuffer);
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(arrays.vertices.size() * sizeof(float)),
                     arrays.vertices.data(), GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glGenBuffers(1, &into.indexBuffer);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, into.indexBuffer);
    const std::size_t indices = arrays.faces.size() + arrays.edges.size() + arrays.loose.size();
    into.bytes = arrays.vertices.size() * sizeof(float) + indices * sizeof(GLuint);
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices * sizeof(GLuint)), nullptr,
                     GL_STATIC_DRAW);
    GLintptr at = 0;
    for (const std::vector<std::uint32_t>* part : {&arrays.faces, &arrays.edges, &arrays.loose}) {
        const auto bytes = static_cast<GLsizeiptr>(part->size() * sizeof(GLuint));
        if (bytes > 0) gl->glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, at, bytes, part->data());
        at += bytes;
    }
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The model colour, then every chunk in order: the same vertices, normals and
// edge flags, in the same order, as one begin/end pair per face would give.
void CPavio11View::Draw(const GlDrawing& drawing) {
    glColor3f(kModelColour[0], kModelColour[1], kModelColour[2]);
    if (drawing.chunks.empty()) return;
    QOpenGLFunctions* gl = context()->functions();
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (const GlChunk& chunk : drawing.chunks) {
        const GLsizei stride = chunk.normals ? 6 * sizeof(float) : 3 * sizeof(float);
        gl->glBindBuffer(GL_ARRAY_BUFFER, chunk.buffer);
        glVertexPointer(3, GL_FLOAT, stride, nullptr);
        if (chunk.normals) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
        } else {
            glDisableClientState(GL_NORMAL_ARRAY);
        }
        if (chunk.faces) {
            glEnableClientState(GL_EDGE_FLAG_ARRAY);
            glEdgeFlagPointer(0, reinterpret_cast<const void*>(std::size_t(chunk.vertices) * stride));
            glDrawElements(GL_TRIANGLES, chunk.vertices, GL_UNSIGNED_INT, nullptr);
            glDisableClientState(GL_EDGE_FLAG_ARRAY);
        } else {
            glDrawArrays(GL_POINTS, 0, chunk.vertices);
        }
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Drawing from arrays leaves the current normal alone; one begin/end pair per
    // face left the last face's, which the axis lines then take when lit.
    if (drawing.lastNormal) glNormal3f((*drawing.lastNormal)[0], (*drawing.lastNormal)[1], (*drawing.lastNormal)[2]);
}

// Its vertices are shared, so each is lit once: the outline is drawn as the
// lines of its edges, the points mode as one point per cluster.
void CPavio11View::Draw(const GlStandIn& standIn) {
    glColor3f(kModelColour[0], kModelColour[1], kModelColour[2]);
    if (standIn.vertices == 0) return;
    QOpenGLFunctions* gl = context()->functions();
    const GLsizei stride = standIn.normals ? 6 * sizeof(float) : 3 * sizeof(float);
    gl->glBindBuffer(GL_ARRAY_BUFFER, standIn.vertexBuffer);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, standIn.indexBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, nullptr);
    if (standIn.normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    }
    const auto at = [](int indices) { return reinterpret_cast<const void*>(std::size_t(indices) * sizeof(GLuint)); };
    const GLenum mode = PolygonModeOf(m_drawMode);
    if (mode == GL_POINT) {
        glDrawArrays(GL_POINTS, 0, standIn.vertices);
    } else {
        if (mode == GL_LINE) {
            glDrawElements(GL_LINES, standIn.edgeIndices, GL_UNSIGNED_INT, at(standIn.faceIndices));
        } else {
            glDrawElements(GL_TRIANGLES, standIn.faceIndices, GL_UNSIGNED_INT, at(0));
        }
        glDrawElements(GL_POINTS, standIn.looseIndices, GL_UNSIGNED_INT, at(standIn.faceIndices + standIn.edgeIndices));
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void CPavio11View::DrawModel(ModelDrawing which) {
    if (which == ModelDrawing::StandIn && m_standIn.complete) Draw(m_standIn);
    if (which == ModelDrawing::Whole && m_whole.complete) Draw(m_whole);
}

// The stand-in while a drag moves the camera or the light, and while a large
// model is still on its way into the buffers; otherwise the whole model.
CPavio11View::Drawn CPavio11View::DrawingForThisFrame() const {
    const bool dragging = m_dragMoved && !m_interaction.idle();
    if (m_standIn.complete && (dragging || !m_whole.complete)) return Drawn::StandIn;
    if (m_whole.complete) return Drawn::Whole;
    return Drawn::Nothing;
}

void CPavio11View::BuildDisplayList() {
    if (!StartBuild(true)) return;  // the buffers stay as they were
    while (m_build && !BuildStep()) {}
    update();
    // The context stays current: Qt made it so for this paint and composes the
    // frame after it.
}

void CPavio11View::RenderScene() {
    const Drawn drawn = DrawingForThisFrame();
    m_lastFrameStandIn = drawn == Drawn::StandIn;
    RenderScene([this, drawn] {
        if (drawn == Drawn::StandIn) Draw(m_standIn);
        if (drawn == Drawn::Whole) Draw(m_whole);
    });
}

void CPavio11View::RenderScene(const std::function<void()>& drawModel) {
    if (!MakeContextCurrent()) return;
    if (m_store.lightOn) {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
    } else {
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
    }
    glEnable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);

    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    const GLfloat ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);

    const ViewInteraction& v = m_interaction;
    glLoadIdentity();
    glTranslatef(m_state.panX, m_state.panY, v.cameraZ);
    glRotatef(m_state.angleX, 1.0f, 0.0f, 0.0f);
    glRotatef(m_state.angleY, 0.0f, 1.0f, 0.0f);
    glRotatef(m_state.angleZ, 0.0f, 0.0f, 1.0f);

    // The light turns with the model and, in addition, by its own angles.
    glPushMatrix();
    glRotatef(v.lightAngleX, -1.0f, 0.0f, 0.0f);
    glRotatef(v.lightAngleY, 0.0f, 1.0f, 0.0f);
    const GLfloat lightPosition[4] = {0.0f, 0.0f, -10.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glPopMatrix();

    glPolygonMode(GL_FRONT_AND_BACK, PolygonModeOf(m_drawMode));
    drawModel();

    if (m_state.showAxis) {
        glBegin(GL_LINES);
        glColor3f(1.0f, 0.0f, 0.0f);
        glVertex3f(-1.0f, 0.0f, 0.0f);
        glVertex3f(1.0f, 0.0f, 0.0f);
        glColor3f(0.0f, 1.0f, 0.0f);
        glVertex3f(0.0f, -1.0f, 0.0f);
        glVertex3f(0.0f, 1.0f, 0.0f);
        glColor3f(1.0f, 1.0f, 0.0f);
        glVertex3f(0.0f, 0.0f, -1.0f);
        glVertex3f(0.0f, 0.0f, 1.0f);
        glEnd();
    }
    glFlush();
}

void CPavio11View::paintGL() {
    ++m_paintCount;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (m_store.modelChanged) {
        m_store.modelChanged = false;
        StartBuild(true);
        RenderScene();
        update();  // every model change is drawn twice: the second paint only replays
    } else {
        // A context created anew (the view moved to another window) starts
        // without the buffers: build them again, leaving the drawing mode alone.
        if (!m_whole.complete && !m_build && !m_buildFailed) StartBuild(false);
        RenderScene();
    }
    if (m_lastFrameStandIn) ++m_standInPaints;
    glFinish();
    // Qt composes and swaps the frame itself; what can still fail here is the
    // drawing, which OpenGL reports through its error flag.
    if (glGetError() != GL_NO_ERROR) RecordError(FrameFailed);
}

void CPavio11View::OnInitialUpdate() {
    m_drawMode = DrawMode::Polygons;
    m_store.modelChanged = true;
    m_store.lightOn = false;
    m_interaction.Reset();
    // The frame hands the keyboard to its view, so that CTRL reaches it before
    // the first click.
    setFocus(Qt::OtherFocusReason);
    update();
}

void CPavio11View::OnViewPoints() {
    m_drawMode = DrawMode::Points;
    update();
}
void CPavio11View::OnViewPolygons() {
    m_drawMode = DrawMode::Polygons;
    update();
}
void CPavio11View::OnViewPolygonsFilled() {
    m_drawMode = DrawMode::Filled;
    update();
}
void CPavio11View::OnViewAxis() {
    m_state.showAxis = !m_state.showAxis;
    update();
}

void CPavio11View::keyPressEvent(QKeyEvent* event) {
    m_interaction.OnKeyDown(event->key() == Qt::Key_Control);
    QOpenGLWidget::keyPressEvent(event);
}

void CPavio11View::keyReleaseEvent(QKeyEvent* event) {
    m_interaction.OnKeyUp(event->key() == Qt::Key_Control);
    QOpenGLWidget::keyReleaseEvent(event);
}

void CPavio11View::focusOutEvent(QFocusEvent* event) {
    m_interaction.OnFocusLost();
    QOpenGLWidget::focusOutEvent(event);
}

void CPavio11View::mousePressEvent(QMouseEvent* event) {
    if (m_interaction.idle()) m_dragMoved = false;
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) m_interaction.OnLButtonDown(p.x(), p.y());
    if (event->button() == Qt::RightButton) m_interaction.OnRButtonDown(p.x(), p.y());
    event->accept();  // the view's own: not passed on to the frame around it
}

// Qt grabs the mouse while a button is held, so this also arrives for a
// release outside the view and ends the drag there.
void CPavio11View::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_interaction.OnLButtonUp();
    if (event->button() == Qt::RightButton) m_interaction.OnRButtonUp();
    if (m_interaction.idle()) {
        m_dragMoved = false;
        if (m_lastFrameStandIn) update();  // the drag is over: the whole model at once
    }
    event->accept();
}

void CPavio11View::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (m_interaction.OnMouseMove(p.x(), p.y()) > 0) {
        m_dragMoved = true;
        update();
    }
    event->accept();
}

}  // namespace pavio
