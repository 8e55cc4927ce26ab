// The OpenGL view on a real context (private Xvfb, Mesa's software renderer),
// checked by reading its framebuffer back.
#include <GL/gl.h>

#include <QApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "app/QtUserInterface.h"
#include "dialogs/ReportDialogs.h"
#include "view/widget/CPavio11View.h"
#include "view/widget/ListEmitter.h"

using pavio::CPavio11View;
using pavio::DrawMode;
using pavio::ModelPoint;
using pavio::ModelStore;
using pavio::ModelTriangle;
using pavio::ViewState;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
const QColor kModel(231, 192, 153);
const QColor kBlack(0, 0, 0);

// Where a point of the plane z = 0, given in eye-aligned scene units (after
// the camera rotation and the pan), lands in the framebuffer at the start dolly.
QPoint Project(double x, double y) {
    const double f = 1.0 / std::tan(15.0 * M_PI / 180.0);
    const double aspect = double(kWidth) / kHeight;
    const double ez = -5.0;
    const double ndcX = f / aspect * x / -ez;
    const double ndcY = f * y / -ez;
    return QPoint(int(std::floor((ndcX + 1.0) * 0.5 * kWidth)), int(std::floor((1.0 - ndcY) * 0.5 * kHeight)));
}

bool Near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Thin lines and single points may fall one pixel off the computed spot.
bool ColourAround(const QImage& image, QPoint p, QColor colour, int radius = 1, int tolerance = 2) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (image.rect().contains(p + QPoint(dx, dy)) &&
                Near(image.pixelColor(p + QPoint(dx, dy)), colour, tolerance))
                return true;
    return false;
}

bool AllBlack(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffffu) != 0) return false;
    return true;
}

// Pixels that differ, and pixels drawn in `b`.
std::pair<int, int> Difference(const QImage& a, const QImage& b) {
    int differ = 0, drawn = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            differ += a.pixel(x, y) != b.pixel(x, y);
            drawn += (b.pixel(x, y) & 0xffffffu) != 0;
        }
    return {differ, drawn};
}

// Pixels covered in one image and not the other, and pixels covered in `a`.
std::pair<int, int> CoverageDifference(const QImage& a, const QImage& b) {
    int off = 0, covered = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool inA = (a.pixel(x, y) & 0xffffffu) != 0, inB = (b.pixel(x, y) & 0xffffffu) != 0;
            off += inA != inB;
            covered += inA;
        }
    return {off, covered};
}

// At the first paint of a 2D report, notes what `probe` says, then closes it.
class ReportWatch : public QObject {
public:
    explicit ReportWatch(std::function<bool()> probe) : m_probe(std::move(probe)) {
        // A report that never paints must not leave the test waiting.
        QTimer::singleShot(30000, this, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
    }
    bool painted = false;
    bool modelReadyThen = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* report = qobject_cast<pavio::CReport2DDlg*>(watched);
        if (report && event->type() == QEvent::Paint && !painted) {
            painted = true;
            modelReadyThen = m_probe();
            QTimer::singleShot(0, report, &QDialog::accept);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> m_probe;
};

// A store whose scene coordinates equal its model coordinates.
void UnitScale(ModelStore& store) {
    store.centre = {0.0f, 0.0f, 0.0f};
    store.scale = 1.0f;
}

void LoadTriangles(ModelStore& store, std::vector<ModelPoint> points, std::vector<ModelTriangle> triangles) {
    store.points = std::move(points);
    store.triangles = std::move(triangles);
    UnitScale(store);
    store.MarkModelLoaded(false);
}

// A side x side grid over −0.9 … 0.9 with hills of `height`, facing +z.
void LoadTerrain(ModelStore& store, int side, float height) {
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    points.reserve(std::size_t(side) * side);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const float x = -0.9f + 1.8f * float(i) / float(side - 1), y = -0.9f + 1.8f * float(j) / float(side - 1);
            points.push_back({x, y, height * std::sin(5.0f * x) * std::cos(4.0f * y)});
        }
    triangles.reserve(std::size_t(2) * (side - 1) * (side - 1));
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            const int a = j * side + i, b = a + 1, c = a + side, d = c + 1;
            triangles.push_back({a, b, d});
            triangles.push_back({a, d, c});
        }
    LoadTriangles(store, std::move(points), std::move(triangles));
}

// A triangle facing the viewer in the front view (counter-clockwise, normal +z).
void LoadFacingTriangle(ModelStore& store) {
    LoadTriangles(store, {{-0.8f, -0.6f, 0.0f}, {0.8f, -0.6f, 0.0f}, {0.0f, 0.8f, 0.0f}}, {{0, 1, 2}});
}

}  // namespace

class ViewWidgetTest : public QObject {
    Q_OBJECT

    ModelStore m_store;
    ViewState m_state;
    std::unique_ptr<CPavio11View> m_view;

    QImage Grab() { return m_view->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

    void SetMode(DrawMode mode) {
        if (mode == DrawMode::Points) m_view->OnViewPoints();
        if (mode == DrawMode::Polygons) m_view->OnViewPolygons();
        if (mode == DrawMode::Filled) m_view->OnViewPolygonsFilled();
    }

    // The scene as the view draws it, with the model drawn by `drawModel`, read
    // back from the view's framebuffer.
    QImage RenderWith(const std::function<void()>& drawModel) {
        m_view->makeCurrent();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_view->RenderScene(drawModel);
        glFinish();
        QImage image(kWidth, kHeight, QImage::Format_RGBX8888);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        return image.mirrored().convertToFormat(QImage::Format_RGB32);
    }

    GLuint CompileList(const std::function<void()>& faces) {
        const GLuint list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        glColor3f(pavio::kModelColour[0], pavio::kModelColour[1], pavio::kModelColour[2]);
        faces();
        glEndList();
        return list;
    }

private slots:
    void init() {
        m_store = ModelStore{};
        m_state = ViewState{};
        m_view = std::make_unique<CPavio11View>(m_store, m_state);
        m_view->resize(kWidth, kHeight);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->OnInitialUpdate();
    }
    void cleanup() { m_view.reset(); }

    void contextIsACompatibilityContextWithEnoughBits() {
        Grab();
        QOpenGLContext* ctx = m_view->context();
        QVERIFY(ctx != nullptr && ctx->isValid());
        const QSurfaceFormat f = ctx->format();
        QVERIFY(f.redBufferSize() + f.greenBufferSize() + f.blueBufferSize() >= 24);
        QVERIFY(f.depthBufferSize() >= 16);
        QVERIFY(f.profile() != QSurfaceFormat::CoreProfile);
        QCOMPARE(m_view->errorText(), std::string("No Error"));
    }

    void pixelFormatErrorsMapToTheirCodes() {
        QSurfaceFormat good = CPavio11View::SelectPixelFormat();
        QCOMPARE(CPavio11View::PixelFormatError(good), 0);
        QSurfaceFormat shallow = good;
        shallow.setDepthBufferSize(8);
        QCOMPARE(CPavio11View::PixelFormatError(shallow), 2);
        QSurfaceFormat fewColours = good;
        fewColours.setRedBufferSize(5);
        fewColours.setGreenBufferSize(6);
        fewColours.setBlueBufferSize(5);
        QCOMPARE(CPavio11View::PixelFormatError(fewColours), 2);
        QSurfaceFormat core = good;
        core.setVersion(3, 3);
        core.setProfile(QSurfaceFormat::CoreProfile);
        QCOMPARE(CPavio11View::PixelFormatError(core), 3);
    }

    // A view without a usable context keeps working and draws nothing; the
    // first failure is the one recorded.
    void withoutAContextNothingIsDrawnAndTheFailureIsRecorded() {
        ModelStore otherStore;
        ViewState otherState;
        CPavio11View hidden(otherStore, otherState);
        LoadFacingTriangle(otherStore);
        hidden.OnViewPolygonsFilled();
        hidden.BuildDisplayList();
        hidden.RenderScene();
        QCOMPARE(hidden.errorText(), std::string("wglMakeCurrent failed"));
        QCOMPARE(hidden.drawMode(), DrawMode::Filled);  // the list was not rebuilt
        QCOMPARE(hidden.buildCount(), 0);
    }

    // A core profile has no display lists: the view records the refusal,
    // draws nothing and keeps working.
    void aCoreProfileContextIsRefused() {
        ModelStore otherStore;
        ViewState otherState;
        CPavio11View core(otherStore, otherState);
        QSurfaceFormat format = CPavio11View::SelectPixelFormat();
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        core.setFormat(format);
        core.resize(64, 64);
        core.show();
        QVERIFY(QTest::qWaitForWindowExposed(&core));
        LoadFacingTriangle(otherStore);
        core.OnViewPolygonsFilled();
        QVERIFY(AllBlack(core.grabFramebuffer()));
        QCOMPARE(core.errorText(), std::string("SelectPixelFormat failed"));
        QCOMPARE(core.buildCount(), 0);
    }

    // Moved into another window, the view gets a new context: the list is
    // compiled again, the drawing mode stays.
    void aNewContextGetsTheListAgain() {
        LoadFacingTriangle(m_store);
        Grab();
        m_view->OnViewPolygonsFilled();
        const int builds = m_view->buildCount();
        QWidget window;
        window.resize(kWidth, kHeight);
        m_view->setParent(&window);
        m_view->setGeometry(0, 0, kWidth, kHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = Grab();
        QCOMPARE(m_view->buildCount(), builds + 1);
        QCOMPARE(m_view->drawMode(), DrawMode::Filled);
        QCOMPARE(image.pixelColor(Project(0.0, -0.1)), kModel);
        QCOMPARE(m_view->errorText(), std::string("No Error"));
        m_view->setParent(nullptr);
    }

    void emptyStoreDrawsBlackAndTheAxisInItsColours() {
        QVERIFY(AllBlack(Grab()));
        m_view->OnViewAxis();
        QVERIFY(m_state.showAxis);
        QImage image = Grab();
        QVERIFY(ColourAround(image, Project(0.5, 0.0), QColor(255, 0, 0)));
        QVERIFY(ColourAround(image, Project(-0.9, 0.0), QColor(255, 0, 0)));
        QVERIFY(ColourAround(image, Project(0.0, 0.5), QColor(0, 255, 0)));
        QVERIFY(!ColourAround(image, Project(1.1, 0.0), QColor(255, 0, 0), 2, 60));  // ends at +1
        // Turned by 90 degrees about y, the z axis runs across the screen.
        m_state.angleY = 90.0f;
        image = Grab();
        QVERIFY(ColourAround(image, Project(0.5, 0.0), QColor(255, 255, 0)));
        QVERIFY(ColourAround(image, Project(0.0, 0.5), QColor(0, 255, 0)));
    }

    void axisSurvivesInitialUpdate() {
        m_view->OnViewAxis();
        m_view->OnInitialUpdate();
        QVERIFY(m_state.showAxis);
    }

    void pointsImportDrawsTheModelColourAndTicksPoints() {
        m_store.points = {{-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.5f, -0.25f, 0.0f}};
        UnitScale(m_store);
        m_store.MarkModelLoaded(true);
        const QImage image = Grab();
        QCOMPARE(m_view->drawMode(), DrawMode::Points);
        for (const ModelPoint& p : m_store.points) QVERIFY(ColourAround(image, Project(p.x, p.y), kModel));
        QVERIFY(Near(image.pixelColor(Project(0.0, 0.0)), kBlack, 0));
        // Polygon modes do not change how points look.
        m_view->OnViewPolygonsFilled();
        QCOMPARE(Grab(), image);
        QCOMPARE(m_view->drawMode(), DrawMode::Filled);
    }

    void triangleModelTicksPolygonsAndEachModeDrawsItsWay() {
        LoadFacingTriangle(m_store);
        m_view->OnViewPoints();
        QImage image = Grab();  // the rebuild resets the mode
        QCOMPARE(m_view->drawMode(), DrawMode::Polygons);
        const QPoint inside = Project(0.0, -0.1);
        QVERIFY(Near(image.pixelColor(inside), kBlack, 0));
        QVERIFY(ColourAround(image, Project(0.0, -0.6), kModel));  // bottom edge

        m_view->OnViewPolygonsFilled();
        image = Grab();
        QCOMPARE(image.pixelColor(inside), kModel);

        m_view->OnViewPoints();
        image = Grab();
        QVERIFY(Near(image.pixelColor(inside), kBlack, 0));
        QVERIFY(!ColourAround(image, Project(0.0, -0.6), kModel, 0));
        QVERIFY(ColourAround(image, Project(0.8, -0.6), kModel));  // a vertex
    }

    // Its normal is the zero vector: no diffuse light, but its vertices show.
    void aDegenerateTriangleIsStillDrawn() {
        LoadTriangles(m_store, {{-0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}}, {{0, 1, 2}});
        Grab();
        m_view->OnViewPoints();
        QVERIFY(ColourAround(Grab(), Project(-0.5, 0.0), kModel));
        m_store.lightOn = true;
        const QImage lit = Grab();
        QVERIFY(ColourAround(lit, Project(0.5, 0.0), QColor(115, 96, 76)));  // ambient light only
        QCOMPARE(m_view->errorText(), std::string("No Error"));
    }

    void lightChangesTheShadingOfALitFace() {
        LoadFacingTriangle(m_store);
        Grab();
        m_view->OnViewPolygonsFilled();
        const QPoint inside = Project(0.0, -0.1);
        QCOMPARE(Grab().pixelColor(inside), kModel);
        m_store.lightOn = true;  // what the light switch does
        const QColor lit = Grab().pixelColor(inside);
        // Light from the viewer: ambient 0.5 plus full diffuse, clamped.
        QVERIFY2(Near(lit, QColor(255, 255, 230), 2), qPrintable(lit.name()));
        m_view->interaction().lightAngleY = 0.0f;  // light from behind: ambient only
        const QColor dim = Grab().pixelColor(inside);
        QVERIFY2(Near(dim, QColor(115, 96, 76), 2), qPrintable(dim.name()));
        m_store.lightOn = false;
        QCOMPARE(Grab().pixelColor(inside), kModel);
    }

    void standardViewsTurnTheModelToTheExpectedSide_data() {
        QTest::addColumn<float>("angleX");
        QTest::addColumn<float>("angleY");
        QTest::addColumn<int>("noseX");  // where the model's +z side ends up on screen
        QTest::addColumn<int>("noseY");
        QTest::newRow("front") << 0.0f << 0.0f << 0 << 0;
        QTest::newRow("left: -x side faces the viewer") << 0.0f << 90.0f << 1 << 0;
        QTest::newRow("right: +x side faces the viewer") << 0.0f << 270.0f << -1 << 0;
        QTest::newRow("top: +y side faces the viewer") << 90.0f << 0.0f << 0 << -1;
        QTest::newRow("bottom: -y side faces the viewer") << 270.0f << 0.0f << 0 << 1;
    }
    void standardViewsTurnTheModelToTheExpectedSide() {
        QFETCH(float, angleX);
        QFETCH(float, angleY);
        QFETCH(int, noseX);
        QFETCH(int, noseY);
        // A nose pointing from the centre to the model's +z side.
        LoadTriangles(m_store, {{-0.2f, -0.2f, 0.0f}, {0.2f, 0.2f, 0.0f}, {0.0f, 0.0f, 1.0f}}, {{0, 1, 2}});
        m_view->OnViewPolygonsFilled();
        Grab();
        m_view->OnViewPolygonsFilled();
        m_state.angleX = angleX;
        m_state.angleY = angleY;
        const QImage image = Grab();
        const int directions[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& d : directions) {
            const bool nose = d[0] == noseX && d[1] == noseY;
            const QColor seen = image.pixelColor(Project(0.4 * d[0], 0.4 * d[1]));
            QVERIFY2(Near(seen, nose ? kModel : kBlack, 0),
                     qPrintable(QString("direction %1,%2 shows %3").arg(d[0]).arg(d[1]).arg(seen.name())));
        }
    }

    void fullDragsTurnTheCameraBy180Exactly() {
        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(0, 10));
        QTest::mouseMove(m_view.get(), QPoint(kWidth, 10));
        QCOMPARE(m_state.angleY, 180.0f);
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, QPoint(kWidth, 10));
        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(10, 0));
        QTest::mouseMove(m_view.get(), QPoint(10, kHeight));
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, QPoint(10, kHeight));
        QCOMPARE(m_state.angleX, 180.0f);
        QCOMPARE(m_state.angleY, 180.0f);
        QVERIFY(m_view->interaction().idle());
    }

    void ctrlComesFromKeyEventsOnly() {
        // The modifier flag of a mouse event alone does not rotate the light.
        QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 100));
        QVERIFY(m_view->interaction().rotatingCamera);
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 100));
        m_view->setFocus();
        QTest::keyPress(m_view.get(), Qt::Key_Control);
        QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 100));
        QTest::mouseMove(m_view.get(), QPoint(300, 100));
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(300, 100));
        QTest::keyRelease(m_view.get(), Qt::Key_Control);
        QCOMPARE(m_view->interaction().lightAngleY, 270.0f);
        QCOMPARE(m_state.angleY, 0.0f);
    }

    // After the initial update the view holds the keyboard focus of its
    // window: CTRL typed into the window reaches it before any click.
    void ctrlReachesTheViewWithoutAClick() {
        QWidget window;
        window.resize(kWidth, kHeight);
        auto* inner = new CPavio11View(m_store, m_state, &window);
        inner->setGeometry(0, 0, kWidth, kHeight);
        inner->OnInitialUpdate();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.focusWidget(), inner);
        QTest::keyPress(window.windowHandle(), Qt::Key_Control);
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::ControlModifier, QPoint(50, 50));
        QVERIFY(inner->interaction().rotatingLight);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::ControlModifier, QPoint(50, 50));
        QTest::keyRelease(window.windowHandle(), Qt::Key_Control);
        QVERIFY(!inner->interaction().ctrlDown);
    }

    void rightDragPansAndBothButtonsDolly() {
        QTest::mousePress(m_view.get(), Qt::RightButton, {}, QPoint(100, 100));
        QTest::mouseMove(m_view.get(), QPoint(168, 32));
        QTest::mouseRelease(m_view.get(), Qt::RightButton, {}, QPoint(168, 32));
        QCOMPARE(m_state.panX, 68.0f * 0.00014705882f);
        QCOMPARE(m_state.panY, 68.0f * 0.00014705882f);
        // (QTest takes the point (0, 0) for "the centre of the widget".)
        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mousePress(m_view.get(), Qt::RightButton, {}, QPoint(1, 1));
        QTest::mouseMove(m_view.get(), QPoint(1 + kWidth / 4, 50));
        QCOMPARE(m_view->interaction().cameraZ, -2.5f);
    }

    // Qt grabs the mouse while a button is held: a release over another widget
    // still reaches the view and ends the drag. Sent through the window, as the
    // window system delivers it.
    void releaseOutsideTheViewEndsTheDrag() {
        QWidget window;
        window.resize(kWidth + 200, kHeight);
        auto* inner = new CPavio11View(m_store, m_state, &window);
        inner->setGeometry(0, 0, kWidth, kHeight);
        auto* other = new QWidget(&window);
        other->setGeometry(kWidth, 0, 200, kHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWindow* handle = window.windowHandle();
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(inner->interaction().rotatingCamera);
        QTest::mouseMove(handle, QPoint(kWidth + 50, 50));
        QCOMPARE(m_state.angleY, 180.0f);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(kWidth + 50, 50));
        QVERIFY(inner->interaction().idle());
        QTest::mouseMove(handle, QPoint(10, 10));
        QCOMPARE(m_state.angleY, 180.0f);
    }

    void importResetsOnlyTheAnglesAndInitialUpdateKeepsThePan() {
        LoadFacingTriangle(m_store);
        m_view->OnViewPolygonsFilled();
        Grab();
        m_state.angleX = 30.0f;
        m_state.angleY = 40.0f;
        m_state.panX = 0.5f;
        m_state.panY = -0.25f;
        m_view->interaction().cameraZ = -7.0f;
        m_view->interaction().lightAngleX = 15.0f;
        m_view->interaction().lightAngleY = 100.0f;
        m_store.lightOn = true;

        LoadFacingTriangle(m_store);  // an import: model changed, front view pending
        QVERIFY(m_store.resetViewPending);
        m_store.resetViewPending = false;  // what the main frame's routing does
        m_state.angleX = 0.0f;
        m_state.angleY = 0.0f;
        Grab();
        QCOMPARE(m_view->drawMode(), DrawMode::Polygons);
        QCOMPARE(m_state.panX, 0.5f);
        QCOMPARE(m_state.panY, -0.25f);
        QCOMPARE(m_view->interaction().cameraZ, -7.0f);
        QCOMPARE(m_view->interaction().lightAngleX, 15.0f);
        QCOMPARE(m_view->interaction().lightAngleY, 100.0f);
        QVERIFY(m_store.lightOn);

        m_view->OnInitialUpdate();
        QVERIFY(!m_store.lightOn);
        QCOMPARE(m_view->interaction().cameraZ, -5.0f);
        QCOMPARE(m_view->interaction().lightAngleY, 180.0f);
        Grab();
        QCOMPARE(m_view->drawMode(), DrawMode::Polygons);
        m_view->OnViewPolygonsFilled();
        const QImage filled = Grab();
        // Still panned by (0.5, -0.25): the triangle sits right of and below the centre.
        QCOMPARE(filled.pixelColor(Project(0.5, 0.3)), kModel);
        QVERIFY(Near(filled.pixelColor(Project(0.0, 0.3)), kBlack, 0));
    }

    void modelChangeIsPaintedTwiceAndCompiledOnce() {
        Grab();
        QTest::qWait(50);
        const int paints = m_view->paintCount();
        const int builds = m_view->buildCount();
        LoadFacingTriangle(m_store);
        m_view->update();
        QTRY_VERIFY(m_view->paintCount() >= paints + 2);
        QCOMPARE(m_view->buildCount(), builds + 1);
        QVERIFY(!m_store.modelChanged);
    }

    // The vertex buffers give exactly the pixels of a display list of the faces
    // with their edge flags, in every mode, lit or not, with the lit axis after
    // them. Each shared edge is outlined once, by the first face that has it:
    // against every face in full, points and filled faces come out the same;
    // an outline differs only where a repeated edge, drawn again from the other
    // direction, won a depth tie or covered one more end pixel.
    void wholeModelHasThePixelsOfTheDisplayList() {
        LoadTerrain(m_store, 24, 0.3f);
        m_state.angleX = 35.0f;
        m_state.angleY = -20.0f;
        m_state.showAxis = true;
        // Light from the side, so that no lit colour saturates.
        m_view->interaction().lightAngleY = 120.0f;
        Grab();  // puts the model into the view's buffers
        m_view->makeCurrent();
        std::vector<pavio::SceneFace> faces;
        pavio::NormaliseTriangles(m_store, 0, m_store.triangles.size(), faces,
                                  pavio::FirstEdges(m_store.triangles, m_store.points.size()));
        const GLuint flagged = CompileList([&] { pavio::EmitFacesTogether(faces); });
        faces.clear();
        pavio::NormaliseTriangles(m_store, 0, m_store.triangles.size(), faces);
        const GLuint every = CompileList([&] { pavio::EmitFacesSeparately(faces); });
        for (bool light : {false, true}) {
            m_store.lightOn = light;
            for (DrawMode mode : {DrawMode::Points, DrawMode::Polygons, DrawMode::Filled}) {
                SetMode(mode);
                const QString what = QString("mode %1, light %2").arg(int(mode)).arg(light);
                const QImage whole = RenderWith([&] { m_view->DrawModel(CPavio11View::ModelDrawing::Whole); });
                QVERIFY2(whole == RenderWith([&] { glCallList(flagged); }), qPrintable(what));
                const QImage full = RenderWith([&] { glCallList(every); });
                const auto [differ, drawn] = Difference(whole, full);
                QVERIFY(drawn > 300);
                if (mode == DrawMode::Polygons)
                    QVERIFY2(differ * 50 < drawn, qPrintable(QString("%1: %2 of %3").arg(what).arg(differ).arg(drawn)));
                else QVERIFY2(differ == 0, qPrintable(what));
            }
        }
        glDeleteLists(flagged, 1);
        glDeleteLists(every, 1);
        // A point model: the points, lit by whatever normal came last, as the list drew them.
        m_store.points = {{-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.2f}, {0.5f, -0.25f, -0.3f}};
        UnitScale(m_store);
        m_store.MarkModelLoaded(true);
        Grab();
        m_view->makeCurrent();
        std::vector<pavio::Vec3f> points;
        pavio::NormalisePoints(m_store, 0, m_store.points.size(), points);
        const GLuint list = CompileList([&] { pavio::EmitPointsTogether(points); });
        for (bool light : {false, true}) {
            m_store.lightOn = light;
            QVERIFY(RenderWith([&] { m_view->DrawModel(CPavio11View::ModelDrawing::Whole); }) ==
                    RenderWith([&] { glCallList(list); }));
        }
        glDeleteLists(list, 1);
        m_view->doneCurrent();
    }

    // While a drag moves the camera, a model too large to draw whole at once
    // is drawn by its stand-in, close to the model's silhouette and with its
    // light; the release brings the whole model back at once. A smaller model
    // is always drawn whole.
    void aLargeModelDragsItsStandInAndComesBackWhole() {
        LoadTriangles(m_store, {{-0.8f, -0.6f, 0.0f}, {0.8f, -0.6f, 0.0f}, {0.0f, 0.8f, 0.0f}}, {{0, 1, 2}});
        Grab();
        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(m_view.get(), QPoint(110, 104));
        Grab();
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, QPoint(110, 104));
        QCOMPARE(m_view->standInPaintCount(), 0);
        m_state.angleX = m_state.angleY = 0.0f;

        LoadTerrain(m_store, 200, 0.15f);
        QVERIFY(m_store.triangles.size() > CPavio11View::kWholeFaces);
        m_view->BuildDisplayList();  // all at once, as the paints would do in steps
        m_store.modelChanged = false;
        QVERIFY(m_view->wholeModelReady() && m_view->standInReady());
        m_view->OnViewPolygonsFilled();
        m_store.lightOn = true;
        const QImage still = Grab();
        QCOMPARE(m_view->standInPaintCount(), 0);

        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(100, 100));
        Grab();  // pressed but not yet moved: still the whole model
        QCOMPARE(m_view->standInPaintCount(), 0);
        QTest::mouseMove(m_view.get(), QPoint(100, 130));
        const QImage dragged = Grab();
        const int standInPaints = m_view->standInPaintCount();
        QVERIFY(standInPaints > 0);
        const QImage whole = RenderWith([&] { m_view->DrawModel(CPavio11View::ModelDrawing::Whole); });
        const QImage standIn = RenderWith([&] { m_view->DrawModel(CPavio11View::ModelDrawing::StandIn); });
        QVERIFY(standIn == dragged.convertToFormat(standIn.format()));
        const auto [coverageOff, covered] = CoverageDifference(whole, standIn);
        QVERIFY2(coverageOff * 50 < covered, qPrintable(QString("%1 of %2").arg(coverageOff).arg(covered)));
        // Lit alike: the centre faces the light in both.
        const QPoint centre(kWidth / 2, kHeight / 2);
        QVERIFY2(Near(standIn.pixelColor(centre), whole.pixelColor(centre), 12),
                 qPrintable(standIn.pixelColor(centre).name() + " " + whole.pixelColor(centre).name()));

        const int paints = m_view->paintCount();
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, QPoint(100, 130));
        QTRY_VERIFY(m_view->paintCount() > paints);  // the release asks for the whole model
        QCOMPARE(m_view->standInPaintCount(), standInPaints);
        m_state.angleX = 0.0f;
        QCOMPARE(Grab(), still);
    }

    // After a change to a large model, the paint that finds it returns at once
    // and the model goes into the buffers a step at a time between events: the
    // final report, shown as the command shows it, paints at once instead of
    // waiting for it. The stand-in is there before the whole model.
    void theReportOfALargeModelPaintsWhileTheModelIsBuilt() {
        LoadTerrain(m_store, 800, 0.2f);  // 1.28 million faces, as a command leaves them
        const int builds = m_view->buildCount();
        const int paints = m_view->paintCount();
        m_view->update();  // the main frame's return to the front view
        while (m_view->paintCount() == paints) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QVERIFY(!m_store.modelChanged);
        QVERIFY(m_view->building());
        QVERIFY(!m_view->wholeModelReady());
        QCOMPARE(m_view->buildCount(), builds);

        ReportWatch watch([&] { return m_view->wholeModelReady(); });
        qApp->installEventFilter(&watch);
        pavio::QtUserInterface ui;
        ui.SetOwner(m_view.get());
        pavio::Report2D report;
        report.name = "terrain.pnt";
        report.points = report.triangulated = 640000;
        report.triangles = static_cast<std::int32_t>(m_store.triangles.size());
        ui.ShowReport2D(report);  // modal; the watch closes it once it has painted
        qApp->removeEventFilter(&watch);
        QVERIFY(watch.painted);
        QVERIFY2(!watch.modelReadyThen, "the report waited for the model's buffers");

        QTRY_VERIFY_WITH_TIMEOUT(m_view->wholeModelReady() && !m_view->building(), 120000);
        QCOMPARE(m_view->buildCount(), builds + 1);
        QVERIFY(m_view->standInReady());
        m_view->OnViewPolygonsFilled();
        QCOMPARE(Grab().pixelColor(Project(0.0, 0.0)), kModel);
        QCOMPARE(m_view->errorText(), std::string("No Error"));
    }

    void resizeToZeroKeepsTheStoredSize() {
        Grab();
        QCOMPARE(m_view->interaction().clientWidth, kWidth);
        m_view->makeCurrent();
        m_view->OnSize(0, 200);
        m_view->OnSize(200, 0);
        m_view->doneCurrent();
        QCOMPARE(m_view->interaction().clientWidth, kWidth);
        QCOMPARE(m_view->interaction().clientHeight, kHeight);
    }
};

QTEST_MAIN(ViewWidgetTest)
#include "CPavio11ViewTest.moc"
