// The desktop program end to end: title, menus and toolbar from the command
// table, enabling after imports and New, keys, the document flow with its
// recent files, command-line and dropped files, the standard views and Help.
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>
#include <cmath>
#include <memory>
#include <string>

#include "app/CMainFrame.h"
#include "app/CPavio11App.h"
#include "app/CommandTable.h"
#include "app/HelpWindow.h"
#include "dialogs/HrbfSettingsDlg.h"
#include "dialogs/InputDialogs.h"
#include "dialogs/OptionDialogs.h"
#include "dialogs/ReportDialogs.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "view/widget/CPavio11View.h"

using namespace pavio;
using namespace pavio::testing;

namespace pavio::testing {
// Declared by hand, so the name, namespace and signature must match the definition the program
// links with; otherwise the link fails. The result says whether the lock could be set, and the
// caller has to check it.
bool SetCapsLock(bool on);
}

namespace {

// The first line is the number of points, then one point to a line. Tests compare against these
// counts: three points and no triangles.
constexpr const char* kPoints = "3\n0 0 0\n1 0 0\n0 1 0\n";
// Four points, then two triangles given as point indices from zero. 0 1 2 and 0 1 3 share the edge
// from point 0 to point 1. Changing the counts breaks the checks for 4 points and 2 triangles,
// here and in kDocument, which holds the same model.
constexpr const char* kModel = "4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n2\n0 1 2\n0 1 3\n";

// One program run in a fresh working directory, with its settings kept there.
struct Session {
    // With `init` false no program is started, so a test can first write files into the session's
    // directory and then pass their paths to Start. Until then `app` is null and frame(), action()
    // and enabled() must not be called.
    explicit Session(const QStringList& arguments = {}, bool init = true) {
        // QSettings::setPath is global to the process and only affects QSettings objects made
        // after it. It therefore has to come before the program is constructed, and each new
        // Session moves the path to its own directory.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir());
        if (init) Start(arguments);
    }
    // Runs the program's start-up and lets the idle work settle. make_unique builds the new
    // program before the assignment destroys an old one, so a test that restarts must reset `app`
    // first, or two programs would exist at once.
    void Start(const QStringList& arguments = {}) {
        app = std::make_unique<CPavio11App>();
        app->InitInstance(arguments);
        RunIdle();
    }
    QString settingsDir() const { return QString::fromStdString(dir.File("settings")); }
    // Writes the file and returns its path in one step, so a call can stand directly as the
    // argument of an open or a Start. `content` is a C string and ends at its first zero byte, so
    // binary data cannot be given this way.
    QString File(const char* name, const char* content) const {
        WriteWholeFile(dir.File(name), content);
        return QString::fromStdString(dir.File(name));
    }
    CMainFrame& frame() const { return *app->frame(); }
    QAction* action(int number) const { return frame().action(number); }
    bool enabled(int number) const { return action(number)->isEnabled(); }

    // Declared before `app` on purpose: members are destroyed in reverse order, so the program
    // shuts down while its directory and settings file still exist.
    ScopedTempDir dir;
    std::unique_ptr<CPavio11App> app;
};

// The menu bar as text: one line per item, popups indented, "-" for separators,
// "(disabled)" for grayed items, "[shortcut]" where one is bound.
void Describe(const QMenu* menu, const QString& indent, QStringList& out) {
    // Goes depth first: an item's own line is written before the lines of its popup, which are
    // indented two blanks more. "&Import..." at two blanks is thus followed by "File di &punti" at
    // four.
    for (QAction* action : menu->actions()) {
        // Recent-file entries that have no file are hidden, not disabled, so without this skip
        // they would add lines to the text.
        if (!action->isVisible()) continue;
        if (action->isSeparator()) {
            out << indent + QStringLiteral("-");
            continue;
        }
        QString line = indent + action->text();
        // shortcut() gives only the first key bound to the action, and toString() writes it in
        // portable form, so the text is "[Ctrl+N]" whatever the language of the desktop.
        if (!action->shortcut().isEmpty()) line += QStringLiteral(" [%1]").arg(action->shortcut().toString());
        if (!action->isEnabled()) line += QStringLiteral(" (disabled)");
        out << line;
        if (action->menu()) Describe(action->menu(), indent + QStringLiteral("  "), out);
    }
}

// Flattens the whole bar into one list, so a single comparison notices an item that was moved,
// renamed, added, enabled or disabled. Every top-level entry must own a menu, because Describe
// follows the pointer without checking it.
QStringList MenuText(CMainFrame& frame) {
    QStringList out;
    for (QAction* top : frame.menuBar()->actions()) {
        out << top->text();
        Describe(top->menu(), QStringLiteral("  "), out);
    }
    return out;
}

// The private X server has no window manager to maximise the window: give it a desktop's size.
void ShotOfFrame(CMainFrame& frame, const char* name) {
    // Leaves before the resize, so in an ordinary run the frame keeps its size; no check may
    // depend on 1100 by 650.
    if (qEnvironmentVariableIsEmpty("PAVIO_SCREENSHOTS")) return;
    frame.resize(1100, 650);
    // Gives the resize and the repaint time to be handled; otherwise the picture could show the
    // old layout.
    RunIdle(200);
    SaveScreenshot(&frame, QString::fromLatin1(name));
}

// OFF's export among them: a model of points only is written with no faces.
const int kDataCommands[] = {cmd::kTessel2D,       cmd::kTessel3D,     cmd::kTesselHrbf, cmd::kTesselSettings,
                             cmd::kFileProperties, cmd::kExportPoints, cmd::kExportOff};

// A document as Pavio saves it: the model file kModel with its four points and two triangles.
constexpr const char* kDocument =
    "PAVIO-DOCUMENT 1\nPOINTS\n4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\nFILTERED\n0\nUSE-FILTERED 0\nTRIANGLES\n2\n0 1 2\n"
    "0 1 3\nPOINTS-ONLY 0\nDATA-LOADED 1\nBOUNDS-MIN 0 0 0\nBOUNDS-MAX 1 1 1\nCENTRE 0.5 0.5 0.5\nSCALE 2\n"
    "FILE-NAME mesh.mdl\nFILE-PATH /dati/mesh.mdl\nTOLERANCE 0.5\nSHIFT 0 0 0\nREPORT NONE\nEND\n";

// The title as the window manager shows it: "[*]" made "*" while modified.
QString ShownTitle(CMainFrame& frame) { return frame.windowHandle()->title(); }

// What the question about unsaved changes asked and offered, once answered.
struct Prompt {
    QString text;
    QStringList buttons;
    // Stays false when no question came up, which is how a test tells an unasked question from an
    // answered one. Reset the whole struct before using it again.
    bool asked = false;
};

// Answers the next question about unsaved changes with the button that reads `answer`.
void AnswerSaveChanges(const QString& answer, Prompt* prompt = nullptr) {
    // Arms the answer and returns. It has to be called before the action that asks, because that
    // action does not return until the box is closed. `prompt` may be null; otherwise it must
    // outlive the answer, since the handler writes through the pointer.
    WhenModal<QMessageBox>([answer, prompt](QMessageBox* box) {
        if (prompt) {
            prompt->asked = true;
            prompt->text = box->text();
            for (QAbstractButton* button : box->buttons()) prompt->buttons << button->text();
            // Sorted so that the comparison does not depend on the order in which the box lists
            // its buttons.
            prompt->buttons.sort();
        }
        // The text must match exactly, accent included: "Sì" and not "Si".
        for (QAbstractButton* button : box->buttons())
            if (button->text() == answer) return button->click();
        // No button reads `answer`, so the box is dismissed; left open, it would block the action
        // that raised it.
        box->reject();
    });
}

// Answers the next save dialog with `path`.
void AnswerSaveAs(const QString& path) {
    // Like AnswerSaveChanges, this is armed before the action. When one action raises both
    // dialogs, both answers are armed first, one after the other.
    WhenModal<QFileDialog>([path](QFileDialog* dialog) {
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs, with its checks and default suffix.
        static_cast<QDialog*>(dialog)->accept();
    });
}

}  // namespace

// Qt Test runs each private slot as one test, in the order of declaration. Every test makes its
// own Session, so none relies on the document, settings or files another has left.
class TestMainFrame : public QObject {
    Q_OBJECT
private slots:
    void startUpShowsTheTemplate();
    void commandsFollowTheModel();
    void importsReturnTheCameraToTheFrontView();
    void ctrlOOpensAndCtrlADoesNothing();
    void documentFlowAndRecentFiles();
    void unsavedChangesAreAskedAbout();
    void commandLineAndDroppedFiles();
    void settingsAndPropertiesReachTheDocument();
    void standardViewsLightAndModes();
    void helpStartsTheEditorOnTheHelpFile();
    void helpWithoutAnEditorShowsTheFileItself();
    void statusBarPromptsAndIndicators();
    void hrbfFromTheMenuToTheReport();
    void tessellation3DFromTheMenuToTheReport();
    void exchangeFormatsFromMenuDropAndCommandLine();
};

// Checks the state of a first run. It depends on the new settings directory: saved settings or a
// recent file would change the expected menu.
void TestMainFrame::startUpShowsTheTemplate() {
    Session s;
    // windowTitle() still holds Qt's "[*]" placeholder, while the window handle has the text with
    // the mark resolved. The two are checked separately because only the second changes when the
    // document is modified.
    QCOMPARE(s.frame().windowTitle(), QStringLiteral("Pavio - Senza titolo[*]"));
    QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - Senza titolo"));
    // Looks at the window state the program asked for and not at the size, which without a window
    // manager would say nothing.
    QVERIFY(s.frame().windowState() & Qt::WindowMaximized);
    const QStringList expected = {
        "&File",
        "  &New [Ctrl+N]",
        "  &Open... [Ctrl+O]",
        "  &Save [Ctrl+S]",
        "  Sa&ve as...",
        "  -",
        "  &Import...",
        "    File di &punti",
        "    File &modello",
        "    File Vrml",
        "    &Altri formati (PLY, OBJ, STL, XYZ, LAS, OFF, PCD)...",
        "  Export",
        "    File di &Punti (disabled)",
        "    File &Modello (disabled)",
        "    File &VRML (disabled)",
        "    File P&LY (disabled)",
        "    File PLY &binario (disabled)",
        "    File &OBJ (disabled)",
        "    File &STL (disabled)",
        "    File &OFF (disabled)",
        "  -",
        "  Ultimo file usato (disabled)",
        "  -",
        "  Proprietà... (disabled)",
        "  -",
        "  &Exit",
        "&Tessel",
        "  Tessellation &2D (disabled)",
        "  Tessellation &3D (disabled)",
        "  &HRBF (disabled)",
        "  &Settings (disabled)",
        "&View",
        "  T&oolbar",
        "  &Statebar",
        "  -",
        "  Vie&w Points",
        "  View &Polygons",
        "  V&iew Polygons Filled",
        "  -",
        "  Lig&ht",
        "  -",
        "  &View axis",
        "  &Front view",
        "  &Left View",
        "  Ri&ght View",
        "  &Top View",
        "  &Bottom View",
        "&?",
        "  Infor&mazioni su Pavio...",
        "  &Help",
    };
    // "Ultimo file usato" is what the first recent-file entry reads while the list is empty; once
    // files have been opened, its text becomes a number and a path.
    QCOMPARE(MenuText(s.frame()), expected);

    // Toolbar: buttons in order, separators as "|", tooltips as the person reads them.
    QStringList toolbar;
    for (QAction* action : s.frame().toolBar()->actions())
        toolbar << (action->isSeparator() ? QStringLiteral("|") : action->toolTip());
    // The blanks that open " Light" and " Terna" belong to the expected tooltips, so trimming the
    // text on one side only makes the comparison fail.
    QCOMPARE(toolbar, (QStringList{"Apri",
                                   "Salva",
                                   "|",
                                   "Punti",
                                   "Poligoni",
                                   "Poligoni pieni",
                                   "|",
                                   " Light",
                                   "|",
                                   " Terna",
                                   "|",
                                   "Fronte",
                                   "Laterale sinistra",
                                   "Laterale destra",
                                   "Dall'alto",
                                   "|",
                                   "Dal basso",
                                   "|",
                                   "Informazioni su",
                                   "Help"}));
    QCOMPARE(s.frame().toolBar()->iconSize(), QSize(40, 22));
    QCOMPARE(s.frame().toolBarArea(s.frame().toolBar()), Qt::TopToolBarArea);
    QVERIFY(s.frame().toolBar()->isMovable() && s.frame().toolBar()->isFloatable());
    QCOMPARE(s.frame().toolBar()->allowedAreas(), Qt::AllToolBarAreas);
    // An icon whose image could not be loaded gives a null pixmap, so this catches a missing
    // resource; the message names the button by its tooltip.
    for (QAction* action : s.frame().toolBar()->actions())
        if (!action->isSeparator()) QVERIFY2(!action->icon().pixmap(40, 22).isNull(), qPrintable(action->toolTip()));
    // Polygons is the mode after the initial update; the toolbar and status bar are shown.
    QVERIFY(s.action(cmd::kViewPolygons)->isChecked());
    QVERIFY(!s.action(cmd::kViewPoints)->isChecked());
    QVERIFY(s.action(cmd::kViewToolbar)->isChecked());
    QVERIFY(s.action(cmd::kViewStatusBar)->isChecked());
    ShotOfFrame(s.frame(), "mainframe-empty");
    if (!qEnvironmentVariableIsEmpty("PAVIO_SCREENSHOTS")) {
        for (QAction* top : s.frame().menuBar()->actions()) {
            QMenu* menu = top->menu();
            // popup() returns at once, unlike exec(), so the picture can be taken while the menu
            // is open.
            menu->popup(s.frame().mapToGlobal(QPoint(0, 20)));
            RunIdle(100);
            // The marks are taken out to make a file name: "&File" gives "menu-File", and "&?"
            // leaves nothing after "menu-".
            SaveScreenshot(menu, QStringLiteral("menu-") + top->text().remove('&').remove('?'));
            menu->hide();
        }
    }
}

// Follows one document through four states, nothing loaded, points only, points with triangles,
// and New, and checks at each which commands are enabled. Idle time is given after each change and
// before the commands are read.
void TestMainFrame::commandsFollowTheModel() {
    Session s;
    for (int number : kDataCommands) QVERIFY(!s.enabled(number));
    QVERIFY(!s.enabled(cmd::kExportModel) && !s.enabled(cmd::kExportVrml));

    s.app->OpenFileByType(s.File("cloud.pnt", kPoints));
    RunIdle();
    QVERIFY(s.app->store().dataLoaded);
    for (int number : kDataCommands) QVERIFY2(s.enabled(number), qPrintable(QString::number(number)));
    QVERIFY(!s.enabled(cmd::kExportModel));  // points only: no triangles to export
    QVERIFY(!s.enabled(cmd::kExportVrml));

    // The import replaces the modified points without the question about unsaved changes, so no
    // answer is armed here.
    s.app->OpenFileByType(s.File("mesh.mdl", kModel));
    RunIdle();
    QCOMPARE(s.app->store().triangleCount(), 2);
    for (int number : kDataCommands) QVERIFY(s.enabled(number));
    QVERIFY(s.enabled(cmd::kExportModel) && s.enabled(cmd::kExportVrml));
    ShotOfFrame(s.frame(), "mainframe-model");

    // The imports left the document modified, so New will ask. The answer has to be waiting before
    // the trigger.
    AnswerSaveChanges(QStringLiteral("No"));
    s.action(cmd::kFileNew)->trigger();
    RunIdle();
    QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - Senza titolo"));
    for (int number : kDataCommands) QVERIFY(!s.enabled(number));
    QVERIFY(!s.enabled(cmd::kExportModel) && !s.enabled(cmd::kExportVrml));
}

// An import only sets resetViewPending; the camera turns later, when a command is routed or its
// state queried. Both ways are tried: first through idle time, then through a direct Route.
void TestMainFrame::importsReturnTheCameraToTheFrontView() {
    Session s;
    ViewState& view = s.app->viewState();
    view.angleX = 30.0f;
    view.angleY = 40.0f;
    view.panX = 0.25f;
    // Supplies the path beforehand, so the import runs without anybody choosing a file in a
    // dialog.
    s.app->ui().PresetNextOpenFile(s.File("cloud.pnt", kPoints));
    QVERIFY(s.app->doc().OnImportPoints());
    // Has to be read before RunIdle, which clears the flag.
    QVERIFY(s.app->store().resetViewPending);
    RunIdle();  // the idle state query routes through the hook
    QVERIFY(!s.app->store().resetViewPending);
    QCOMPARE(view.angleX, 0.0f);
    QCOMPARE(view.angleY, 0.0f);
    QCOMPARE(view.panX, 0.25f);  // the pan survives

    // A command routed before any idle time consumes it as well.
    view.angleY = 90.0f;
    // No idle time may come between setting the flag and Route, or the idle query would consume it
    // and the routed command would prove nothing.
    s.app->store().resetViewPending = true;
    // Starts from off, so that lightOn afterwards shows that the command itself ran as well as the
    // camera reset.
    s.app->store().lightOn = false;
    s.frame().Route(cmd::kViewLight);
    QCOMPARE(view.angleY, 0.0f);
    QVERIFY(s.app->store().lightOn);
}

void TestMainFrame::ctrlOOpensAndCtrlADoesNothing() {
    Session s;
    s.frame().activateWindow();
    // Qt matches shortcuts only in the active window. Without this wait Ctrl+A would seem to do
    // nothing simply because the key never arrived.
    QVERIFY(QTest::qWaitForWindowActive(&s.frame()));

    bool anything = false;
    QTimer watch;
    // The timer also ticks inside the event loop of a modal dialog. Were Ctrl+A to open one, it
    // would be noted and closed within about 10 ms instead of blocking the test.
    connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            anything = true;
            modal->close();
        }
    });
    watch.start(10);
    QTest::keyClick(&s.frame(), Qt::Key_A, Qt::ControlModifier);
    RunIdle(200);
    // Stopped before Ctrl+O, whose file dialog the watcher would otherwise close, perhaps before
    // its filters had been read.
    watch.stop();
    QVERIFY(!anything);

    QStringList filters;
    QString caption;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        caption = dialog->windowTitle();
        dialog->reject();
    });
    // The handler fills `filters` and `caption` and then rejects the dialog, so no document is
    // opened.
    QTest::keyClick(&s.frame(), Qt::Key_O, Qt::ControlModifier);
    RunIdle(200);
    QCOMPARE(filters, (QStringList{"File Pavio (*.pvo)", "Tutti i file (*.*)"}));
    QCOMPARE(caption, QStringLiteral("Apri"));
}

// One long run in which each part starts from what the last one left. The recent list grows by
// saved, full and empty, is then pushed out by four more files, and survives a restart; the
// numbers of the menu entries used below depend on that order.
void TestMainFrame::documentFlowAndRecentFiles() {
    Session s;
    s.app->OpenFileByType(s.File("cloud.pnt", kPoints));
    RunIdle();
    QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - Senza titolo*"));

    // Save As: the default extension added, the model written, the name adopted, no longer modified.
    QStringList filters;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        // The name has no extension, so finding "saved.pvo" afterwards shows that the dialog added
        // it.
        dialog->selectFile(QString::fromStdString(s.dir.File("saved")));
        static_cast<QDialog*>(dialog)->accept();
    });
    s.action(cmd::kFileSaveAs)->trigger();
    RunIdle();
    QCOMPARE(filters, QStringList{"File Pavio (*.pvo)"});
    const QString saved = QString::fromStdString(s.dir.File("saved.pvo"));
    // rfind with position 0 can only match at the start, so this asks whether the file begins with
    // the text, without searching the rest.
    QVERIFY(ReadWholeFile(saved.toStdString()).rfind("PAVIO-DOCUMENT 1\nPOINTS\n3\n0 0 0\n", 0) == 0);
    QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - saved.pvo"));
    QVERIFY(!s.app->doc().modified);

    const QString full = s.File("full.pvo", kDocument);
    const QString empty = s.File("empty.pvo", "");
    QVERIFY(s.app->OpenDocumentFile(full));
    RunIdle();
    QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - full.pvo"));
    QCOMPARE(s.app->store().triangleCount(), 2);  // the document's model
    // The name comes from the FILE-NAME line inside the document. The store keeps the name of the
    // imported model, while the title shows that of the .pvo file.
    QCOMPARE(s.app->store().fileName, std::string("mesh.mdl"));
    QVERIFY(s.enabled(cmd::kExportModel));
    {
        // The empty file the program once wrote for every Save opens as a new document.
        MessageCatcher messages;
        // The open succeeds in spite of the warning, so the result is true, and the file takes its
        // place in the title and the recent list.
        QVERIFY(s.app->OpenDocumentFile(empty));
        RunIdle();
        QCOMPARE(messages.texts, QStringList{"Il documento empty.pvo è vuoto: si apre un documento nuovo"});
        QCOMPARE(messages.captions, QStringList{"Pavio"});
        QCOMPARE(messages.icons.value(0), QMessageBox::Warning);
    }
    QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - empty.pvo"));
    QVERIFY(!s.app->store().dataLoaded);
    {
        // A malformed one is refused naming its line; the document open stays.
        MessageCatcher messages;
        // The first line is right and the second says PUNTI where POINTS belongs, hence "riga 2"
        // in the message.
        QVERIFY(!s.app->OpenDocumentFile(s.File("bad.pvo", "PAVIO-DOCUMENT 1\nPUNTI\n")));
        RunIdle();
        QCOMPARE(messages.texts, QStringList{QString::fromUtf8(
                                     "Errore!! Il file bad.pvo non è valido alla riga 2: atteso POINTS, trovato "
                                     "\"PUNTI\"")});
    }
    QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - empty.pvo"));
    // Newest first. The empty file counts as opened, while bad.pvo was refused and never entered
    // the list.
    QCOMPARE(s.app->recentFiles(), (QStringList{empty, full, saved}));
    QCOMPARE(s.action(cmd::kFileMru1)->text(), QStringLiteral("&1 ") + empty);
    // Entry i of the list belongs to command kFileMru1 + i. Three files fill + 0 to + 2, so + 3
    // has to be hidden.
    QVERIFY(s.action(cmd::kFileMru1 + 2)->isVisible() && s.action(cmd::kFileMru1 + 2)->isEnabled());
    QVERIFY(!s.action(cmd::kFileMru1 + 3)->isVisible());

    // Four entries at most, the newest first, kept in the settings file.
    QStringList opened;
    for (const char* name : {"a.pvo", "b.pvo", "c.pvo", "d.pvo"}) {
        // Prepending mirrors the order of the recent list. After the loop `opened` is d, c, b, a:
        // opened[0] is d.pvo and opened[3] is a.pvo, which the indices below count on.
        opened.prepend(s.File(name, kDocument));
        QVERIFY(s.app->OpenDocumentFile(opened.front()));
    }
    QCOMPARE(s.app->recentFiles(), opened);
    {
        // Both names must be the ones the program uses, or this would read a different, empty
        // settings file.
        QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Pavio"));
        // Makes sure the file lies in the session's directory, so the test never touches the
        // settings of the person running it.
        QVERIFY(settings.fileName().startsWith(s.settingsDir()));
        // The keys count from 1 and the list from 0: File1 is opened[0] and File4 is opened[3].
        QCOMPARE(settings.value("Recent File List/File1").toString(), opened[0]);
        QCOMPARE(settings.value("Recent File List/File4").toString(), opened[3]);
    }

    // A new run finds the list; an entry whose file has gone is refused and dropped.
    s.app.reset();
    // opened[1] is c.pvo. It goes while no program is running, so only the next run can find it
    // missing.
    QFile::remove(opened[1]);
    s.Start();
    // All four names are still there: a missing file is noticed when its entry is chosen, not when
    // the list is loaded.
    QCOMPARE(s.app->recentFiles(), opened);
    {
        MessageCatcher messages;
        s.action(cmd::kFileMru1 + 1)->trigger();
        RunIdle();
        QCOMPARE(messages.texts,
                 QStringList{"Impossibile aprire il documento.\n" + opened[1] + ": file o cartella inesistente"});
    }
    QCOMPARE(s.app->recentFiles(), (QStringList{opened[0], opened[2], opened[3]}));
    QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - Senza titolo"));
    // An existing entry opens like Open.
    s.action(cmd::kFileMru1 + 2)->trigger();
    // With c.pvo dropped the list is d, b, a, so kFileMru1 + 2 now stands for a.pvo, which is
    // opened[3].
    QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - a.pvo"));
    QCOMPARE(s.app->recentFiles().front(), opened[3]);
    QCOMPARE(s.app->store().triangleCount(), 2);

    // Save writes where the document came from, without asking.
    WhenModal<CSettingsDlg>([](CSettingsDlg* dialog) {
        // The box is looked up by its object name; under another name findChild returns null and
        // the call would crash. The document has tolerance 0.5, so 2.25 is a real change and the
        // title gains its star.
        dialog->findChild<QLineEdit*>("1002")->setText("2.25");
        dialog->accept();
    });
    s.action(cmd::kTesselSettings)->trigger();
    RunIdle();
    QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - a.pvo*"));
    // No answer to a save dialog is armed, because a document with a path must be written there
    // directly.
    s.action(cmd::kFileSave)->trigger();
    RunIdle();
    QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - a.pvo"));
    // The line breaks on both sides make the whole line match, so a longer number such as 2.255
    // would not pass.
    QVERIFY(ReadWholeFile(opened[3].toStdString()).find("\nTOLERANCE 2.25\n") != std::string::npos);
}

// Whatever would lose changes asks first: New, Open, the recent files, Exit and closing the window.
void TestMainFrame::unsavedChangesAreAskedAbout() {
    Session s;
    const QString first = s.File("first.pvo", kDocument);
    const QString other = s.File("other.pvo", kDocument);
    // The order matters: opening first and then other leaves the list as other, first, so
    // kFileMru1 + 1 below is first.pvo. Neither open asks, as nothing has been changed yet.
    s.app->OpenDocumentFile(first);
    s.app->OpenDocumentFile(other);
    s.app->OpenFileByType(s.File("cloud.pnt", kPoints));  // an import changes the document
    RunIdle();
    QVERIFY(s.app->doc().modified);
    // The import changed the contents but not the identity of the document, which is still
    // other.pvo and now carries the star.
    QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - other.pvo*"));
    QVERIFY(s.frame().isWindowModified());

    // Annulla: nothing happens.
    Prompt prompt;
    AnswerSaveChanges(QStringLiteral("Annulla"), &prompt);
    s.action(cmd::kFileNew)->trigger();
    RunIdle();
    QVERIFY(prompt.asked);
    QCOMPARE(prompt.text, QStringLiteral("Salvare le modifiche a other.pvo?"));
    QCOMPARE(prompt.buttons, (QStringList{"Annulla", "No", QString::fromUtf8("Sì")}));
    // pointsOnly tells the imported cloud from the saved documents, which both have triangles.
    // While it is true, neither New nor Open has replaced the contents.
    QVERIFY(s.app->store().pointsOnly && s.app->doc().modified);
    // Cleared each time, so that the `asked` left from an earlier question cannot pass for this
    // one.
    prompt = {};
    AnswerSaveChanges(QStringLiteral("Annulla"), &prompt);
    s.action(cmd::kFileMru1 + 1)->trigger();
    RunIdle();
    QVERIFY(prompt.asked);
    QVERIFY(s.app->store().pointsOnly);
    QCOMPARE(s.app->recentFiles(), (QStringList{other, first}));  // a question cancelled keeps the entry
    prompt = {};
    AnswerSaveChanges(QStringLiteral("Annulla"), &prompt);
    s.action(cmd::kAppExit)->trigger();
    RunIdle();
    QVERIFY(prompt.asked);
    QVERIFY(s.frame().isVisible());
    prompt = {};
    AnswerSaveChanges(QStringLiteral("Annulla"), &prompt);
    // close() returns false when the window refuses the close event, which is what Annulla must
    // bring about.
    QVERIFY(!s.frame().close());
    QVERIFY(prompt.asked);
    QVERIFY(s.frame().isVisible());

    // No: the changes go; an untitled document's Sì asks for a name first.
    AnswerSaveChanges(QStringLiteral("No"));
    s.action(cmd::kFileNew)->trigger();
    RunIdle();
    QVERIFY(!s.app->store().dataLoaded && !s.app->doc().modified);
    QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - Senza titolo"));
    s.action(cmd::kFileNew)->trigger();  // nothing to save: no question
    RunIdle();
    s.app->OpenFileByType(s.File("mesh.mdl", kModel));
    RunIdle();
    prompt = {};
    AnswerSaveChanges(QString::fromUtf8("Sì"), &prompt);
    // Closing raises two dialogs in turn, the question and then the name, and returns only when
    // both are done, so both answers are armed first. "kept" becomes kept.pvo.
    AnswerSaveAs(QString::fromStdString(s.dir.File("kept")));
    QVERIFY(s.frame().close());
    QVERIFY(prompt.asked);
    QCOMPARE(prompt.text, QStringLiteral("Salvare le modifiche a Senza titolo?"));
    QVERIFY(!s.frame().isVisible());
    // What was kept opens again as it was.
    Session again({QString::fromStdString(s.dir.File("kept.pvo"))});
    // The second session has its own directory and settings and reads the file from the first
    // one's, so `s` must stay alive until it is loaded.
    QCOMPARE(again.app->store().triangleCount(), 2);
    QCOMPARE(again.app->store().fileName, std::string("mesh.mdl"));
    QCOMPARE(ShownTitle(again.frame()), QStringLiteral("Pavio - kept.pvo"));
    QVERIFY(!again.app->doc().modified);
}

// The first three blocks construct the Session without starting it, because the path given to
// Start lies in the directory the Session makes. The last two send the frame the pair of events a
// real drop delivers.
void TestMainFrame::commandLineAndDroppedFiles() {
    {
        Session s({}, false);
        s.Start({s.File("cloud.pnt", kPoints)});
        QVERIFY(s.app->store().dataLoaded && s.app->store().pointsOnly);
        QCOMPARE(s.app->store().fileName, std::string("cloud.pnt"));
        QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - Senza titolo*"));  // imported: modified
        QVERIFY(s.frame().isVisible());
    }
    {
        Session s({}, false);
        s.Start({s.File("doc.pvo", kDocument)});
        QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - doc.pvo"));
        QCOMPARE(s.app->store().triangleCount(), 2);
        QVERIFY(!s.app->doc().modified);
    }
    {
        Session s({}, false);
        // Has to exist before Start: the message comes up during start-up, and nobody else would
        // close it.
        MessageCatcher messages;
        s.Start({QString::fromStdString(s.dir.File("missing.pvo"))});
        QCOMPARE(messages.texts,
                 QStringList{"Impossibile aprire il documento.\n" + QString::fromStdString(s.dir.File("missing.pvo")) +
                             ": file o cartella inesistente"});
        // A file that cannot be opened does not stop the program; it comes up with a new,
        // unmodified document.
        QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - Senza titolo"));
        QVERIFY(s.frame().isVisible());
    }
    {
        // A dropped document opens as the document.
        Session s;
        // The events hold only a pointer to this data, so it has to outlive both of them.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(s.File("dropped.pvo", kDocument))});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&s.frame(), &enter);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&s.frame(), &drop);
        RunIdle();
        QCOMPARE(ShownTitle(s.frame()), QStringLiteral("Pavio - dropped.pvo"));
        QCOMPARE(s.app->store().triangleCount(), 2);
    }
    {
        Session s;
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(s.File("mesh.mdl", kModel))});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&s.frame(), &enter);
        // In a real drag Qt delivers a drop only if the enter event was accepted. Here the drop is
        // sent by hand and would arrive in any case, so acceptance needs a check of its own.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&s.frame(), &drop);
        RunIdle();
        QCOMPARE(s.app->store().triangleCount(), 2);
        QVERIFY(!s.app->store().pointsOnly);
        QVERIFY(s.enabled(cmd::kExportModel));
    }
}

void TestMainFrame::settingsAndPropertiesReachTheDocument() {
    Session s;
    s.app->OpenFileByType(s.File("cloud.pnt", kPoints));
    RunIdle();

    QStringList rows;
    // Used for two dialogs in turn, hence the clear at the start. The boxes carry the labels as
    // object names, and the order of the labels fixes the order of the rows compared below.
    auto readProperties = [&](CPropertiesDlg* dialog) {
        rows.clear();
        for (const char* label : {"Nome", "Path", "Punti", "Triangoli"})
            rows << dialog->findChild<QLineEdit*>(QString::fromLatin1(label))->text();
        SaveScreenshot(dialog, QStringLiteral("CPropertiesDlg"));
        dialog->accept();
    };
    // The Path box is expected to show the directory alone, absolute and with a closing slash,
    // without the file name.
    const QString directory = QDir(QString::fromStdString(s.dir.path().string())).absolutePath() + "/";
    WhenModal<CPropertiesDlg>(readProperties);
    s.action(cmd::kFileProperties)->trigger();
    // No idle time is needed before the comparison: the trigger returns only after the dialog has
    // been accepted, and by then the rows are filled.
    QCOMPARE(rows, (QStringList{"cloud.pnt", directory, "3", "0"}));

    s.app->OpenFileByType(s.File("mesh.mdl", kModel));
    RunIdle();
    WhenModal<CPropertiesDlg>(readProperties);
    s.action(cmd::kFileProperties)->trigger();
    QCOMPARE(rows, (QStringList{"mesh.mdl", directory, "4", "2"}));

    WhenModal<CSettingsDlg>([](CSettingsDlg* dialog) {
        dialog->findChild<QLineEdit*>("1002")->setText("2.25");
        dialog->accept();
    });
    s.action(cmd::kTesselSettings)->trigger();
    QCOMPARE(s.app->store().tolerance, 2.25);
}

void TestMainFrame::standardViewsLightAndModes() {
    Session s;
    ViewState& view = s.app->viewState();
    // Set to values other than zero, so the checks after the loop show that the standard views
    // turn only the X and Y angles and leave the pan and the Z angle alone.
    view.panX = 0.5f;
    view.angleZ = 7.0f;
    const struct {
        int command;
        float x, y;
    } views[] = {{cmd::kViewLeft, 0, 90},
                 {cmd::kViewRight, 0, 270},
                 {cmd::kViewTop, 90, 0},
                 {cmd::kViewBottom, 270, 0},
                 {cmd::kViewFront, 0, 0}};
    for (const auto& v : views) {
        // 12 is none of the target angles, so each command has to set both axes. Front, for
        // instance, must bring both from 12 to 0 and cannot pass by leaving one untouched.
        view.angleX = view.angleY = 12.0f;
        s.action(v.command)->trigger();
        QCOMPARE(view.angleX, v.x);
        QCOMPARE(view.angleY, v.y);
    }
    QCOMPARE(view.panX, 0.5f);
    QCOMPARE(view.angleZ, 7.0f);

    s.action(cmd::kViewLight)->trigger();
    // Idle time comes before each look at a check mark, so the menu has caught up with the store.
    RunIdle();
    QVERIFY(s.app->store().lightOn);
    QVERIFY(s.action(cmd::kViewLight)->isChecked());
    s.action(cmd::kViewLight)->trigger();
    RunIdle();
    QVERIFY(!s.app->store().lightOn);
    QVERIFY(!s.action(cmd::kViewLight)->isChecked());

    s.action(cmd::kViewPoints)->trigger();
    RunIdle();
    QCOMPARE(s.frame().view()->drawMode(), DrawMode::Points);
    // The modes exclude one another: choosing one must also clear the mark of the one before.
    QVERIFY(s.action(cmd::kViewPoints)->isChecked() && !s.action(cmd::kViewPolygons)->isChecked());
    s.action(cmd::kViewPolygonsFilled)->trigger();
    RunIdle();
    QVERIFY(s.action(cmd::kViewPolygonsFilled)->isChecked() && !s.action(cmd::kViewPoints)->isChecked());
    s.action(cmd::kViewAxis)->trigger();
    RunIdle();
    QVERIFY(view.showAxis && s.action(cmd::kViewAxis)->isChecked());

    s.action(cmd::kViewToolbar)->trigger();
    s.action(cmd::kViewStatusBar)->trigger();
    RunIdle();
    // isHidden() is true only for a widget hidden itself, whereas isVisible() would also be false
    // if the frame were not shown.
    QVERIFY(s.frame().toolBar()->isHidden() && s.frame().statusBar()->isHidden());
    QVERIFY(!s.action(cmd::kViewToolbar)->isChecked() && !s.action(cmd::kViewStatusBar)->isChecked());
    s.action(cmd::kViewToolbar)->trigger();
    RunIdle();
    QVERIFY(!s.frame().toolBar()->isHidden() && s.action(cmd::kViewToolbar)->isChecked());
}

void TestMainFrame::helpStartsTheEditorOnTheHelpFile() {
    Session s;
    // A stand-in editor that notes what it was asked to open.
    const QString record = QString::fromStdString(s.dir.File("opened.txt"));
    // The script writes its first argument to opened.txt beside itself. printf '%s' adds no line
    // break, so the contents can be compared with the path as they are, and the quotes keep a path
    // with blanks whole.
    const QString editor = s.File("editor.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened.txt\"\n");
    // A newly written file may not be executable, and the launcher could not start it without this
    // permission.
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    s.frame().SetHelpLauncher(editor);

    const QString local = s.File("Help.txt", "aiuto locale\n\tcon una tabulazione\n");
    MessageCatcher messages;
    s.action(cmd::kHelpFile)->trigger();
    QTRY_VERIFY(QFileInfo::exists(record));
    // Waits a second time, because the shell creates the file before printf fills it: it can exist
    // and still be empty.
    QTRY_COMPARE(QString::fromStdString(ReadWholeFile(record.toStdString())), local);
    // Leaves time for a help window to appear by mistake before checking that there is none.
    RunIdle(200);
    QVERIFY(!s.frame().helpWindow());  // the editor did it

    // Without a local copy the installed one is used.
    QFile::remove(local);
    // The old record has to go, or its contents could be read before the second start had written
    // anything.
    QFile::remove(record);
    // Asked only after the local copy is removed, so the answer is the installed file. It can be
    // empty where none is installed, and that part is then skipped.
    const QString fallback = s.frame().HelpFilePath();
    if (!fallback.isEmpty()) {
        s.action(cmd::kHelpFile)->trigger();
        QVERIFY(QFileInfo(fallback).isAbsolute() && QFileInfo::exists(fallback));
        QTRY_COMPARE(QString::fromStdString(ReadWholeFile(record.toStdString())), fallback);
    }
    // The catcher has been in place since before the first command, so this covers both starts.
    QVERIFY(messages.texts.isEmpty());
}

// Where no editor can be started, or the opener fails, Help shows the file in a window of its own.
void TestMainFrame::helpWithoutAnEditorShowsTheFileItself() {
    Session s;
    const QString local = s.File("Help.txt", "aiuto locale\n\tcon una tabulazione\n");
    // Nothing exists under this path, so the process cannot be started at all. The script further
    // down covers the other case, one that starts and then fails.
    s.frame().SetHelpLauncher(QString::fromStdString(s.dir.File("no-such-opener")));
    s.action(cmd::kHelpFile)->trigger();
    // The window may come only after the failed start has been reported, hence the retry. The null
    // check comes first because the window does not exist until it is needed.
    QTRY_VERIFY(s.frame().helpWindow() && s.frame().helpWindow()->isVisible());
    HelpWindow* window = s.frame().helpWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Pavio - Help"));
    QCOMPARE(window->textBox()->toPlainText(), QStringLiteral("aiuto locale\n\tcon una tabulazione\n"));
    QVERIFY(window->textBox()->isReadOnly());
    QVERIFY(QFontInfo(window->textBox()->font()).fixedPitch());
    QVERIFY(!window->isModal());
    SaveScreenshot(window, QStringLiteral("HelpWindow"));
    // Closed so that the next isVisible() can only mean it was shown again. The pointer is used
    // afterwards, so closing must not delete the window.
    window->close();

    // An opener that fails, as xdg-open does when nothing opens text files: the same window again.
    const QString failing = s.File("failing.sh", "#!/bin/sh\nexit 3\n");
    QFile::setPermissions(failing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    s.frame().SetHelpLauncher(failing);
    s.action(cmd::kHelpFile)->trigger();
    QTRY_VERIFY(window->isVisible());
    // The same object is expected: Help shows its one window again and does not open a second.
    QCOMPARE(s.frame().helpWindow(), window);

    // No help file anywhere: a message says where it was looked for.
    const QStringList nowhere = {QString::fromStdString(s.dir.File("a/Help.txt")),
                                 QString::fromStdString(s.dir.File("b/Help.txt"))};
    // Replaces the places to search. No file is made at either path, so the search has to fail,
    // and the message must name both in this order.
    s.frame().SetHelpFileCandidates(nowhere);
    MessageCatcher messages;
    s.action(cmd::kHelpFile)->trigger();
    QTRY_COMPARE(messages.texts.size(), 1);
    QCOMPARE(messages.texts[0], QString::fromUtf8("Il file Help.txt non si trova; è stato cercato in:\n") + nowhere[0] +
                                    "\n" + nowhere[1]);
}

void TestMainFrame::statusBarPromptsAndIndicators() {
    Session s;
    QLabel* prompt = s.frame().promptPane();
    // The prompt is passed with its length, so the conversion does not rely on a closing zero
    // byte.
    QCOMPARE(prompt->text(), QString::fromUtf8(kIdlePrompt.data(), kIdlePrompt.size()));
    QVERIFY(prompt->isVisible());
    // A command under the pointer shows its prompt, and the idle prompt returns after it.
    QStatusTipEvent tip(s.action(cmd::kImportPoints)->statusTip());
    QApplication::sendEvent(&s.frame(), &tip);
    QCOMPARE(s.frame().statusBar()->currentMessage(), QStringLiteral("Importa un file di punti"));
    QCOMPARE(s.action(cmd::kImportExchange)->statusTip(),
             QStringLiteral("Importa un file PLY, OBJ, STL, XYZ, LAS, OFF o PCD"));
    // The braces matter: with round brackets C++ would read this line as the declaration of a
    // function named `none`. An empty tip is what Qt sends when the pointer leaves an item.
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(&s.frame(), &none);
    QVERIFY(s.frame().statusBar()->currentMessage().isEmpty());
    QVERIFY(prompt->isVisible());
    // The private X server starts with every lock off.
    for (int i = 0; i < 3; ++i) QVERIFY(s.frame().indicator(i)->text().isEmpty());
    // Caps lock as the keyboard extension reports it.
    QVERIFY(SetCapsLock(true));
    // Retried because the indicator follows the keyboard a little later. Only the first pane may
    // change; the other two are checked to be empty.
    QTRY_COMPARE(s.frame().indicator(0)->text(), QStringLiteral("MA"));
    QVERIFY(s.frame().indicator(1)->text().isEmpty() && s.frame().indicator(2)->text().isEmpty());
    ShotOfFrame(s.frame(), "mainframe-capslock");
    // The lock belongs to the X server and not to the session, so it would stay on for the tests
    // that follow.
    QVERIFY(SetCapsLock(false));
    QTRY_VERIFY(s.frame().indicator(0)->text().isEmpty());
}

// The HRBF command with the real dialogs: its settings, the nested 2D
// options with the filter and Cancel disabled, the waiting dialogs, the report.
void TestMainFrame::hrbfFromTheMenuToTheReport() {
    Session s;
    // The count must agree with the loops: 30 rows of 30 points are 900. The height is a wave
    // along x only: at i = 5 it is 3 × sin(1), written as 2.524413, for every j.
    std::string terrain = "900\n";
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 30; ++i)
            terrain += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(std::sin(i * 0.2) * 3) + "\n";
    s.app->OpenFileByType(s.File("terrain.pnt", terrain.c_str()));
    RunIdle();

    // The flags start false and are set only inside the handlers, so a dialog that never appears
    // makes the checks fail.
    bool settingsShown = false, filterDisabled = false, cancelDisabled = false;
    QStringList rows;
    WhenModal<CHrbfSettingsDlg>([&](CHrbfSettingsDlg* dialog) {
        settingsShown = true;
        SaveScreenshot(dialog, QStringLiteral("CHrbfSettingsDlg-from-menu"));
        dialog->accept();
    });
    // All the dialogs belong to one trigger, which returns only at the end, so every handler is
    // armed beforehand. This one and the report come after computing, hence the longer time
    // allowed.
    WhenModal<CTess2DOptionsDlg>(
        [&](CTess2DOptionsDlg* dialog) {
            filterDisabled = !dialog->findChild<QWidget*>(QString::number(control::kFilter2D))->isEnabled();
            cancelDisabled = !dialog->findChild<QWidget*>(QString::number(control::kCancel))->isEnabled();
            dialog->accept();
        },
        20000);
    WhenModal<CReportHrbfDlg>(
        [&](CReportHrbfDlg* dialog) {
            for (QLineEdit* box : dialog->findChildren<QLineEdit*>()) rows << box->text();
            SaveScreenshot(dialog, QStringLiteral("CReportHrbfDlg-from-menu"));
            dialog->accept();
        },
        20000);
    s.action(cmd::kTesselHrbf)->trigger();
    QVERIFY(settingsShown);
    QVERIFY(filterDisabled && cancelDisabled);
    // The boxes come in no assumed order, so the check only asks whether the file name and the
    // point count are among them; on failure it prints them all.
    QVERIFY2(rows.contains(QStringLiteral("terrain.pnt")) && rows.contains(QStringLiteral("900")),
             qPrintable(rows.join(QStringLiteral(" | "))));
    QVERIFY(s.app->store().pointCount() > 0 && s.app->store().triangleCount() > 0);
    QVERIFY(!s.app->store().pointsOnly);
    RunIdle();
    ShotOfFrame(s.frame(), "hrbf-result");
}

// The 3D tessellation with the real dialogs and our tetrahedralizer, from the
// options and the grid size to the report.
void TestMainFrame::tessellation3DFromTheMenuToTheReport() {
    Session s;
    // Set before the command runs, so that the program from this build does the work. PAVIO_DEWALL
    // must be defined by the build.
    s.app->doc().tetrahedralizerProgram = PAVIO_DEWALL;
    std::string cloud = "64\n";
    // A grid of 4 × 4 × 4 in which y is shifted by 0.01 × k, a different amount for each point, so
    // it is not perfectly regular. For k = 27, x is 3, y is 2 + 0.27 = 2.27 and z is 1.
    for (int k = 0; k < 64; ++k)
        cloud +=
            std::to_string(k % 4) + " " + std::to_string((k / 4) % 4 + 0.01 * k) + " " + std::to_string(k / 16) + "\n";
    s.app->OpenFileByType(s.File("cloud.pnt", cloud.c_str()));
    RunIdle();

    bool gridAsked = false;
    QStringList rows;
    WhenModal<CTess3DOptionsDlg>([&](CTess3DOptionsDlg* dialog) {
        // Ticking this box is what brings up the question about the grid size, which `gridAsked`
        // confirms.
        dialog->findChild<QCheckBox*>(QString::number(control::kGridScale))->setChecked(true);
        SaveScreenshot(dialog, QStringLiteral("CTess3DOptionsDlg-from-menu"));
        dialog->accept();
    });
    WhenModal<CGridSizeDlg>([&](CGridSizeDlg* dialog) {
        gridAsked = true;
        dialog->findChild<QLineEdit*>(QString::number(control::kGridSize))->setText("8");
        dialog->accept();
    });
    WhenModal<CReport3DDlg>(
        [&](CReport3DDlg* dialog) {
            for (QLineEdit* box : dialog->findChildren<QLineEdit*>()) rows << box->text();
            SaveScreenshot(dialog, QStringLiteral("CReport3DDlg-from-menu"));
            dialog->accept();
        },
        30000);
    s.action(cmd::kTessel3D)->trigger();
    QVERIFY(gridAsked);
    QVERIFY2(rows.contains(QStringLiteral("cloud.pnt")) && rows.contains(QStringLiteral("64")),
             qPrintable(rows.join(QStringLiteral(" | "))));
    QVERIFY(s.app->store().triangleCount() > 0);
    RunIdle();
    ShotOfFrame(s.frame(), "tess3d-result");
}

// The File menu with one of its popups open, as the screen shows them.
void ShotOfFilePopup(CMainFrame& frame, const QString& popup, const QString& name) {
    if (qEnvironmentVariableIsEmpty("PAVIO_SCREENSHOTS")) return;
    frame.resize(1100, 650);
    RunIdle(100);
    // Relies on File being the first menu in the bar.
    QMenu* file = frame.menuBar()->actions().front()->menu();
    file->popup(frame.mapToGlobal(QPoint(0, 20)));
    RunIdle(100);
    for (QAction* action : file->actions())
        if (action->menu() && action->text() == popup) {
            file->setActiveAction(action);
            // Places the popup where the menu would open it: at the right edge of File, level with
            // its own item. `popup` has to match the item's text exactly, mnemonic included, or no
            // popup opens.
            action->menu()->popup(file->geometry().topRight() + QPoint(0, file->actionGeometry(action).top()));
        }
    RunIdle(300);
    const QString dir = qEnvironmentVariable("PAVIO_SCREENSHOTS");
    QDir().mkpath(dir);
    // Grabs the screen and not the frame, because open menus are windows of their own and would be
    // missing from a picture of the frame.
    QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 900, 500).save(QDir(dir).filePath(name + ".png"));
    for (QAction* action : file->actions())
        if (action->menu()) action->menu()->hide();
    file->hide();
}

void TestMainFrame::exchangeFormatsFromMenuDropAndCommandLine() {
    // The counts in the header must match the data: three vertices, then one face, where "3 0 1 2"
    // is the number of corners followed by their indices.
    const char* ply =
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    // Formats that need triangles. kExportOff is left out because it stays enabled for points
    // alone, and the second block expects every one of these to be disabled.
    const int exports[] = {cmd::kExportPly, cmd::kExportPlyBinary, cmd::kExportObj, cmd::kExportStl};
    {
        // Named on the command line, in capitals.
        Session s({}, false);
        // The extension in capitals shows that the type is recognised whatever the case, and the
        // store keeps the name as it was written.
        s.Start({s.File("MESH.PLY", ply)});
        QCOMPARE(s.app->store().triangleCount(), 1);
        QCOMPARE(s.app->store().fileName, std::string("MESH.PLY"));
        for (int number : exports) QVERIFY(s.enabled(number));
        ShotOfFilePopup(s.frame(), QStringLiteral("Export"), QStringLiteral("menu-File-Export"));
        ShotOfFilePopup(s.frame(), QStringLiteral("&Import..."), QStringLiteral("menu-File-Import"));

        // The menu's import lists every type; the export asks for a .ply.
        QStringList filters;
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            filters = dialog->nameFilters();
            dialog->reject();
        });
        s.action(cmd::kImportExchange)->trigger();
        RunIdle();
        QCOMPARE(filters.front(), QStringLiteral("Formati di scambio (*.ply *.obj *.stl *.xyz *.las *.off *.pcd)"));
        QCOMPARE(filters.size(), 9);
        QString suffix;
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            // Read before accept(), which uses it to turn "copy" into copy.ply.
            suffix = dialog->defaultSuffix();
            dialog->selectFile(QString::fromStdString(s.dir.File("copy")));
            static_cast<QDialog*>(dialog)->accept();
        });
        MessageCatcher messages;
        s.action(cmd::kExportPlyBinary)->trigger();
        RunIdle();
        QCOMPARE(suffix, QStringLiteral("ply"));
        // The format line of the header tells the binary file from the ASCII one, since both end
        // in .ply.
        QVERIFY(ReadWholeFile(s.dir.File("copy.ply")).find("format binary_little_endian 1.0") != std::string::npos);
        QCOMPARE(messages.texts.size(), 1);
    }
    {
        // Dropped: a cloud without faces loads as points, and the mesh exports go grey.
        Session s;
        QMimeData data;
        // This format has no line with a count: each line is a point, so three lines give three
        // points.
        data.setUrls({QUrl::fromLocalFile(s.File("cloud.Xyz", "1 2 3\n4 5 6\n7 8 9\n"))});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&s.frame(), &enter);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&s.frame(), &drop);
        RunIdle();
        QCOMPARE(s.app->store().pointCount(), 3);
        QVERIFY(s.app->store().pointsOnly);
        for (int number : exports) QVERIFY(!s.enabled(number));
        QVERIFY(s.enabled(cmd::kExportPoints));
        // A bad file says so and changes nothing.
        MessageCatcher messages;
        s.app->OpenFileByType(s.File("bad.obj", "v 1 2\n"));
        RunIdle();
        QCOMPARE(messages.texts, QStringList{QString::fromUtf8(
                                     "Errore!! Il file bad.obj non è valido alla riga 1: atteso la coordinata z di un "
                                     "punto, trovata la fine della riga")});
        // The cloud dropped before is still the one loaded: a refused file does not replace the
        // model.
        QCOMPARE(s.app->store().fileName, std::string("cloud.Xyz"));
    }
    {
        // An organised cloud's NaN points are left out and told on the message line, not in a box.
        Session s;
        MessageCatcher messages;
        s.app->OpenFileByType(s.File("scan.pcd",
                                     "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 2\n"
                                     "HEIGHT 2\nPOINTS 4\nDATA ascii\n0 0 0\nnan nan nan\n1 0 0\n0 1 nan\n"));
        RunIdle();
        // A width of 2 and a height of 2 make four points. "nan nan nan" and "0 1 nan" are left
        // out, since one missing coordinate is enough, and two remain.
        QCOMPARE(s.app->store().pointCount(), 2);
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(s.frame().statusBar()->currentMessage(),
                 QStringLiteral("scan.pcd: tralasciati 2 punti senza coordinate (NaN)"));
        // A command's prompt takes its place; the idle prompt comes back after it.
        QStatusTipEvent tip(s.action(cmd::kExportOff)->statusTip());
        QApplication::sendEvent(&s.frame(), &tip);
        QCOMPARE(s.frame().statusBar()->currentMessage(), QStringLiteral("Esporta File OFF"));
        QStatusTipEvent none{QString()};
        QApplication::sendEvent(&s.frame(), &none);
        // The note about the points left out does not return once a command's prompt has replaced
        // it; the message line is empty again.
        QVERIFY(s.frame().statusBar()->currentMessage().isEmpty());
        QVERIFY(s.frame().promptPane()->isVisible());
    }
}

QTEST_MAIN(TestMainFrame)
#include "CMainFrameTest.moc"
