// The OpenGL view on terrain grids of 200,000 and 2,000,000 triangles, at
// 1280 x 1024 (run it under tests/run-under-xvfb.sh, Mesa's software renderer):
//  - display-list compile time, split into Pavio's own reading and normalising
//    and the driver's share, for the view's list (one begin/end pair per batch)
//    and for one begin/end pair per triangle;
//  - frame time per drawing mode, light off and on, of both lists against the
//    same triangles drawn with glDrawArrays from one vertex array;
//  - frames per second of a camera drag through Qt's whole paint path.
// Options: --sizes 200000,2000000  --frames N  --screenshots DIR
#include <GL/gl.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "view/SceneGeometry.h"
#include "view/widget/CPavio11View.h"
#include "view/widget/ListEmitter.h"

using namespace pavio;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A regular grid of side x side points with smooth hills; 2 (side - 1)^2 triangles.
void MakeTerrain(ModelStore& store, int side) {
    store.points.clear();
    store.triangles.clear();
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

// What the view does to the store before any GL call: read and normalise.
double OwnShare(const ModelStore& store) {
    const auto start = Clock::now();
    const std::vector<std::uint8_t> edges = FirstEdges(store.triangles, store.ActivePoints().size());
    std::vector<SceneFace> batch;
    std::size_t faces = 0;
    for (std::size_t first = 0; first < store.triangles.size(); first += 65536) {
        batch.clear();
        NormaliseTriangles(store, first, first + 65536, batch, edges);
        faces += batch.size();
    }
    const double t = Seconds(start);
    if (faces != store.triangles.size()) std::abort();
    return t;
}

// Compiles the faces into list `list` with one begin/end pair per `group`
// triangles (1: one pair per triangle); returns the compile time.
double CompileVariant(const ModelStore& store, GLuint list, std::size_t group) {
    glFinish();
    const auto start = Clock::now();
    glNewList(list, GL_COMPILE);
    glColor3fv(kModelColour);
    std::vector<SceneFace> batch;
    for (std::size_t first = 0; first < store.triangles.size(); first += 65536) {
        batch.clear();
        NormaliseTriangles(store, first, first + 65536, batch);
        const std::span<const SceneFace> faces(batch);
        if (group == 1) {
            EmitFacesSeparately(faces);
        } else {
            for (std::size_t i = 0; i < faces.size(); i += group)
                EmitFacesTogether(faces.subspan(i, std::min(group, faces.size() - i)));
        }
    }
    glEndList();
    glFinish();
    return Seconds(start);
}

struct VertexArray {
    std::vector<float> data;  // normal then position, per vertex
    GLsizei vertices = 0;
};

VertexArray MakeVertexArray(const ModelStore& store) {
    std::vector<SceneFace> faces;
    NormaliseTriangles(store, 0, store.triangles.size(), faces);
    VertexArray va;
    va.data.reserve(faces.size() * 18);
    for (const SceneFace& f : faces)
        for (const Vec3f* v : {&f.a, &f.b, &f.c}) {
            va.data.insert(va.data.end(), f.normal.begin(), f.normal.end());
            va.data.insert(va.data.end(), v->begin(), v->end());
        }
    va.vertices = GLsizei(faces.size() * 3);
    return va;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double OneFrame(const std::function<void()>& draw) {
    glFinish();
    const auto start = Clock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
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

// One camera drag across the view, each move painted through Qt's paint path
// (the view's paint, composition and buffer swap); returns frames per second.
double DragFramesPerSecond(QApplication& app, CPavio11View& view, int frames) {
    const auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(p), view.mapToGlobal(QPointF(p)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(100, 500), Qt::LeftButton);
    app.processEvents();
    std::vector<double> times;
    for (int i = 1; i <= frames; ++i) {
        const int paints = view.paintCount();
        const auto start = Clock::now();
        send(QEvent::MouseMove, QPoint(100 + i * 7, 500 + i * 3), Qt::LeftButton);
        while (view.paintCount() == paints) app.processEvents(QEventLoop::AllEvents);
        app.processEvents();  // the composition and swap that follow the paint
        times.push_back(Seconds(start));
    }
    const double fps = 1.0 / Median(times);
    send(QEvent::MouseButtonRelease, QPoint(100 + frames * 7, 500), Qt::NoButton);
    return fps;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<long> sizes{200000, 2000000};
    int frames = 10;
    QString shots;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--sizes") && i + 1 < argc) {
            sizes.clear();
            for (const QString& s : QString(argv[++i]).split(',')) sizes.push_back(s.toLong());
        } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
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
    std::printf("renderer: %s, view %dx%d\n", reinterpret_cast<const char*>(([&] {
                    view.makeCurrent();
                    return glGetString(GL_RENDERER);
                })()),
                view.width(), view.height());

    const DrawMode modes[] = {DrawMode::Points, DrawMode::Polygons, DrawMode::Filled};
    const auto drag = [&](const char* what) {
        std::vector<double> fps;
        for (DrawMode mode : modes) {
            SetMode(view, mode);
            fps.push_back(DragFramesPerSecond(app, view, frames));
        }
        std::printf("camera drag, %s, frames per second (points, outline, filled): %.1f  %.1f  %.1f\n", what, fps[0],
                    fps[1], fps[2]);
        state.angleX = state.angleY = 0.0f;
    };
    drag("empty store (Qt's paint, composition and swap)");
    for (long wanted : sizes) {
        const int side = int(std::lround(std::sqrt(double(wanted) / 2.0))) + 1;
        MakeTerrain(store, side);
        std::printf("\n== terrain %dx%d points, %zu triangles ==\n", side, side, store.triangles.size());

        const double own = OwnShare(store);
        view.makeCurrent();
        glFinish();
        auto start = Clock::now();
        view.BuildDisplayList();
        glFinish();
        const double compileBatched = Seconds(start);
        store.modelChanged = false;
        std::printf(
            "compile, view's list (one pair per batch): %.3f s  (reading+normalising %.3f s = %.0f%%, driver %.3f s)\n",
            compileBatched, own, 100.0 * own / compileBatched, compileBatched - own);

        drag("view's list");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            for (DrawMode mode : modes) {
                for (int light = 0; light < 2; ++light) {
                    SetMode(view, mode);
                    store.lightOn = light == 1;
                    state.angleX = -50.0f;  // tilted, so that the relief shows
                    view.grabFramebuffer().save(QString("%1/terrain%2_%3%4.png")
                                                    .arg(shots)
                                                    .arg(store.triangles.size())
                                                    .arg(ModeName(mode))
                                                    .arg(light ? "_light" : ""));
                }
            }
            state.angleX = 0.0f;
            store.lightOn = false;
        }

        // The variants live in lists 10, 11, 12; list 1, which the view calls,
        // is recompiled to call one of them (or nothing, for the vertex array).
        view.makeCurrent();
        const std::size_t groups[] = {1, 1024, 65536};
        const char* names[] = {"pair per triangle", "pair per 1024", "pair per 65536"};
        for (int k = 0; k < 3; ++k) {
            const double t = CompileVariant(store, GLuint(10 + k), groups[k]);
            std::printf("compile, %-18s %.3f s  (reading+normalising %.0f%%, driver %.3f s)\n", names[k], t,
                        100.0 * own / t, t - own);
        }
        const VertexArray va = MakeVertexArray(store);
        const auto use = [&](int list) {
            glNewList(1, GL_COMPILE);
            if (list != 0) glCallList(GLuint(list));
            glEndList();
        };
        const auto drawArrays = [&] {
            view.RenderScene();  // the same state and matrices, with an empty list
            glColor3fv(kModelColour);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, 6 * sizeof(float), va.data.data());
            glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), va.data.data() + 3);
            glDrawArrays(GL_TRIANGLES, 0, va.vertices);
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
        };
        std::printf("frame times in ms, median of %d (ratio to glDrawArrays from one vertex array):\n", frames);
        std::printf("  %-8s %-5s %8s %24s %24s %24s\n", "mode", "light", "arrays", names[0], names[1], names[2]);
        for (DrawMode mode : modes) {
            SetMode(view, mode);
            for (int light = 0; light < 2; ++light) {
                store.lightOn = light == 1;
                std::vector<double> times[4];
                for (int round = 0; round <= frames; ++round) {
                    use(0);
                    const double ref = OneFrame(drawArrays);
                    if (round > 0) times[0].push_back(ref);  // round 0 warms up
                    for (int k = 0; k < 3; ++k) {
                        use(10 + k);
                        const double t = OneFrame([&] { view.RenderScene(); });
                        if (round > 0) times[k + 1].push_back(t);
                    }
                }
                const double ref = Median(times[0]);
                std::printf("  %-8s %-5s %8.1f", ModeName(mode), light ? "on" : "off", ref * 1e3);
                for (int k = 0; k < 3; ++k) {
                    const double t = Median(times[k + 1]);
                    std::printf(" %15.1f (%.2fx)", t * 1e3, t / ref);
                }
                std::printf("\n");
            }
        }
        store.lightOn = false;
        glDeleteLists(10, 3);
        // Put the view's own list back for the next size.
        store.modelChanged = true;
        view.BuildDisplayList();
        store.modelChanged = false;
    }
    return 0;
}
