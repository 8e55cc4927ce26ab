/*
 * Builds the menus, toolbar and status bar from the command table and keeps them in step with the
 * model. A click goes to Route, which looks up the command, checks its rule, runs its handler and
 * refreshes the states; the same refresh runs before each wait of the event loop. m_actions, keyed
 * by command number, ties the pieces together: BuildMenus fills it, while the toolbar, the recent
 * files and the refresh read it, so BuildMenus has to run first. Opening files and asking about
 * unsaved changes are left to CPavio11App.
 */
#include "app/CMainFrame.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app/CPavio11App.h"
#include "app/HelpWindow.h"
#include "app/LockIndicators.h"
#include "dialogs/DialogSupport.h"
#include "model/CPavio11Doc.h"
#include "textio/InputFile.h"
#include "view/widget/CPavio11View.h"

static void InitAppResources() { Q_INIT_RESOURCE(app); }

namespace pavio {

CMainFrame::CMainFrame(CPavio11App& app, CPavio11Doc& doc, ModelStore& store, ViewState& viewState)
    : m_app(app), m_doc(doc), m_store(store), m_viewState(viewState) {
    InitAppResources();
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/pavio.svg")));
    if (CPavio11View::OpenGLAvailable()) {
        m_view = new CPavio11View(store, viewState, this);
        setCentralWidget(m_view);
    } else {
        // Without OpenGL the view is never shown (showing it would end the program): the commands
        // still reach it, and the window says why there is no model to see.
        m_hiddenView = std::make_unique<CPavio11View>(store, viewState, nullptr);
        // This view has no parent widget, so m_hiddenView owns and deletes it, while the shown one
        // belongs to the frame. In both cases m_view is set, so handlers and IsTicked use it
        // without a null check.
        m_view = m_hiddenView.get();
        auto* notice = new QLabel(QString::fromUtf8(kNoOpenGLNotice), this);
        notice->setObjectName(QStringLiteral("NoOpenGLNotice"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        setCentralWidget(notice);
    }
    m_view->setObjectName(QStringLiteral("CPavio11View"));
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    setAcceptDrops(true);

    // The framework's idle time: every time the event loop is about to wait.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &CMainFrame::UpdateCommandStates);
    // The lock keys may change while another window has the keyboard.
    auto* lockTimer = new QTimer(this);
    connect(lockTimer, &QTimer::timeout, this, &CMainFrame::UpdateLockIndicators);
    lockTimer->start(250);
    // Comes last because it ends in the first state refresh, which reads the view, the toolbar and
    // the lock indicators.
    SetRecentFiles({});
}

// Defined here, where CPavio11View is a complete type; the header only declares it, and
// m_hiddenView needs the full type to delete it.
CMainFrame::~CMainFrame() = default;

const char* const CMainFrame::kNoOpenGLNotice =
    "OpenGL non è disponibile su questo schermo: il modello non può essere mostrato.\n"
    "Importazioni, tessellazioni, esportazioni e resoconti funzionano come sempre; "
    "pavio-batch esegue gli stessi comandi dalla riga di comando.";

void CMainFrame::BuildMenus() {
    QHash<QString, QMenu*> menus;
    auto menuFor = [&](std::string_view path) {
        const QString key = Qs(path);
        if (QMenu* menu = menus.value(key)) return menu;
        QMenu* menu = nullptr;
        // "&File/&Import..." has its slash at 5, so the parent key is "&File" and the new submenu
        // is titled "&Import...".
        const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) {
            menu = menuBar()->addMenu(key);
        } else {
            // The parent has to be in the hash already, since a missing key gives a null pointer
            // that the next line uses. The table therefore names a menu before its submenus.
            QMenu* parent = menus.value(key.left(slash));
            menu = parent->addMenu(key.mid(slash + 1));
        }
        menus.insert(key, menu);
        return menu;
    };

    for (const Command& command : CommandTable()) {
        QMenu* menu = menuFor(command.menu);
        // A separator gets no action, so 0 never becomes a key of m_actions.
        if (command.number == 0) {
            menu->addSeparator();
            continue;
        }
        auto* action = new QAction(Qs(command.text), this);
        action->setObjectName(Qs(command.id));
        action->setData(command.number);
        if (!command.shortcut.empty()) action->setShortcut(QKeySequence(Qs(command.shortcut)));
        action->setStatusTip(Qs(command.prompt));
        action->setToolTip(Qs(command.tooltip));
        if (!command.icon.empty()) action->setIcon(QIcon(QStringLiteral(":/toolbar/%1.svg").arg(Qs(command.icon))));
        action->setIconVisibleInMenu(false);  // the images are drawn for the toolbar; menus show check marks
        action->setCheckable(command.tick != TickRule::None);
        action->setMenuRole(QAction::NoRole);
        const int number = command.number;
        // The check mark follows the state rule, not the click: the idle refresh sets it.
        connect(action, &QAction::triggered, this, [this, number, action] {
            // Qt has already flipped a checkable action when triggered arrives; this flips it
            // back. Choosing Points while points are shown would otherwise clear the mark until
            // the next refresh, although the mode has not changed.
            if (action->isCheckable()) action->setChecked(!action->isChecked());
            Route(number);
        });
        menu->addAction(action);
        m_actions.insert(number, action);
    }
}

// Puts the menus' own QAction objects on the bar, so enabling or ticking one shows in both places.
// A non-zero number in the layout needs a row in the command table, or the lookup gives null.
void CMainFrame::BuildToolBar() {
    m_toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolBar->setObjectName(QStringLiteral("toolbar128"));
    m_toolBar->setIconSize(QSize(40, 22));
    m_toolBar->setMovable(true);
    m_toolBar->setFloatable(true);
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    for (int number : ToolbarLayout()) {
        if (number == 0) m_toolBar->addSeparator();
        else m_toolBar->addAction(m_actions.value(number));
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);
}

void CMainFrame::ShowStatus(const QString& text) { statusBar()->showMessage(text, kStatusMilliseconds); }

void CMainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    // A normal widget: the bar hides it while it shows a command's prompt.
    m_prompt = new QLabel(Qs(kIdlePrompt), bar);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    m_prompt->setMinimumWidth(1);
    bar->addWidget(m_prompt, 1);
    static const char* const kTexts[3] = {"MA", "NUM", "BS"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QString::fromLatin1(kTexts[i]));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        // Reserves room for a text, so the pane does not shrink when its label is blanked.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("NUM")) + 12);
        bar->addPermanentWidget(label);
        m_indicators[i] = label;
    }
    UpdateLockIndicators();
}

// Shows the text of a lock that is on and blanks one that is off; when ReadLockStates gives no
// result, all three go blank. The entries of kTexts, the states and m_indicators pair by index, so
// BuildStatusBar has to use the same order.
void CMainFrame::UpdateLockIndicators() {
    static const char* const kTexts[3] = {"MA", "NUM", "BS"};
    const auto states = ReadLockStates();
    for (std::size_t i = 0; i < 3; ++i) {
        const QString text = states && (*states)[i] ? QString::fromLatin1(kTexts[i]) : QString();
        if (m_indicators[i]->text() != text) m_indicators[i]->setText(text);
    }
    m_sinceLockRead.start();
}

// Keeps at most kRecentFileCount paths and writes them over the recent-file actions, whose numbers
// run on from kFileMru1. The closing refresh is needed because the enabled states depend on the
// new list's length.
void CMainFrame::SetRecentFiles(const QStringList& paths) {
    m_recentFiles = paths.mid(0, cmd::kRecentFileCount);
    for (int i = 0; i < cmd::kRecentFileCount; ++i) {
        QAction* action = m_actions.value(cmd::kFileMru1 + i);
        if (!action) continue;
        if (i < m_recentFiles.size()) {
            QString shown = QDir::toNativeSeparators(m_recentFiles[i]);
            // A single ampersand would mark a shortcut letter: "a&b.pvo" becomes "a&&b.pvo" and
            // shows as it is named.
            shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
            // The path goes in last, so a "%1" inside a file name is not taken for a placeholder.
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
            action->setVisible(true);
        } else {
            // The first entry stands, grayed, for the empty list.
            action->setText(Qs(kRecentPlaceholder));
            action->setVisible(i == 0 && m_recentFiles.isEmpty());
        }
    }
    UpdateCommandStates();
}

void CMainFrame::OnCmdMsg() {
    if (!m_store.resetViewPending) return;
    // Cleared so that one change of model turns the view once and angles chosen afterwards stay.
    m_store.resetViewPending = false;
    OnViewFront();
}

void CMainFrame::Route(int number) {
    OnCmdMsg();
    const Command* command = FindCommand(number);
    // The rule is checked here as well because OpenFileByType calls Route directly, without an
    // action whose grayed state would stop it. Unknown numbers and 0 end here too.
    if (!command || !command->handler || !IsEnabled(*command)) return;
    CommandTargets targets{m_app, *this, m_doc, *m_view};
    command->handler(targets);
    UpdateCommandStates();
}

bool CMainFrame::IsEnabled(const Command& command) const {
    // Recent entries depend on a list the store does not hold, so they are judged here: kFileMru1
    // + 2 gives 2 and needs at least three paths. With no paths even the first gives 0 < 0, which
    // grays the placeholder.
    if (command.enable == EnableRule::RecentFile) return command.number - cmd::kFileMru1 < m_recentFiles.size();
    return Allows(command.enable, m_store);
}

bool CMainFrame::IsTicked(const Command& command) const {
    switch (command.tick) {
        case TickRule::None: return false;
        case TickRule::PointsMode: return m_view->drawMode() == DrawMode::Points;
        case TickRule::PolygonsMode: return m_view->drawMode() == DrawMode::Polygons;
        case TickRule::FilledMode: return m_view->drawMode() == DrawMode::Filled;
        case TickRule::LightOn: return m_store.lightOn;
        case TickRule::AxisShown: return m_viewState.showAxis;
        // isHidden tells whether the bar itself was hidden; isVisible would also be false while
        // the main window is not shown.
        case TickRule::ToolbarShown: return !m_toolBar->isHidden();
        case TickRule::StatusBarShown: return !statusBar()->isHidden();
    }
    return false;
}

// Runs before each wait of the event loop, so it writes a state only where it differs and an
// unchanged pass causes no needless signals or repaints. Separators find no action and are
// skipped.
void CMainFrame::UpdateCommandStates() {
    OnCmdMsg();
    for (const Command& command : CommandTable()) {
        QAction* action = m_actions.value(command.number);
        if (!action) continue;
        const bool enabled = IsEnabled(command);
        if (action->isEnabled() != enabled) action->setEnabled(enabled);
        if (action->isCheckable()) {
            const bool ticked = IsTicked(command);
            if (action->isChecked() != ticked) action->setChecked(ticked);
        }
    }
    if (isWindowModified() != m_doc.modified) setWindowModified(m_doc.modified);
    // Idle passes can follow one another quickly, so they read the keys again only after 100 ms.
    if (!m_sinceLockRead.isValid() || m_sinceLockRead.elapsed() >= 100) UpdateLockIndicators();
}

void CMainFrame::OnViewToolbar() { m_toolBar->setVisible(m_toolBar->isHidden()); }
void CMainFrame::OnViewStatusBar() { statusBar()->setVisible(statusBar()->isHidden()); }

void CMainFrame::OnViewLight() {
    m_store.lightOn = !m_store.lightOn;
    m_view->update();
}

void CMainFrame::SetAngles(float angleX, float angleY) {
    m_viewState.angleX = angleX;
    m_viewState.angleY = angleY;
    m_view->update();
}

void CMainFrame::OnViewFront() { SetAngles(0.0f, 0.0f); }
void CMainFrame::OnViewLeft() { SetAngles(0.0f, 90.0f); }
void CMainFrame::OnViewRight() { SetAngles(0.0f, 270.0f); }
void CMainFrame::OnViewTop() { SetAngles(90.0f, 0.0f); }
void CMainFrame::OnViewBottom() { SetAngles(270.0f, 0.0f); }

QStringList CMainFrame::HelpFileCandidates() const {
    if (!m_helpCandidates.isEmpty()) return m_helpCandidates;
    // A program in /usr/bin yields /usr/share/pavio/Help.txt once cleanPath has resolved the "..".
    const QString programDir = QCoreApplication::applicationDirPath();
    return {
        QDir::current().absoluteFilePath(QStringLiteral("Help.txt")),
        QDir::cleanPath(programDir + QStringLiteral("/../share/pavio/Help.txt")),  // wherever it was installed
        QStringLiteral(PAVIO_INSTALLED_HELP),
        programDir + QStringLiteral("/Help.txt"),  // the build tree
    };
}

QString CMainFrame::HelpFilePath() const {
    for (const QString& candidate : HelpFileCandidates())
        if (QFileInfo::exists(candidate)) return QFileInfo(candidate).absoluteFilePath();
    return {};
}

// Returns without waiting for the opener; the outcome arrives through the two handlers. A failed
// start sends errorOccurred without finished, while a crash sends both, so one handler alone frees
// the process and opens the help window at most once.
void CMainFrame::OnHelp() {
    const QString path = HelpFilePath();
    if (path.isEmpty()) {
        ShowPavioMessage(this, QStringLiteral("Il file Help.txt non si trova; è stato cercato in:\n") +
                                   HelpFileCandidates().join(QLatin1Char('\n')));
        return;
    }
    // The opener runs on its own; only its failure, to start or at its end, is ours to see.
    auto* opener = new QProcess(this);
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->setStandardInputFile(QProcess::nullDevice());
    connect(opener, &QProcess::errorOccurred, this, [this, opener, path](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;  // a crash comes with finished() too
        opener->deleteLater();
        ShowHelpWindow(path);
    });
    connect(opener, &QProcess::finished, this, [this, opener, path](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        if (status != QProcess::NormalExit || code != 0) ShowHelpWindow(path);
    });
    // Started after the connections, so an early failure is not missed. The path is a single
    // argument without a shell, so spaces in it need no quoting.
    opener->start(m_helpProgram, {path});
}

void CMainFrame::ShowHelpWindow(const QString& path) {
    textio::InputFile file;
    if (!file.Open(QFile::encodeName(path).toStdString())) {
        ShowPavioMessage(
            this, QStringLiteral("Impossibile leggere il file ") + path + QStringLiteral(": ") + Qs(file.reason()));
        return;
    }
    if (!m_helpWindow) m_helpWindow = new HelpWindow(this);
    m_helpWindow->ShowText(path, QString::fromUtf8(file.text().data(), static_cast<qsizetype>(file.text().size())));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // SaveModified is false on Cancel and also when saving fails, so in both cases the window
    // stays open with the changes.
    if (m_app.SaveModified()) event->accept();
    else event->ignore();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    // Opened once the drop is over, so the source is not kept waiting by a dialog.
    QTimer::singleShot(0, this, [this, paths] {
        activateWindow();
        // Files open one after another in drop order, so a later document may replace an earlier
        // one, after the question about its changes.
        for (const QString& path : paths) m_app.OpenFileByType(path);
    });
}

}  // namespace pavio
