// The pictures of the README: the desktop program driven through a first hour
// on the shipped samples (the terrain tessellated in 2D and drawn in each mode,
// HRBF on it, 3D on the scattered points), its option, waiting and report
// dialogs, each grabbed into a PNG. Run by scripts/screenshots.sh on a private
// X server; ends with status 1 when a view shows nothing but its background.
//   pavio_screenshot_tour SAMPLES_DIR OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/CMainFrame.h"
#include "app/CPavio11App.h"
#include "app/CommandTable.h"
#include "app/QtUserInterface.h"
#include "dialogs/CWaitDlg.h"
#include "dialogs/HrbfSettingsDlg.h"
#include "dialogs/OptionDialogs.h"
#include "dialogs/ReportDialogs.h"
#include "model/WaitDialogs.h"
#include "tests/app/GuiTestSupport.h"
#include "view/widget/CPavio11View.h"

using namespace pavio;
using pavio::testing::RunIdle;

namespace {

QString g_output;
bool g_failed = false;

void Fail(const QString& why) {
    std::fprintf(stderr, "screenshot tour: %s\n", qPrintable(why));
    g_failed = true;
}

void Save(const QImage& image, const QString& name) {
    const QString path = QDir(g_output).filePath(name + QStringLiteral(".png"));
    if (!image.save(path)) Fail(QStringLiteral("cannot write ") + path);
    std::printf("%s\n", qPrintable(path));
}

// The share of pixels that differ from the one in the corner, the view's background.
double DrawnShare(const QImage& image) {
    if (image.isNull()) return 0.0;
    const QRgb background = image.pixel(2, 2);
    qint64 drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) drawn += image.pixel(x, y) != background;
    return static_cast<double>(drawn) / (static_cast<double>(image.width()) * image.height());
}

// The whole main window, after the view has had time to draw; the view itself must show the model.
void ShotOfFrame(CMainFrame& frame, const QString& name) {
    RunIdle(300);
    const QImage view = frame.view()->grabFramebuffer();
    if (DrawnShare(view) < 0.01) Fail(name + QStringLiteral(": the view shows only its background"));
    Save(frame.grab().toImage(), name);
}

// Runs `action` on the next modal dialog of type W to open; the tour fails when none opens in time.
template <class W>
void OnModal(std::function<void(W*)> action, int timeoutMs = 60000) {
    pavio::testing::WhenModal<W>(
        [action](W* target) {
            RunIdle(100);
            action(target);
        },
        timeoutMs,
        [] { Fail(QStringLiteral("a dialog did not open: ") + QString::fromLatin1(W::staticMetaObject.className())); });
}

// Accepts the next dialog of type W, grabbed first into `name` unless that is empty.
template <class W>
void Accept(const QString& name = {}) {
    OnModal<W>([name](W* dialog) {
        if (!name.isEmpty()) Save(dialog->grab().toImage(), name);
        dialog->accept();
    });
}

// A drag over the view as a person makes it: the left button turns the camera, with CTRL held
// (pressed first, as the view wants it) the light, and both buttons move the camera nearer.
void Drag(CPavio11View* view, QPoint by, Qt::MouseButtons buttons, bool ctrl = false) {
    const QPointF from = view->rect().center();
    const QPointF to = from + by;
    const Qt::KeyboardModifiers modifiers = ctrl ? Qt::ControlModifier : Qt::NoModifier;
    if (ctrl) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        QApplication::sendEvent(view, &press);
    }
    auto send = [view, modifiers](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(view, &event);
    };
    Qt::MouseButtons held;
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton})
        if (buttons & button) send(QEvent::MouseButtonPress, from, button, held |= button);
    for (int step = 1; step <= 10; ++step) {
        send(QEvent::MouseMove, from + (to - from) * step / 10.0, Qt::NoButton, held);
        RunIdle(20);
    }
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton})
        if (buttons & button) send(QEvent::MouseButtonRelease, to, button, held &= ~Qt::MouseButtons(button));
    if (ctrl) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QApplication::sendEvent(view, &release);
    }
}

void Turn(CPavio11View* view, QPoint by) { Drag(view, by, Qt::LeftButton); }

// Each waiting dialog as it looks midway: its bars at 60 % and its percentages beside them.
void ShotsOfWaitDialogs(CMainFrame& frame) {
    QtUserInterface ui;
    ui.SetOwner(&frame);
    for (const WaitDialogLayout& layout : AllWaitDialogLayouts()) {
        auto dialog = ui.OpenWaitDialog(layout.kind);
        auto* window = dynamic_cast<CWaitDlg*>(dialog.get());
        if (!window) continue;
        for (const WaitControl& control : layout.controls)
            if (control.type == WaitControlType::Bar) {
                window->SetRange(control.id, 100);
                window->SetPos(control.id, 60);
            }
        // The texts the commands give them (a new text paints the dialog at once, bars included).
        for (const WaitControl& control : layout.controls) {
            if (control.id < 0 || control.type == WaitControlType::Bar) continue;
            if (control.id == wait::kMessageText) window->SetText(control.id, "Tessellation in progress");
            else if (control.id == wait::kLayerNumber) window->SetText(control.id, "3");
            else if (control.type == WaitControlType::Text && control.text.find_first_not_of(' ') == std::string::npos)
                window->SetText(control.id, "60%");
            else window->SetText(control.id, std::string(control.text) + " ");
        }
        window->Refresh();
        // One without texts paints once its interval has passed.
        RunIdle(2 * CWaitDlg::kMinimumPaintIntervalMs);
        window->Refresh();
        RunIdle(100);
        Save(window->grab().toImage(),
             QStringLiteral("wait-") + QString::fromLatin1(layout.className.data(), layout.className.size()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "Uso: pavio_screenshot_tour SAMPLES_DIR OUTPUT_DIR\n");
        return 2;
    }
    const QDir samples(QString::fromLocal8Bit(argv[1]));
    g_output = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(g_output);
    // The tour's recent files stay out of the person's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QDir(g_output).filePath(".settings"));

    CPavio11App app;
    app.doc().tetrahedralizerProgram = PAVIO_DEWALL;
    app.InitInstance({});
    CMainFrame& frame = *app.frame();
    // The private X server has no window manager to size the window: a desktop's size, small enough for a page.
    frame.resize(960, 640);
    RunIdle(200);

    // The terrain in 2D, its report, then each drawing mode over a turned view.
    app.OpenFileByType(samples.filePath(QStringLiteral("terrain.pnt")));
    RunIdle();
    Accept<CTess2DOptionsDlg>(QStringLiteral("dialog-tessellation-2d"));
    Accept<CReport2DDlg>(QStringLiteral("report-2d"));
    frame.action(cmd::kTessel2D)->trigger();
    Turn(frame.view(), QPoint(60, -190));
    frame.action(cmd::kViewPoints)->trigger();
    ShotOfFrame(frame, QStringLiteral("terrain-2d-points"));
    frame.action(cmd::kViewPolygonsFilled)->trigger();
    frame.action(cmd::kViewLight)->trigger();  // shading shows the relief, the light low over the ground
    Drag(frame.view(), QPoint(0, 200), Qt::LeftButton, true);
    ShotOfFrame(frame, QStringLiteral("terrain-2d-filled"));
    frame.action(cmd::kViewLight)->trigger();
    // A hundred thousand edges fill the window: nearer, they show as a net.
    frame.action(cmd::kViewPolygons)->trigger();
    Drag(frame.view(), QPoint(300, 0), Qt::LeftButton | Qt::RightButton);
    ShotOfFrame(frame, QStringLiteral("terrain-2d-polygons"));
    Drag(frame.view(), QPoint(-300, 0), Qt::LeftButton | Qt::RightButton);  // the camera stays for the next

    // HRBF on the same terrain: its settings, the 2D options it nests, its report.
    app.OpenFileByType(samples.filePath(QStringLiteral("terrain.pnt")));
    RunIdle();
    Accept<CHrbfSettingsDlg>(QStringLiteral("dialog-hrbf-settings"));
    Accept<CTess2DOptionsDlg>();
    Accept<CReportHrbfDlg>(QStringLiteral("report-hrbf"));
    frame.action(cmd::kTesselHrbf)->trigger();
    Turn(frame.view(), QPoint(60, -190));
    frame.action(cmd::kViewPolygonsFilled)->trigger();
    frame.action(cmd::kViewLight)->trigger();  // the light where the 2D picture left it
    ShotOfFrame(frame, QStringLiteral("terrain-hrbf-filled"));

    // 3D on the scattered points: the faces that bound the tetrahedra.
    app.OpenFileByType(samples.filePath(QStringLiteral("scattered.pnt")));
    RunIdle();
    Accept<CTess3DOptionsDlg>(QStringLiteral("dialog-tessellation-3d"));
    Accept<CReport3DDlg>(QStringLiteral("report-3d"));
    frame.action(cmd::kTessel3D)->trigger();
    Turn(frame.view(), QPoint(80, -60));
    frame.action(cmd::kViewPolygonsFilled)->trigger();
    ShotOfFrame(frame, QStringLiteral("scattered-3d-filled"));

    ShotsOfWaitDialogs(frame);
    return g_failed ? 1 : 0;
}
