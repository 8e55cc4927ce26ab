// The desktop program started where it cannot show a window: it says so in
// Italian, with how to run it, and ends with status 1 instead of Qt's abort;
// on the display the tests run on it starts as ever.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

class TestStartWithoutDisplay : public QObject {
    Q_OBJECT

private slots:
    void refusesWithAMessage_data() {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("why");
        QTest::newRow("no display") << QStringList{} << QStringList{}
                                    << QStringLiteral("DISPLAY e WAYLAND_DISPLAY non sono impostate");
        QTest::newRow("a display that cannot be opened")
            << QStringList{QStringLiteral("DISPLAY=:65123")} << QStringList{}
            << QStringLiteral("lo schermo X \":65123\" (DISPLAY) non si può aprire");
        QTest::newRow("xcb named without a display") << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")}
                                                     << QStringList{} << QStringLiteral("DISPLAY non è impostata");
        QTest::newRow("a display named on the command line")
            << QStringList{}
            << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--display"),
                           QStringLiteral(":65123")}
            << QStringLiteral("lo schermo X \":65123\" (-display) non si può aprire");
    }

    void refusesWithAMessage() {
        QFETCH(QStringList, variables);
        QFETCH(QStringList, arguments);
        QFETCH(QString, why);
        // Nothing of the tests' own display: only what the row gives.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QProcessEnvironment::systemEnvironment().value("PATH"));
        for (const QString& variable : variables)
            environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
        QProcess pavio;
        pavio.setProcessEnvironment(environment);
        pavio.start(QStringLiteral(PAVIO_PROGRAM), arguments);
        QVERIFY(pavio.waitForFinished(30000));
        QCOMPARE(pavio.exitStatus(), QProcess::NormalExit);
        QCOMPARE(pavio.exitCode(), 1);
        const QString err = QString::fromUtf8(pavio.readAllStandardError());
        QVERIFY2(err.startsWith(QStringLiteral("pavio: non posso aprire la finestra: ") + why + "."), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("DISPLAY=:0 pavio")) && err.contains(QStringLiteral("pavio-batch")),
                 qPrintable(err));
    }

    void startsOnTheTestsDisplay() {
        QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));
        // Its private working directory goes where the test cleans up: the kill below leaves it behind.
        QTemporaryDir cache;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
        QProcess pavio;
        pavio.setProcessEnvironment(environment);
        pavio.start(QStringLiteral(PAVIO_PROGRAM), QStringList{});
        QVERIFY(pavio.waitForStarted());
        const bool ended = pavio.waitForFinished(3000);
        const QString err = QString::fromUtf8(pavio.readAllStandardError());
        QVERIFY2(!ended, qPrintable(QStringLiteral("ended with %1: %2").arg(pavio.exitCode()).arg(err)));
        QVERIFY2(!err.contains(QStringLiteral("non posso aprire la finestra")), qPrintable(err));
        pavio.kill();
        pavio.waitForFinished();
    }
};

}  // namespace

QTEST_GUILESS_MAIN(TestStartWithoutDisplay)
#include "MainTest.moc"
