// The desktop program where no OpenGL context can be had (Qt's offscreen
// platform): the window says so in place of the view, and importing,
// tessellating and reporting go on as anywhere else.
#include <QLabel>
#include <QSettings>
#include <QtTest>
#include <memory>

#include "app/CMainFrame.h"
#include "app/CPavio11App.h"
#include "app/CommandTable.h"
#include "dialogs/OptionDialogs.h"
#include "dialogs/ReportDialogs.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "view/widget/CPavio11View.h"

using namespace pavio;
using namespace pavio::testing;

class TestWithoutOpenGL : public QObject {
    Q_OBJECT
private slots:
    void theWindowSaysSoAndTheCommandsWork();
};

void TestWithoutOpenGL::theWindowSaysSoAndTheCommandsWork() {
    QVERIFY2(!CPavio11View::OpenGLAvailable(), "this test runs where OpenGL is not available");
    ScopedTempDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.File("settings")));
    WriteWholeFile(dir.File("square.pnt"), "5\n0 0 0\n4 0 1\n0 4 2\n4 4 3\n2 2 9\n");
    auto app = std::make_unique<CPavio11App>();
    app->InitInstance({QString::fromStdString(dir.File("square.pnt"))});
    RunIdle(200);  // painted: the program is still here
    app->frame()->resize(900, 500);
    RunIdle();
    SaveScreenshot(app->frame(), QStringLiteral("without-opengl"));

    auto* notice = qobject_cast<QLabel*>(app->frame()->centralWidget());
    QVERIFY(notice);
    QCOMPARE(notice->objectName(), QStringLiteral("NoOpenGLNotice"));
    QCOMPARE(notice->text(), QString::fromUtf8(CMainFrame::kNoOpenGLNotice));
    QCOMPARE(app->store().pointCount(), 5);

    bool reported = false;
    WhenModal<CTess2DOptionsDlg>([](CTess2DOptionsDlg* dialog) { dialog->accept(); });
    WhenModal<CReport2DDlg>([&](CReport2DDlg* dialog) {
        reported = true;
        dialog->accept();
    });
    app->frame()->action(cmd::kTessel2D)->trigger();
    QVERIFY(reported);
    QCOMPARE(app->store().triangleCount(), 4);
    app->frame()->action(cmd::kViewPolygonsFilled)->trigger();  // the view's commands reach the hidden view
    RunIdle(200);
    QVERIFY(app->frame()->isVisible());
}

QTEST_MAIN(TestWithoutOpenGL)
#include "TestWithoutOpenGL.moc"
