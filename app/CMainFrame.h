// The main window: menu, toolbar and status bar built from the command table,
// the view in the client area, the standard views, the light switch and Help.
// Every command and every idle-time state query passes through OnCmdMsg first.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <memory>

#include "app/CommandTable.h"
#include "app/HelpWindow.h"
#include "model/ModelStore.h"
#include "view/ViewState.h"

class QAction;
class QLabel;
class QToolBar;

namespace pavio {

class CPavio11App;
class CPavio11Doc;
class CPavio11View;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(CPavio11App& app, CPavio11Doc& doc, ModelStore& store, ViewState& viewState);
    ~CMainFrame() override;

    CPavio11View* view() const { return m_view; }
    // What the window shows in place of the view where OpenGL is not available.
    static const char* const kNoOpenGLNotice;

    // Routes one command to its owner, after the routing hook.
    void Route(int number);
    // The routing hook: a pending return to the front view after a change of model.
    void OnCmdMsg();
    // Enabled and ticked states of every command, asked whenever the application goes idle.
    void UpdateCommandStates();

    bool IsEnabled(const Command& command) const;
    bool IsTicked(const Command& command) const;

    void SetRecentFiles(const QStringList& paths);

    // Main frame commands.
    void OnViewToolbar();
    void OnViewStatusBar();
    void OnViewLight();
    void OnViewFront();
    void OnViewLeft();
    void OnViewRight();
    void OnViewTop();
    void OnViewBottom();
    void OnHelp();

    // Help starts this program on the help file (the desktop's opener by
    // default); where it cannot start or fails, Help shows the file itself.
    void SetHelpLauncher(const QString& program) { m_helpProgram = program; }
    // Where Help looks for "Help.txt", in order: the current directory, then
    // the installed copies. Given, these places instead.
    QStringList HelpFileCandidates() const;
    void SetHelpFileCandidates(const QStringList& paths) { m_helpCandidates = paths; }
    // The first candidate that exists, as an absolute path; empty when there is none.
    QString HelpFilePath() const;
    // The window that shows the help file when no editor can, once it was needed.
    HelpWindow* helpWindow() const { return m_helpWindow; }

    // A line in the message pane for a few seconds, or until a command's prompt takes its place.
    void ShowStatus(const QString& text);
    static constexpr int kStatusMilliseconds = 8000;

    // For the tests and the application.
    QAction* action(int number) const { return m_actions.value(number); }
    QToolBar* toolBar() const { return m_toolBar; }
    QLabel* promptPane() const { return m_prompt; }
    QLabel* indicator(int index) const { return m_indicators[static_cast<std::size_t>(index)]; }
    void UpdateLockIndicators();

protected:
    // The window closes only once the person has decided about the changes.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void SetAngles(float angleX, float angleY);
    void ShowHelpWindow(const QString& path);

    CPavio11App& m_app;
    CPavio11Doc& m_doc;
    ModelStore& m_store;
    ViewState& m_viewState;
    CPavio11View* m_view;
    std::unique_ptr<CPavio11View> m_hiddenView;  // the view when no OpenGL can show it
    QToolBar* m_toolBar = nullptr;
    QLabel* m_prompt = nullptr;
    std::array<QLabel*, 3> m_indicators{};
    QHash<int, QAction*> m_actions;
    QStringList m_recentFiles;
    QString m_helpProgram = QStringLiteral("xdg-open");
    QStringList m_helpCandidates;
    QPointer<HelpWindow> m_helpWindow;
    QElapsedTimer m_sinceLockRead;
};

}  // namespace pavio
