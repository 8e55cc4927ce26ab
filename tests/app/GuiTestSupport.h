// Helpers for driving the desktop program in Qt Test: answering modal dialogs
// from timers, collecting message boxes, letting the event loop go idle and
// saving screenshots when PAVIO_SCREENSHOTS names a directory.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace pavio::testing {

// Runs `action` on the next modal dialog of type W to open. If none opens in
// time, the test fails (or `missing` runs, where given) and whatever modal
// window is up is closed, so that a broken test never hangs.
template <class W>
void WhenModal(std::function<void(W*)> action, int timeoutMs = 5000, std::function<void()> missing = {}) {
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        W* target = qobject_cast<W*>(modal);
        if (target && modal != before.data() && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            action(target);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            if (missing) missing();
            else QTest::qFail("the expected modal dialog did not open", __FILE__, __LINE__);
            if (modal && modal != before.data()) modal->close();
        }
    });
    timer->start(10);
}

// Accepts every message box that opens while it lives and keeps its text.
class MessageCatcher {
public:
    MessageCatcher() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible() || m_handled.contains(box)) continue;
                m_handled << box;
                texts << box->text();
                captions << box->windowTitle();
                icons << box->icon();
                box->accept();
            }
        });
        m_timer.start(10);
    }
    QStringList texts;
    QStringList captions;
    QList<QMessageBox::Icon> icons;

private:
    QTimer m_timer;
    QList<QPointer<QMessageBox>> m_handled;
};

// Lets the event loop wait for events once, which is when the program refreshes its command states.
inline void RunIdle(int milliseconds = 30) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

inline void SaveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("PAVIO_SCREENSHOTS");
    if (dir.isEmpty() || !widget) return;
    QDir().mkpath(dir);
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

}  // namespace pavio::testing
