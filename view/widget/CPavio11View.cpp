#include "view/widget/CPavio11View.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <vector>

#include "view/SceneGeometry.h"
#include "view/widget/ListEmitter.h"

namespace pavio {
namespace {

constexpr GLuint kModelList = 1;
// Triangles normalised per batch while compiling: bounded memory for any model.
constexpr std::size_t kBatch = std::size_t{1} << 16;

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
}

// The list lives in the share group of the window's compositor, so it must be
// deleted explicitly. When Qt replaces the context (the view moves to another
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

int CPavio11View::PixelFormatError(const QSurfaceFormat& got) {
    if (got.redBufferSize() + got.greenBufferSize() + got.blueBufferSize() < 24 || got.depthBufferSize() < 16)
        return kNoPixelFormat;
    // A core profile has neither display lists nor the fixed-function pipeline.
    if (got.profile() == QSurfaceFormat::CoreProfile) return kPixelFormatRefused;
    return kNoError;
}

void CPavio11View::RecordError(int code) {
    if (code < kNoError || code > kFrameFailed) return;
    if (m_errorText == kErrorTexts[kNoError]) m_errorText = kErrorTexts[code];
}

// Qt has created the context and made it current before initializeGL; this
// checks what it got and sets the state that lasts for the context's life.
void CPavio11View::CreateGlContext() {
    m_contextUsable = false;
    QOpenGLContext* ctx = context();
    if (ctx == nullptr) {
        RecordError(kNoSurface);
        return;
    }
    if (!ctx->isValid()) {
        RecordError(kContextCreation);
        return;
    }
    if (const int error = PixelFormatError(ctx->format()); error != kNoError) {
        RecordError(error);
        return;
    }
    if (QOpenGLContext::currentContext() != ctx) {
        RecordError(kMakeCurrent);
        return;
    }
    m_contextGone = connect(ctx, &QOpenGLContext::aboutToBeDestroyed, this, &CPavio11View::ReleaseGlResources);
    // A new context (first show, or moved to another window) has no list yet.
    m_listCompiled = false;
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
    if (!m_listCompiled || context() == nullptr) return;
    m_listCompiled = false;
    makeCurrent();
    if (QOpenGLContext::currentContext() != context()) {
        RecordError(kMakeCurrent);
        return;
    }
    // Clear errors left by earlier calls (bounded: a lost context keeps reporting).
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {}
    glDeleteLists(kModelList, 1);
    if (glGetError() != GL_NO_ERROR) RecordError(kContextRelease);
    doneCurrent();
}

// After a failed set-up the view has no usable context: nothing is drawn, and
// the first failure stays the recorded one.
bool CPavio11View::MakeContextCurrent() {
    QOpenGLContext* ctx = context();
    if (!m_contextUsable || ctx == nullptr || !ctx->isValid()) {
        RecordError(kMakeCurrent);
        return false;
    }
    if (QOpenGLContext::currentContext() != ctx) makeCurrent();
    if (QOpenGLContext::currentContext() != ctx) {
        RecordError(kMakeCurrent);
        return false;
    }
    return true;
}

void CPavio11View::initializeGL() { CreateGlContext(); }

// Qt creates the context on the first paint at the latest; when it cannot, it
// never calls initializeGL, so the failure is seen here.
void CPavio11View::paintEvent(QPaintEvent* event) {
    QOpenGLWidget::paintEvent(event);
    if (!isValid()) RecordError(kContextCreation);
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

void CPavio11View::CompileList() {
    glNewList(kModelList, GL_COMPILE);
    glColor3f(kModelColour[0], kModelColour[1], kModelColour[2]);
    if (m_store.pointsOnly) {
        std::vector<Vec3f> batch;
        for (std::size_t first = 0; first < m_store.points.size(); first += kBatch) {
            batch.clear();
            NormalisePoints(m_store, first, first + kBatch, batch);
            EmitPointsTogether(batch);
        }
    } else {
        // Each shared edge is outlined once, by the first face that has it.
        const std::vector<std::uint8_t> edges = FirstEdges(m_store.triangles, m_store.ActivePoints().size());
        std::vector<SceneFace> batch;
        for (std::size_t first = 0; first < m_store.triangles.size(); first += kBatch) {
            batch.clear();
            NormaliseTriangles(m_store, first, first + kBatch, batch, edges);
            EmitFacesTogether(batch);
        }
    }
    glEndList();
    m_listCompiled = true;
    ++m_buildCount;
}

void CPavio11View::BuildDisplayList() {
    if (!MakeContextCurrent()) return;  // the list stays as it was
    CompileList();
    m_drawMode = m_store.pointsOnly ? DrawMode::Points : DrawMode::Polygons;
    update();
    // The context stays current: Qt made it so for this paint and composes the
    // frame after it.
}

void CPavio11View::RenderScene() {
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
    glTranslatef(m_state.panX, m_state.panY, v.m_cameraZ);
    glRotatef(m_state.angleX, 1.0f, 0.0f, 0.0f);
    glRotatef(m_state.angleY, 0.0f, 1.0f, 0.0f);
    glRotatef(m_state.angleZ, 0.0f, 0.0f, 1.0f);

    // The light turns with the model and, in addition, by its own angles.
    glPushMatrix();
    glRotatef(v.m_lightAngleX, -1.0f, 0.0f, 0.0f);
    glRotatef(v.m_lightAngleY, 0.0f, 1.0f, 0.0f);
    const GLfloat lightPosition[4] = {0.0f, 0.0f, -10.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glPopMatrix();

    glPolygonMode(GL_FRONT_AND_BACK, PolygonModeOf(m_drawMode));
    if (m_listCompiled) glCallList(kModelList);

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
        BuildDisplayList();
        RenderScene();
        update();  // every model change is drawn twice: the second paint only replays
    } else {
        // A context created anew (the view moved to another window) starts
        // without the list: compile it again, leaving the drawing mode alone.
        if (!m_listCompiled && MakeContextCurrent()) CompileList();
        RenderScene();
    }
    glFinish();
    // Qt composes and swaps the frame itself; what can still fail here is the
    // drawing, which OpenGL reports through its error flag.
    if (glGetError() != GL_NO_ERROR) RecordError(kFrameFailed);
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
    event->accept();
}

void CPavio11View::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (m_interaction.OnMouseMove(p.x(), p.y()) > 0) update();
    event->accept();
}

}  // namespace pavio
