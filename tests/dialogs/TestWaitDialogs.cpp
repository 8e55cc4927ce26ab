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
#include <climits>

#include "app/QtUserInterface.h"
#include "dialogs/CWaitDlg.h"
#include "tests/app/GuiTestSupport.h"

using namespace pavio;
using namespace pavio::testing;

namespace {

// Opens waiting dialogs through QtUserInterface and checks the CWaitDlg behind each one. The
// dialogs are compared with their layout table, then driven through the WaitDialog interface with
// SetRange, SetPos, SetText and Refresh, while the widgets are read directly. The last test runs a
// busy loop without processing events, grabs the real screen twice on the way and compares the
// filled pixels of the two grabs. All tests share one owner window, which has to be shown and
// handed to the interface before the first dialog opens.
CWaitDlg* AsDialog(const std::unique_ptr<WaitDialog>& dialog) { return dynamic_cast<CWaitDlg*>(dialog.get()); }

// What the X server really shows of a widget, not what the widget would paint now.
QImage OnScreen(QWidget* widget) {
    // Window 0 below means the whole screen, so the widget's corner is first turned into global
    // coordinates. Anything lying over the widget would be grabbed with it.
    const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// Pixels of the bar's filled part: the highlight colour, bluish against grey.
int FilledPixels(const QImage& image) {
    int filled = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Grey has equal channels and never passes. The margin of 40 also leaves out faint
            // tints: (48, 140, 198) counts, (200, 205, 220) does not.
            if (c.blue() > c.red() + 40) ++filled;
        }
    return filled;
}

// Burns processor time instead of sleeping, and lets no event through. The LL makes the product 64
// bits wide: 150 microseconds become 150000 ns.
void Spin(int microseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.nsecsElapsed() < microseconds * 1000LL) {
    }
}

}  // namespace

class TestWaitDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void builtFromTheirTable();
    void thePersonCannotCloseThem();
    void rangesSpanTheWholeBar_data();
    void rangesSpanTheWholeBar();
    void paintsWhileTheLoopRunsOnTheGuiThread();

private:
    // Declared before ui_, so it is destroyed after it and the pointer given to SetOwner stays
    // valid as long as ui_ lives.
    QWidget owner_;
    QtUserInterface ui_;
};

void TestWaitDialogs::initTestCase() {
    owner_.resize(400, 300);
    owner_.show();
    // Showing a window is asynchronous; this waits until the window system has really exposed it.
    QVERIFY(QTest::qWaitForWindowExposed(&owner_));
    ui_.SetOwner(&owner_);
}

void TestWaitDialogs::builtFromTheirTable() {
    for (const WaitDialogLayout& layout : AllWaitDialogLayouts()) {
        // Data and size go together, so the text needs no terminating zero. Class names are read
        // as Latin-1, captions and control texts as UTF-8.
        const QString name = QString::fromLatin1(layout.className.data(), layout.className.size());
        auto dialog = ui_.OpenWaitDialog(layout.kind);
        CWaitDlg* window = AsDialog(dialog);
        QVERIFY2(window, qPrintable(name));
        QCOMPARE(window->objectName(), name);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QCOMPARE(window->parentWidget(), &owner_);
        QCOMPARE(window->windowTitle(), QString::fromUtf8(layout.caption.data(), layout.caption.size()));
        QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(window->findChildren<QPushButton*>().isEmpty());
        const QPoint centre = window->screen()->availableGeometry().center();
        // The distance is |dx| + |dy|, so being 2 pixels off both ways still passes. This leaves
        // room for the rounding of centres.
        QVERIFY((window->geometry().center() - centre).manhattanLength() <= 4);

        QStringList labels;
        for (QLabel* label : window->findChildren<QLabel*>()) labels << label->text();
        for (const WaitControl& control : layout.controls) {
            const QString text = QString::fromUtf8(control.text.data(), control.text.size());
            // Controls with a negative id cannot be looked up by number, so it is enough that some
            // label of the dialog carries their text.
            if (control.id < 0) {
                QVERIFY2(labels.contains(text), qPrintable(name + ": " + text));
                continue;
            }
            // The other controls have their id, written in decimal, as object name.
            QWidget* widget = window->findChild<QWidget*>(QString::number(control.id));
            QVERIFY2(widget, qPrintable(name + ": " + QString::number(control.id)));
            switch (control.type) {
                // A bar has no text to compare, so it leaves the switch after its start value is
                // checked.
                case WaitControlType::Bar:
                    QVERIFY(qobject_cast<QProgressBar*>(widget));
                    QCOMPARE(qobject_cast<QProgressBar*>(widget)->value(), 0);
                    break;
                case WaitControlType::ReadOnly:
                    // A read-only field must also show the table's text, hence the fall through to
                    // the comparison.
                    QVERIFY(qobject_cast<QLineEdit*>(widget)->isReadOnly());
                    [[fallthrough]];
                default:
                    QCOMPARE(window->text(control.id), text);
            }
        }
        SaveScreenshot(window, name);
    }
}

void TestWaitDialogs::thePersonCannotCloseThem() {
    auto dialog = ui_.OpenWaitDialog(WaitDialogKind::Message);
    CWaitDlg* window = AsDialog(dialog);
    // close() returns false when the close event is refused. Escape is tried separately because a
    // QDialog normally answers it with reject() rather than close().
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
    QTest::newRow("beyond 65535") << qint64(100000);
    // 5000000000 is above the largest 32-bit int, 2147483647, while QProgressBar counts in int, so
    // this range has to be scaled to fit.
    QTest::newRow("beyond int") << qint64(5000000000LL);
}

void TestWaitDialogs::rangesSpanTheWholeBar() {
    QFETCH(qint64, count);
    auto dialog = ui_.OpenWaitDialog(WaitDialogKind::PointsLoad);
    QProgressBar* bar = AsDialog(dialog)->bar(wait::kPointsBar);
    dialog->SetRange(wait::kPointsBar, count);
    // The middle and the last item: for a count of 10, positions 5 and 9, expected at 0.5 and 0.9
    // of the bar.
    for (qint64 position : {count / 2, count - 1}) {
        dialog->SetPos(wait::kPointsBar, position);
        // Lets the minimum paint interval pass, so that the refresh does not come too soon after
        // the previous one.
        QTest::qSleep(CWaitDlg::kMinimumPaintIntervalMs + 5);
        dialog->Refresh();
        QCOMPARE(bar->minimum(), 0);
        // The share is compared, not the raw value, since a scaled bar's maximum need not equal
        // the count. The cast keeps the division from being an integer one.
        const double shown = double(bar->value()) / bar->maximum();
        QVERIFY2(qAbs(shown - double(position) / double(count)) < 1e-6, qPrintable(QString::number(shown)));
    }
}

void TestWaitDialogs::paintsWhileTheLoopRunsOnTheGuiThread() {
    // Zero items: the bar stays empty and never turns into a busy indicator.
    {
        auto dialog = ui_.OpenWaitDialog(WaitDialogKind::Filter);
        dialog->SetRange(wait::kFilterBar, 0);
        QProgressBar* bar = AsDialog(dialog)->bar(wait::kFilterBar);
        // QProgressBar turns into a busy indicator when minimum and maximum are both 0, so the
        // range must stay open even with nothing to count.
        QVERIFY(bar->maximum() > bar->minimum());
        QCOMPARE(bar->value(), 0);
    }

    auto dialog = ui_.OpenWaitDialog(WaitDialogKind::Filter);
    CWaitDlg* window = AsDialog(dialog);
    QProgressBar* bar = window->bar(wait::kFilterBar);
    // At 150 microseconds or more for each item, the loop lasts at least 0.6 seconds.
    const qint64 n = 4000;
    dialog->SetRange(wait::kFilterBar, n);
    QImage quarter, threeQuarters;
    for (qint64 i = 0; i < n; ++i) {
        Spin(150);  // the work of one item; no event is processed in this loop
        dialog->SetPos(wait::kFilterBar, i);
        dialog->SetText(wait::kFilterPercent, PercentText(i, n));
        dialog->Refresh();
        // Taken after Refresh, at items 1000 and 3000 of 4000. No event loop runs in between, so
        // whatever is seen was painted from inside the loop.
        if (i == n / 4) quarter = OnScreen(window);
        if (i == 3 * n / 4) threeQuarters = OnScreen(window);
    }
    // The grabs begin at the window's corner, so the bar's place is needed in window coordinates,
    // not in global ones.
    const QRect barArea(bar->mapTo(window, QPoint(0, 0)), bar->size());
    const int early = FilledPixels(quarter.copy(barArea));
    const int late = FilledPixels(threeQuarters.copy(barArea));
    const QString dir = qEnvironmentVariable("PAVIO_SCREENSHOTS");
    // Saved before the checks, so that a failing run leaves its pictures too.
    if (!dir.isEmpty()) {
        quarter.save(dir + "/wait-loop-25.png");
        threeQuarters.save(dir + "/wait-loop-75.png");
    }
    QVERIFY2(early > 0, "nothing of the bar was painted a quarter of the way in");
    // From 25% to 75% the filled part should grow about threefold. Asking for more than twofold
    // leaves room for a paint that lags a little behind.
    QVERIFY2(late > 2 * early, qPrintable(QStringLiteral("%1 then %2 pixels").arg(early).arg(late)));
    // The percentage beside the bar was painted too: its part of the screen changed.
    const QRect percentArea(window->findChild<QLabel*>("1001")->mapTo(window, QPoint(0, 0)),
                            window->findChild<QLabel*>("1001")->size());
    QVERIFY(quarter.copy(percentArea) != threeQuarters.copy(percentArea));
    // The loop's last state is what the dialog holds at the end: n - 1, never 100%.
    QCOMPARE(window->text(wait::kFilterPercent), QStringLiteral("99%"));
}

QTEST_MAIN(TestWaitDialogs)
#include "TestWaitDialogs.moc"
