// The waiting dialogs: built from their table, modeless and untouchable, and
// painted on the screen while a loop runs on the user-interface thread with
// no event loop at all.
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <climits>
#include <random>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "app/QtUserInterface.h"
#include "dialogs/CWaitDlg.h"
#include "tess2d/Pipeline.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/support/TempDir.h"

using namespace pavio;
using namespace pavio::testing;

namespace {

// The result is null if the port returned some other kind of dialog. The unique_ptr keeps
// ownership, so the pointer is good only while that lives.
CWaitDlg* AsDialog(const std::unique_ptr<WaitDialog>& dialog) { return dynamic_cast<CWaitDlg*>(dialog.get()); }

// What the X server really shows of a widget, not what the widget would paint now.
QImage OnScreen(QWidget* widget) {
    // The grab is made from the root window, so the widget's corner has to be turned into global
    // coordinates first.
    const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// Pixels of the bar's filled part: the highlight colour, bluish against grey.
int FilledPixels(const QImage& image) {
    int filled = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Greys have equal channels and fail the test whatever their brightness: 200 is not
            // above 200 + 40. The margin also keeps faintly tinted pixels out of the count.
            if (c.blue() > c.red() + 40) ++filled;
        }
    return filled;
}

// The X server's picture of the first mapped top-level window titled `title`,
// taken on this thread's own connection while the program's thread is busy:
// it counts the window's dark pixels (drawn text), or -1 when no such window
// appeared within `patience`.
int DarkPixelsOfWindow(const char* title, std::chrono::milliseconds patience, std::chrono::milliseconds settle) {
    // An Xlib connection of its own keeps this thread away from the one Qt is using on the other
    // thread.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return -1;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    Window found = 0;
    // Polls every 5 ms, since the window may not exist yet when the thread starts.
    while (!found && std::chrono::steady_clock::now() < deadline) {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        // Only direct children of the root window are examined, so the title has to be on a
        // top-level window itself.
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned int k = 0; k < count && !found; ++k) {
                char* name = nullptr;
                XWindowAttributes attributes;
                // A window can carry its title before it is mapped, so being viewable is checked
                // as well. XFetchName allocates the name, which is why it is freed below for
                // matches and mismatches alike.
                if (XFetchName(display, children[k], &name) && name && std::string(name) == title &&
                    XGetWindowAttributes(display, children[k], &attributes) && attributes.map_state == IsViewable)
                    found = children[k];
                if (name) XFree(name);
            }
            if (children) XFree(children);
        }
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stays -1 when no window was found and also when the server gives no image of it, so 0 means
    // a picture was taken and had no dark pixel.
    int dark = -1;
    if (found) {
        // A window just mapped may still be blank. The pause gives the drawing time to arrive, and
        // the size is read only afterwards.
        std::this_thread::sleep_for(settle);
        XWindowAttributes attributes;
        XGetWindowAttributes(display, found, &attributes);
        if (XImage* image = XGetImage(display, found, 0, 0, static_cast<unsigned>(attributes.width),
                                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
            dark = 0;
            QImage shot(attributes.width, attributes.height, QImage::Format_RGB32);
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    // The shifts take a pixel with eight bits per channel and red in the highest
                    // of the three bytes.
                    const unsigned long r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
                    // Dark means an average channel value under 100: black text sums to 0 and
                    // counts, a light grey of 240 sums to 720 and does not.
                    dark += (r + g + b) < 3 * 100;
                    shot.setPixel(x, y, qRgb(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)));
                }
            XDestroyImage(image);
            const QString screenshots = qEnvironmentVariable("PAVIO_SCREENSHOTS");
            if (!screenshots.isEmpty()) shot.save(screenshots + "/wait-dialog-141-triangulating.png");
        }
    }
    XCloseDisplay(display);
    return dark;
}

// Burns the time instead of sleeping or waiting in Qt, so the thread stays busy and no event is
// handled meanwhile.
void Spin(int microseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.nsecsElapsed() < microseconds * 1000LL) {}
}

}  // namespace

// The tests share one owner window and one user interface, and each opens its own dialog through
// the port. The dialog closes when the unique_ptr holding it goes out of scope.
class TestWaitDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void builtFromTheirTable();
    void thePersonCannotCloseThem();
    void rangesSpanTheWholeBar_data();
    void rangesSpanTheWholeBar();
    void paintsWhileTheLoopRunsOnTheGuiThread();
    void itsLastTextIsOnScreenWhileTheTriangulatorRuns();

private:
    // Declared before m_ui, so it is destroyed after the object that was given its address.
    QWidget m_owner;
    QtUserInterface m_ui;
};

// Qt Test calls this before the first test. The owner must be exposed by then, because the dialogs
// take it as their parent.
void TestWaitDialogs::initTestCase() {
    m_owner.resize(400, 300);
    m_owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_owner));
    m_ui.SetOwner(&m_owner);
}

void TestWaitDialogs::builtFromTheirTable() {
    // The expected values come from the same table the dialogs are built from, so a new layout is
    // covered here without a new test.
    for (const WaitDialogLayout& layout : AllWaitDialogLayouts()) {
        // Text from the table is converted with its explicit length, so it need not end in a zero
        // byte.
        const QString name = QString::fromLatin1(layout.className.data(), layout.className.size());
        auto dialog = m_ui.OpenWaitDialog(layout.kind);
        CWaitDlg* window = AsDialog(dialog);
        QVERIFY2(window, qPrintable(name));
        QCOMPARE(window->objectName(), name);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QCOMPARE(window->parentWidget(), &m_owner);
        QCOMPARE(window->windowTitle(), QString::fromUtf8(layout.caption.data(), layout.caption.size()));
        QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(window->findChildren<QPushButton*>().isEmpty());
        const QPoint centre = window->screen()->availableGeometry().center();
        // The two offsets are added: 2 pixels across and 2 down still pass, 3 and 2 do not. This
        // leaves room for halves lost when odd sizes are centred.
        QVERIFY((window->geometry().center() - centre).manhattanLength() <= 4);

        QStringList labels;
        for (QLabel* label : window->findChildren<QLabel*>()) labels << label->text();
        for (const WaitControl& control : layout.controls) {
            const QString text = QString::fromUtf8(control.text.data(), control.text.size());
            // A control with a negative id has no object name to look up, so its text is sought
            // among all the labels.
            if (control.id < 0) {
                QVERIFY2(labels.contains(text), qPrintable(name + ": " + text));
                continue;
            }
            // Controls with an id carry it in decimal as their object name.
            QWidget* widget = window->findChild<QWidget*>(QString::number(control.id));
            QVERIFY2(widget, qPrintable(name + ": " + QString::number(control.id)));
            switch (control.type) {
                case WaitControlType::Bar:
                    QVERIFY(qobject_cast<QProgressBar*>(widget));
                    QCOMPARE(qobject_cast<QProgressBar*>(widget)->value(), 0);
                    break;
                case WaitControlType::ReadOnly:
                    QVERIFY(qobject_cast<QLineEdit*>(widget)->isReadOnly());
                    // A read-only field must also show its text from the table, so it goes on to
                    // the common check.
                    [[fallthrough]];
                default: QCOMPARE(window->text(control.id), text);
            }
        }
        SaveScreenshot(window, name);
    }
}

void TestWaitDialogs::thePersonCannotCloseThem() {
    auto dialog = m_ui.OpenWaitDialog(WaitDialogKind::Message);
    CWaitDlg* window = AsDialog(dialog);
    // close() returns false when the widget refuses the close event. Escape is tried as well,
    // since a QDialog normally treats it as reject.
    QVERIFY(!window->close());
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(window->isVisible());
    dialog->SetText(wait::kMessageText, "Tessellation in progress");
    dialog->Refresh();
    QCOMPARE(window->text(wait::kMessageText), QStringLiteral("Tessellation in progress"));
    SaveScreenshot(window, "CMessageWaitDlg-text");
}

void TestWaitDialogs::rangesSpanTheWholeBar_data() {
    QTest::addColumn<qint64>("count");
    QTest::newRow("small") << qint64(10);
    // The last two rows pass the 16-bit limit and the int limit of 2147483647. QProgressBar itself
    // counts in int, so 5000000000 can be shown only after scaling.
    QTest::newRow("beyond 65535") << qint64(100000);
    QTest::newRow("beyond int") << qint64(5000000000LL);
}

void TestWaitDialogs::rangesSpanTheWholeBar() {
    QFETCH(qint64, count);
    auto dialog = m_ui.OpenWaitDialog(WaitDialogKind::PointsLoad);
    QProgressBar* bar = AsDialog(dialog)->bar(wait::kPointsBar);
    dialog->SetRange(wait::kPointsBar, count);
    // The middle and the last item are tried: with a count of 10 these are 5 and 9, shown as 0.5
    // and 0.9 of the bar.
    for (qint64 position : {count / 2, count - 1}) {
        dialog->SetPos(wait::kPointsBar, position);
        // Waits longer than the dialog's minimum interval between paints, so that the refresh is
        // not passed over as too early.
        QTest::qSleep(CWaitDlg::kMinimumPaintIntervalMs + 5);
        dialog->Refresh();
        QCOMPARE(bar->minimum(), 0);
        // Compares fractions because the bar's own maximum need not equal the count.
        const double shown = double(bar->value()) / bar->maximum();
        QVERIFY2(qAbs(shown - double(position) / double(count)) < 1e-6, qPrintable(QString::number(shown)));
    }
}

void TestWaitDialogs::paintsWhileTheLoopRunsOnTheGuiThread() {
    // Zero items: the bar stays empty and never turns into a busy indicator.
    {
        auto dialog = m_ui.OpenWaitDialog(WaitDialogKind::Filter);
        dialog->SetRange(wait::kFilterBar, 0);
        QProgressBar* bar = AsDialog(dialog)->bar(wait::kFilterBar);
        // Qt draws a bar whose minimum and maximum are both 0 as a busy indicator, so the range
        // must stay open even with no items.
        QVERIFY(bar->maximum() > bar->minimum());
        QCOMPARE(bar->value(), 0);
    }

    auto dialog = m_ui.OpenWaitDialog(WaitDialogKind::Filter);
    CWaitDlg* window = AsDialog(dialog);
    QProgressBar* bar = window->bar(wait::kFilterBar);
    // At 150 microseconds each, 4000 items keep the thread busy for at least 0.6 seconds, long
    // enough for many paints.
    const qint64 n = 4000;
    dialog->SetRange(wait::kFilterBar, n);
    QImage quarter, threeQuarters;
    for (qint64 i = 0; i < n; ++i) {
        Spin(150);  // the work of one item; no event is processed in this loop
        dialog->SetPos(wait::kFilterBar, i);
        dialog->SetText(wait::kFilterPercent, PercentText(i, n));
        dialog->Refresh();
        // The pictures have to be taken inside the loop, at items 1000 and 3000. Once it has ended
        // there is only the final state to see.
        if (i == n / 4) quarter = OnScreen(window);
        if (i == 3 * n / 4) threeQuarters = OnScreen(window);
    }
    // The grabs cover the whole window, so the bar's area is expressed in window coordinates
    // before it is cut out.
    const QRect barArea(bar->mapTo(window, QPoint(0, 0)), bar->size());
    const int early = FilledPixels(quarter.copy(barArea));
    const int late = FilledPixels(threeQuarters.copy(barArea));
    const QString dir = qEnvironmentVariable("PAVIO_SCREENSHOTS");
    if (!dir.isEmpty()) {
        quarter.save(dir + "/wait-loop-25.png");
        threeQuarters.save(dir + "/wait-loop-75.png");
    }
    QVERIFY2(early > 0, "nothing of the bar was painted a quarter of the way in");
    // Between a quarter and three quarters the filled part should about triple. Asking for more
    // than double leaves room for a paint that lags behind the position.
    QVERIFY2(late > 2 * early, qPrintable(QStringLiteral("%1 then %2 pixels").arg(early).arg(late)));
    // The percentage beside the bar was painted too: its part of the screen changed.
    const QRect percentArea(window->findChild<QLabel*>("1001")->mapTo(window, QPoint(0, 0)),
                            window->findChild<QLabel*>("1001")->size());
    QVERIFY(quarter.copy(percentArea) != threeQuarters.copy(percentArea));
    // The loop's last state is what the dialog holds at the end: n - 1, never 100%.
    QCOMPARE(window->text(wait::kFilterPercent), QStringLiteral("99%"));
}

// The triangulator cannot refresh the dialog: what the dialog was last told
// must be on screen while it runs, seconds long on a large set.
void TestWaitDialogs::itsLastTextIsOnScreenWhileTheTriangulatorRuns() {
    ScopedTempDir dir;
    // The fixed seed gives the same points on each run with the same library.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 1000.0f);
    // The set is this large so that the triangulator is still running when the watcher has found
    // the window and waited its 300 ms.
    std::vector<ModelPoint> points(1500000);
    for (ModelPoint& p : points) p = {u(rng), u(rng), 0.0f};
    Tess2DOptions options;
    InitOnOpen(options);
    // Starts at a value the watcher cannot return, so -2 in the failure message would tell an
    // unset result from -1, no picture.
    std::atomic<int> dark{-2};
    // The watcher must start first, because the call below holds this thread until the
    // triangulation is over.
    std::thread watcher(
        [&] { dark = DarkPixelsOfWindow("Waiting...", std::chrono::seconds(20), std::chrono::milliseconds(300)); });
    const auto result = tess2d::RunTessellation2D(points, options, 0.5, dir.path(), m_ui);
    // Joins before any check: a failed QVERIFY returns from the function, and destroying a thread
    // that is still joinable ends the program.
    watcher.join();
    QVERIFY(!result.triangles.empty());
    // The threshold also turns down -1 and 0, so a missing window and a blank one both fail.
    QVERIFY2(dark.load() > 30, qPrintable(QStringLiteral("%1 dark pixels in dialog 141").arg(dark.load())));
}

// Creates the application and runs the private slots as tests. The class has Q_OBJECT in a source
// file, so its moc output is included below.
QTEST_MAIN(TestWaitDialogs)
#include "CWaitDlgTest.moc"
