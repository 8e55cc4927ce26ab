// The OpenGL view on terrain grids (200,000, 2,000,000 and 10,000,000 triangles
// by default) and on a point cloud, at 1280 x 1024; run it under
// tests/run-under-xvfb.sh (Mesa's software renderer). For each model, against
// references measured in the same run:
//  - the build after a change of model: when the stand-in and the whole model
//    are in the buffers, the longest the event loop waited meanwhile, and when
//    a dialog shown at the change first paints, against compiling the display
//    list of one begin/end pair per batch of faces in the paint (what the view
//    did before), and the memory each holds;
//  - the whole model's still frame against that display list, pixel for pixel;
//  - frames per second of a drag through Qt's whole paint path (goal: 20 or
//    more): the camera in each drawing mode with the light off and on, the
//    light, the pan; against the whole model's still frame (what every drag
//    frame cost before) and the empty view;
//  - how long after the release the whole model is back, against one still frame;
//  - the stand-in's silhouette error: the share of the whole model's pixels
//    that differ in coverage from the stand-in's, filled, from several sides.
// First, what sets the size up to which a model is drawn whole even while
// dragging: the whole model's frames per second on smaller terrains and clouds.
// Options: --sizes 200000,2000000,10000000  --clouds 2000000  --small 30000,60000,120000,240000
//          --frames N  --screenshots DIR
#include <GL/gl.h>
#include <malloc.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "view/SceneGeometry.h"
#include "view/widget/CPavio11View.h"
#include "view/widget/ListEmitter.h"

using namespace pavio;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double StatusMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::atof(line.c_str() + length) / 1024.0;
    return 0.0;
}

// Resident memory of the process, in megabytes (llvmpipe keeps buffers and
// lists in it), after the allocator gave back what it could; the peak since
// the last reset.
double ResidentMegabytes() {
    malloc_trim(0);
    return StatusMegabytes("VmRSS:");
}
void ResetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakMegabytes() { return StatusMegabytes("VmHWM:"); }

// A regular grid of side x side points with smooth hills; 2 (side - 1)^2 triangles.
void MakeTerrain(ModelStore& store, int side) {
    store.points.clear();
    store.triangles.clear();
    store.points.shrink_to_fit();
    store.triangles.shrink_to_fit();
    store.points.reserve(std::size_t(side) * side);
    BoundsTracker bounds;
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const float x = float(i) * 10.0f;
            const float y = float(j) * 10.0f;
            const float z =
                300.0f * std::sin(x * 0.004f) * std::cos(y * 0.003f) + 40.0f * std::sin(x * 0.03f + y * 0.02f);
            store.points.push_back({x, y, z});
            bounds.Add(x, y, z);
        }
    }
    bounds.Store(store);
    store.triangles.reserve(std::size_t(2) * (side - 1) * (side - 1));
    for (int j = 0; j + 1 < side; ++j) {
        for (int i = 0; i + 1 < side; ++i) {
            const int a = j * side + i, b = a + 1, c = a + side, d = c + 1;
            store.triangles.push_back({a, b, d});
            store.triangles.push_back({a, d, c});
        }
    }
    store.MarkModelLoaded(false);
}

// The display list the view compiled in its paint before: the points, or the
// faces with their edge flags, one begin/end pair per batch of 65,536.
double CompileReferenceList(const ModelStore& store, GLuint list) {
    constexpr std::size_t kBatch = 65536;
    glFinish();
    const auto start = Clock::now();
    glNewList(list, GL_COMPILE);
    glColor3fv(kModelColour);
    if (store.pointsOnly) {
        std::vector<Vec3f> batch;
        for (std::size_t first = 0; first < store.points.size(); first += kBatch) {
            batch.clear();
            NormalisePoints(store, first, first + kBatch, batch);
            EmitPointsTogether(batch);
        }
    } else {
        const std::vector<std::uint8_t> edges = FirstEdges(store.triangles, store.ActivePoints().size());
        std::vector<SceneFace> batch;
        for (std::size_t first = 0; first < store.triangles.size(); first += kBatch) {
            batch.clear();
            NormaliseTriangles(store, first, first + kBatch, batch, edges);
            EmitFacesTogether(batch);
        }
    }
    glEndList();
    glFinish();
    return Seconds(start);
}

void SetMode(CPavio11View& view, DrawMode mode) {
    if (mode == DrawMode::Points) view.OnViewPoints();
    if (mode == DrawMode::Polygons) view.OnViewPolygons();
    if (mode == DrawMode::Filled) view.OnViewPolygonsFilled();
}

const char* ModeName(DrawMode mode) {
    switch (mode) {
        case DrawMode::Points: return "points";
        case DrawMode::Polygons: return "outline";
        default: return "filled";
    }
}

const DrawMode kModes[] = {DrawMode::Points, DrawMode::Polygons, DrawMode::Filled};

void WaitForPaint(QApplication& app, CPavio11View& view, int paints) {
    while (view.paintCount() == paints) app.processEvents(QEventLoop::AllEvents);
    app.processEvents();  // the composition and swap that follow the paint
}

void Send(CPavio11View& view, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(p), view.mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

void SendCtrl(CPavio11View& view, QEvent::Type type) {
    QKeyEvent event(type, Qt::Key_Control, type == QEvent::KeyPress ? Qt::ControlModifier : Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

enum class Gesture { Camera, Light, Pan };

struct Drag {
    double framesPerSecond = 0.0;
    double wholeAfterRelease = 0.0;  // seconds from the release to the whole model's frame
};

// One drag across the view, each move painted through Qt's paint path (the
// view's paint, composition and buffer swap), then the release.
Drag DragOnce(QApplication& app, CPavio11View& view, int frames, Gesture gesture = Gesture::Camera) {
    const Qt::MouseButton button = gesture == Gesture::Pan ? Qt::RightButton : Qt::LeftButton;
    if (gesture == Gesture::Light) SendCtrl(view, QEvent::KeyPress);
    Send(view, QEvent::MouseButtonPress, QPoint(100, 500), button, button);
    app.processEvents();
    std::vector<double> times;
    for (int i = 1; i <= frames; ++i) {
        const int paints = view.paintCount();
        const auto start = Clock::now();
        Send(view, QEvent::MouseMove, QPoint(100 + i * 7, 500 + i * 3), Qt::NoButton, button);
        WaitForPaint(app, view, paints);
        times.push_back(Seconds(start));
    }
    Drag drag;
    drag.framesPerSecond = 1.0 / Median(times);
    const int paints = view.paintCount();
    const auto start = Clock::now();
    Send(view, QEvent::MouseButtonRelease, QPoint(100 + frames * 7, 500), button, Qt::NoButton);
    if (view.standInPaintCount() > 0) WaitForPaint(app, view, paints);
    drag.wholeAfterRelease = Seconds(start);
    if (gesture == Gesture::Light) SendCtrl(view, QEvent::KeyRelease);
    return drag;
}

// A still repaint of the whole model through Qt's paint path.
double StillFrame(QApplication& app, CPavio11View& view) {
    const int paints = view.paintCount();
    const auto start = Clock::now();
    view.update();
    WaitForPaint(app, view, paints);
    return Seconds(start);
}

// The current framebuffer after drawing the scene with `drawModel`.
std::vector<std::uint32_t> Render(CPavio11View& view, const std::function<void()>& drawModel) {
    view.makeCurrent();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    view.RenderScene(drawModel);
    glFinish();
    std::vector<std::uint32_t> pixels(std::size_t(view.width()) * view.height());
    glReadPixels(0, 0, view.width(), view.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (std::uint32_t& p : pixels) p &= 0x00ffffffu;  // colour only
    return pixels;
}

void SaveShot(CPavio11View& view, const std::function<void()>& drawModel, const QString& path) {
    const std::vector<std::uint32_t> pixels = Render(view, drawModel);
    QImage image(reinterpret_cast<const uchar*>(pixels.data()), view.width(), view.height(), QImage::Format_RGBX8888);
    image.mirrored().convertToFormat(QImage::Format_RGB32).save(path);
}

// Runs the view's build after a change of model through the event loop, with
// a dialog shown at the change, as a command's final report is.
struct Build {
    double standIn = 0.0;         // seconds to the stand-in in the buffers
    double whole = 0.0;           // seconds to the whole model in the buffers
    double longestWait = 0.0;     // the longest the event loop was held meanwhile
    double dialogPainted = -1.0;  // seconds to the dialog's first paint
};

class PaintWatch : public QObject {
public:
    Clock::time_point painted{};
    bool seen = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            painted = Clock::now();
        }
        return QObject::eventFilter(watched, event);
    }
};

Build BuildThroughEvents(QApplication& app, ModelStore& store, CPavio11View& view) {
    Build build;
    QDialog report(&view);
    report.setWindowTitle(QStringLiteral("Report"));
    auto* layout = new QVBoxLayout(&report);
    layout->addWidget(new QLabel(QStringLiteral("Numero Triangoli: %1").arg(store.triangles.size()), &report));
    PaintWatch watch;
    report.installEventFilter(&watch);

    Clock::time_point lastTick = Clock::now();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        build.longestWait = std::max(build.longestWait, Seconds(lastTick));
        lastTick = Clock::now();
    });

    const auto start = Clock::now();
    store.modelChanged = true;
    view.update();
    report.show();
    ticker.start();
    lastTick = Clock::now();
    bool standInSeen = false;
    while (view.building() || !view.wholeModelReady() || !watch.seen) {
        app.processEvents(QEventLoop::AllEvents);
        if (!standInSeen && view.standInReady()) {
            standInSeen = true;
            build.standIn = Seconds(start);
        }
    }
    build.whole = Seconds(start);
    build.dialogPainted = std::chrono::duration<double>(watch.painted - start).count();
    ticker.stop();
    report.hide();
    app.processEvents();
    return build;
}

void DragFigures(QApplication& app, ModelStore& store, CPavio11View& view, ViewState& state, int frames,
                 bool pointsOnly) {
    std::printf("  %-9s %-8s %-5s %9s %16s %8s %21s\n", "drag", "mode", "light", "fps", "whole-frame fps", "ratio",
                "whole after release");
    const auto row = [&](const char* what, DrawMode mode, bool light, Gesture gesture) {
        SetMode(view, mode);
        store.lightOn = light;
        state.angleX = -40.0f;
        state.angleY = 0.0f;
        state.panX = state.panY = 0.0f;
        view.interaction().lightAngleX = 0.0f;
        view.interaction().lightAngleY = 180.0f;
        StillFrame(app, view);  // warm
        const Drag drag = DragOnce(app, view, frames, gesture);
        std::vector<double> still;
        for (int i = 0; i < 3; ++i) still.push_back(StillFrame(app, view));
        const double whole = Median(still);
        std::printf("  %-9s %-8s %-5s %9.1f %16.2f %7.1fx %11.3f s (%.2f frames)\n", what, ModeName(mode),
                    light ? "on" : "off", drag.framesPerSecond, 1.0 / whole, drag.framesPerSecond * whole,
                    drag.wholeAfterRelease, drag.wholeAfterRelease / whole);
    };
    for (DrawMode mode : kModes) {
        if (pointsOnly && mode != DrawMode::Points) continue;  // polygon modes draw points the same
        for (bool light : {false, true}) row("camera", mode, light, Gesture::Camera);
    }
    row("light", pointsOnly ? DrawMode::Points : DrawMode::Filled, true, Gesture::Light);
    row("pan", pointsOnly ? DrawMode::Points : DrawMode::Polygons, false, Gesture::Pan);
    store.lightOn = false;
    state.angleX = state.angleY = 0.0f;
    state.panX = state.panY = 0.0f;
}

struct Setup {
    QApplication& app;
    ModelStore& store;
    ViewState& state;
    CPavio11View& view;
    int frames;
    QString shots;
    double emptyFps;
};

// Every figure for the model `make` puts into the store.
void Measure(Setup& b, const char* name, const std::function<void()>& make) {
    ModelStore& store = b.store;
    ViewState& state = b.state;
    CPavio11View& view = b.view;
    view.makeCurrent();
    store.ResetModel();
    store.modelChanged = false;
    view.BuildDisplayList();  // empty buffers: the memory figures start from the store alone
    const double before = ResidentMegabytes();
    make();
    store.modelChanged = false;
    const double storeMb = ResidentMegabytes() - before;
    std::printf("\n== %s: %zu points, %zu triangles (store %.0f MB) ==\n", name, store.points.size(),
                store.triangles.size(), storeMb);

    // The reference: the display list compiled in the paint, as before.
    view.makeCurrent();
    const double beforeList = ResidentMegabytes();
    ResetPeak();
    const GLuint list = glGenLists(1);
    const double listTime = CompileReferenceList(store, list);
    const double listPeak = PeakMegabytes() - beforeList;
    const double listMb = ResidentMegabytes() - beforeList;

    const double beforeBuild = ResidentMegabytes();
    ResetPeak();
    const Build build = BuildThroughEvents(b.app, store, view);
    const double buildPeak = PeakMegabytes() - beforeBuild;
    const double buildMb = ResidentMegabytes() - beforeBuild;
    std::printf(
        "build after the change: stand-in (%zu faces, %d cells per axis) in %.3f s, whole model in %.3f s; "
        "event loop held at most %.3f s\n",
        view.standInFaceCount(), view.standInCells(), build.standIn, build.whole, build.longestWait);
    std::printf("  reference, the display list compiled in the paint: %.3f s (%.1fx the longest hold)\n", listTime,
                listTime / build.longestWait);
    std::printf("  a dialog shown at the change first painted after %.3f s (the list held it %.3f s: %.0fx)\n",
                build.dialogPainted, listTime, listTime / std::max(build.dialogPainted, 1e-6));
    const double mb = 1024.0 * 1024.0;
    std::printf("  buffers: the whole model %.0f MB (%.0f bytes a %s), the stand-in %.1f MB\n",
                double(view.wholeModelBytes()) / mb,
                double(view.wholeModelBytes()) /
                    double(std::max<std::size_t>(1, store.pointsOnly ? store.points.size() : store.triangles.size())),
                store.pointsOnly ? "point" : "face", double(view.standInBytes()) / mb);
    std::printf(
        "  process memory (the driver's own included): held %.0f MB against the list's %.0f MB (%.2fx), "
        "the store %.0f MB; at the peak of the build %.0f MB against the compile's %.0f MB (%.2fx)\n",
        buildMb, listMb, buildMb / listMb, storeMb, buildPeak, listPeak, buildPeak / listPeak);

    // Whole model against the old list: the same pixels, and the frame time.
    double tWhole = 0.0, tList = 0.0;
    long differ = 0;
    for (DrawMode mode : kModes) {
        for (bool light : {false, true}) {
            SetMode(view, mode);
            store.lightOn = light;
            state.angleX = -40.0f;
            state.angleY = 25.0f;
            auto start = Clock::now();
            const auto whole = Render(view, [&] { view.DrawModel(CPavio11View::ModelDrawing::Whole); });
            tWhole += Seconds(start);
            start = Clock::now();
            const auto old = Render(view, [&] { glCallList(list); });
            tList += Seconds(start);
            for (std::size_t i = 0; i < whole.size(); ++i) differ += whole[i] != old[i];
        }
    }
    glDeleteLists(list, 1);
    std::printf(
        "still frames, whole model against the list, 3 modes x light off/on: %ld pixels differ; "
        "frame time %.2fx the list's\n",
        differ, tWhole / tList);

    std::printf(
        "drags through Qt's paint path (goal: 20 fps or more), against the whole model's still frame "
        "(each drag frame before); the empty view %.0f fps:\n",
        b.emptyFps);
    DragFigures(b.app, store, view, state, b.frames, store.pointsOnly);

    if (!store.pointsOnly) {
        // Silhouette: coverage of the stand-in against the whole model, filled, light off.
        SetMode(view, DrawMode::Filled);
        std::printf("stand-in silhouette, share of the model's pixels that differ in coverage (angle x, angle y):");
        double worst = 0.0, sum = 0.0;
        const float sides[][2] = {{0, 0}, {-40, 0}, {-40, 60}, {-75, 130}, {30, 200}, {90, 0}};
        for (const auto& a : sides) {
            state.angleX = a[0];
            state.angleY = a[1];
            const auto whole = Render(view, [&] { view.DrawModel(CPavio11View::ModelDrawing::Whole); });
            const auto stand = Render(view, [&] { view.DrawModel(CPavio11View::ModelDrawing::StandIn); });
            long covered = 0, off = 0;
            for (std::size_t i = 0; i < whole.size(); ++i) {
                covered += whole[i] != 0;
                off += (whole[i] != 0) != (stand[i] != 0);
            }
            const double share = double(off) / double(std::max(covered, 1L));
            worst = std::max(worst, share);
            sum += share;
            std::printf(" (%g, %g) %.2f%%", a[0], a[1], 100.0 * share);
        }
        std::printf("\n  mean %.2f%%, worst %.2f%%\n", 100.0 * sum / double(std::size(sides)), 100.0 * worst);
        state.angleX = state.angleY = 0.0f;
    }

    if (!b.shots.isEmpty()) {
        QDir().mkpath(b.shots);
        for (DrawMode mode : kModes) {
            for (bool light : {false, true}) {
                SetMode(view, mode);
                store.lightOn = light;
                state.angleX = -50.0f;
                state.angleY = 20.0f;
                for (auto which : {CPavio11View::ModelDrawing::Whole, CPavio11View::ModelDrawing::StandIn}) {
                    const bool whole = which == CPavio11View::ModelDrawing::Whole;
                    SaveShot(
                        view, [&] { view.DrawModel(which); },
                        QString("%1/%2_%3%4_%5.png")
                            .arg(b.shots, QString(name).replace(' ', '_'), ModeName(mode), light ? "_light" : "",
                                 whole ? "whole" : "standin"));
                }
            }
        }
        store.lightOn = false;
        state.angleX = state.angleY = 0.0f;
    }
}

// Frames per second of the whole model through Qt's paint path, by size: what
// a drag costs when the model is drawn whole.
void WholeBySize(Setup& b, const std::vector<long>& sizes) {
    if (sizes.empty()) return;
    std::printf("\nwhole model, frames per second through Qt's paint path (a drag drawing it whole):\n");
    std::printf("  %-22s %8s %8s %8s %8s %8s %8s\n", "model", "points", "lit", "outline", "lit", "filled", "lit");
    for (bool cloud : {false, true}) {
        for (long wanted : sizes) {
            const long items = cloud ? 2 * wanted : wanted;  // points cost about half a face
            const int side = int(std::lround(std::sqrt(cloud ? double(items) : double(items) / 2.0))) + 1;
            MakeTerrain(b.store, side);
            if (cloud) {
                b.store.triangles = {};
                b.store.MarkModelLoaded(true);
            }
            b.view.BuildDisplayList();
            b.store.modelChanged = false;
            std::printf("  %-22s", qPrintable(QString("%1 %2")
                                                  .arg(cloud ? "cloud, points" : "terrain, faces")
                                                  .arg(cloud ? b.store.points.size() : b.store.triangles.size())));
            for (DrawMode mode : kModes) {
                for (bool light : {false, true}) {
                    SetMode(b.view, mode);
                    b.store.lightOn = light;
                    b.state.angleX = -40.0f;
                    std::vector<double> t;
                    for (int i = 0; i < std::max(3, b.frames / 2); ++i) t.push_back(StillFrame(b.app, b.view));
                    std::printf(" %8.1f", 1.0 / Median(t));
                }
            }
            std::printf("\n");
        }
    }
    b.store.lightOn = false;
    b.state.angleX = 0.0f;
}

std::vector<long> Sizes(const char* text) {
    std::vector<long> sizes;
    for (const QString& s : QString(text).split(',', Qt::SkipEmptyParts)) sizes.push_back(s.toLong());
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<long> sizes{200000, 2000000, 10000000};
    std::vector<long> clouds{2000000};
    std::vector<long> small{30000, 60000, 120000, 240000};
    int frames = 10;
    QString shots;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--sizes") && i + 1 < argc) {
            sizes = Sizes(argv[++i]);
        } else if (!std::strcmp(argv[i], "--clouds") && i + 1 < argc) {
            clouds = Sizes(argv[++i]);
        } else if (!std::strcmp(argv[i], "--small") && i + 1 < argc) {
            small = Sizes(argv[++i]);
        } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--screenshots") && i + 1 < argc) {
            shots = argv[++i];
        }
    }

    ModelStore store;
    ViewState state;
    CPavio11View view(store, state);
    view.resize(1280, 1024);
    view.show();
    while (!view.isValid() || view.paintCount() == 0) app.processEvents();
    view.OnInitialUpdate();
    view.makeCurrent();
    std::printf("renderer: %s, view %dx%d, %u hardware threads\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), view.width(), view.height(),
                std::thread::hardware_concurrency());
    std::printf("whole models up to %zu faces or %zu points; larger ones drag their stand-in\n",
                CPavio11View::kWholeFaces, CPavio11View::kWholePoints);

    std::vector<double> empty;
    for (DrawMode mode : kModes) {
        SetMode(view, mode);
        empty.push_back(DragOnce(app, view, frames).framesPerSecond);
    }
    std::printf(
        "camera drag, empty view (Qt's paint, composition and swap), fps (points, outline, filled): "
        "%.1f %.1f %.1f\n",
        empty[0], empty[1], empty[2]);

    Setup setup{app, store, state, view, frames, shots, Median(empty)};
    WholeBySize(setup, small);
    for (long wanted : sizes) {
        const int side = int(std::lround(std::sqrt(double(wanted) / 2.0))) + 1;
        Measure(setup, qPrintable(QString("terrain %1").arg(wanted)), [&] { MakeTerrain(store, side); });
    }
    for (long wanted : clouds) {
        const int side = int(std::lround(std::sqrt(double(wanted))));
        Measure(setup, qPrintable(QString("cloud %1").arg(wanted)), [&] {
            MakeTerrain(store, side);
            store.triangles = {};
            store.MarkModelLoaded(true);
        });
    }
    return 0;
}
