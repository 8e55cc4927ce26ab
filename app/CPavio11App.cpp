#include "app/CPavio11App.h"

#include <filesystem>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>

#include "app/CMainFrame.h"
#include "app/CommandTable.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/ReportDialogs.h"
#include "formats/FormatTable.h"
#include "view/widget/CPavio11View.h"

namespace pavio {
namespace {

const QString kUntitled = QStringLiteral("Senza titolo");
const QString kDocumentFilter = QStringLiteral("File Pavio (*.pvo)");
const QString kAllFilesFilter = QStringLiteral("Tutti i file (*.*)");
const QString kDocumentSuffix = QStringLiteral("pvo");
const QString kRecentGroup = QStringLiteral("Recent File List");

QString Canonical(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

CPavio11App::CPavio11App() : m_workingDirectory(PrivateWorkingDirectory::Create()), m_doc(m_store, m_ui) {
    // The exchange files go in a directory of this program's own, removed when
    // it ends; where none can be made, in the directory it was started in.
    std::error_code ec;
    m_doc.workingDirectory = m_workingDirectory ? m_workingDirectory->path() : std::filesystem::current_path(ec);
}

CPavio11App::~CPavio11App() {
    m_ui.SetOwner(nullptr);
    m_frame.reset();
}

bool CPavio11App::InitInstance(const QStringList& arguments) {
    LoadRecentFiles();
    m_frame = std::make_unique<CMainFrame>(*this, m_doc, m_store, m_viewState);
    m_ui.SetOwner(m_frame.get());
    m_frame->SetRecentFiles(m_recentFiles);

    const QString file = arguments.isEmpty() ? QString() : arguments.front();
    const FileFormat* format = FormatOfFile(Std(QFileInfo(file).fileName()));
    const bool import = format && format->importBy != FormatImport::Document;
    // A document that cannot be opened leaves an empty one rather than no program at all.
    if (file.isEmpty() || import || !OpenDocumentFile(file)) NewDocument();

    // Start at the screen's size too, so that the window fills it even where no
    // window manager carries out the maximised state (a bare X server).
    if (const QScreen* screen = m_frame->screen()) m_frame->setGeometry(screen->availableGeometry());
    m_frame->showMaximized();
    if (import) OpenFileByType(file);
    return true;
}

void CPavio11App::NewDocument() {
    m_doc.OnNewDocument();
    m_pathName.clear();
    m_title = kUntitled;
    UpdateTitle();
    m_frame->view()->OnInitialUpdate();
}

void CPavio11App::OnFileNew() {
    if (SaveModified()) NewDocument();
}

void CPavio11App::OnFileOpen() {
    auto path = AskFileToOpen(m_frame.get(), {kDocumentFilter, kAllFilesFilter}, QString());
    if (path) OpenDocumentFile(*path);
}

bool CPavio11App::IsOpen(const QString& path) const {
    return !m_pathName.isEmpty() && Canonical(path) == Canonical(m_pathName);
}

bool CPavio11App::OpenDocumentFile(const QString& path) {
    if (IsOpen(path)) return true;  // already open: it stays as it is, changes included
    return SaveModified() && LoadDocument(path);
}

// A document that cannot be read is told by Serialize and leaves the one open as it was.
bool CPavio11App::LoadDocument(const QString& path) {
    if (!m_doc.Serialize(false, QFile::encodeName(path).toStdString())) return false;
    SetPathName(path);
    m_frame->view()->OnInitialUpdate();
    return true;
}

bool CPavio11App::SaveModified() {
    if (!m_doc.modified) return true;
    switch (m_ui.AskSaveChanges(m_title)) {
        case SaveChangesAnswer::Yes: return DoSave(m_pathName.isEmpty());
        case SaveChangesAnswer::No: return true;
        case SaveChangesAnswer::Cancel: return false;
    }
    return false;
}

void CPavio11App::OpenFileByType(const QString& path) {
    const FileFormat* format = FormatOfFile(Std(QFileInfo(path).fileName()));
    const Command* command = format && format->importBy != FormatImport::Document
                                 ? FindCommandById(RuleOf(format->import.command).id)
                                 : nullptr;
    if (!command) {
        OpenDocumentFile(path);
        return;
    }
    m_ui.PresetNextOpenFile(path);
    m_frame->Route(command->number);
    m_ui.PresetNextOpenFile(QString());  // never left for a later dialog
}

void CPavio11App::OnFileSave() { DoSave(m_pathName.isEmpty()); }
void CPavio11App::OnFileSaveAs() { DoSave(true); }

bool CPavio11App::DoSave(bool askForName) {
    QString path = m_pathName;
    if (askForName) {
        QString initial = m_title;
        if (QFileInfo(initial).suffix().isEmpty()) initial += QStringLiteral(".") + kDocumentSuffix;
        auto chosen = AskFileToSave(m_frame.get(), {kDocumentFilter}, kDocumentSuffix, initial);
        if (!chosen) return false;
        path = *chosen;
    }
    if (!m_doc.Serialize(true, QFile::encodeName(path).toStdString())) return false;
    SetPathName(path);
    return true;
}

void CPavio11App::SetPathName(const QString& path) {
    m_pathName = QFileInfo(path).absoluteFilePath();
    m_title = QFileInfo(path).fileName();
    UpdateTitle();
    AddToRecentFileList(m_pathName);
}

void CPavio11App::UpdateTitle() {
    if (!m_frame) return;
    // "[*]" is where Qt shows the mark of a modified window; a name holding it literally is escaped.
    QString name = m_title;
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    m_frame->setWindowTitle(QStringLiteral("Pavio - ") + name + QStringLiteral("[*]"));
    m_frame->setWindowModified(m_doc.modified);
}

void CPavio11App::OnFileMruFile(int index) {
    if (index < 0 || index >= m_recentFiles.size()) return;
    const QString path = m_recentFiles[index];
    if (IsOpen(path) || !SaveModified()) return;
    // An entry whose file cannot be read any more leaves the list.
    if (!LoadDocument(path)) RemoveFromRecentFileList(m_recentFiles.indexOf(path));
}

// Closing the window asks whether to save (CMainFrame::closeEvent).
void CPavio11App::OnAppExit() { m_frame->close(); }

void CPavio11App::OnAppAbout() {
    CAboutDlg dialog(m_frame.get());
    dialog.exec();
}

void CPavio11App::AddToRecentFileList(const QString& path) {
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    while (m_recentFiles.size() > cmd::kRecentFileCount) m_recentFiles.removeLast();
    SaveRecentFiles();
    if (m_frame) m_frame->SetRecentFiles(m_recentFiles);
}

void CPavio11App::RemoveFromRecentFileList(int index) {
    if (index < 0 || index >= m_recentFiles.size()) return;
    m_recentFiles.removeAt(index);
    SaveRecentFiles();
    if (m_frame) m_frame->SetRecentFiles(m_recentFiles);
}

void CPavio11App::LoadRecentFiles() {
    QSettings settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
    settings.beginGroup(kRecentGroup);
    m_recentFiles.clear();
    for (int i = 1; i <= cmd::kRecentFileCount; ++i) {
        const QString path = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!path.isEmpty() && !m_recentFiles.contains(path)) m_recentFiles << path;
    }
}

void CPavio11App::SaveRecentFiles() const {
    QSettings settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
    settings.beginGroup(kRecentGroup);
    for (int i = 1; i <= cmd::kRecentFileCount; ++i) {
        const QString key = QStringLiteral("File%1").arg(i);
        if (i <= m_recentFiles.size()) settings.setValue(key, m_recentFiles[i - 1]);
        else settings.remove(key);
    }
}

}  // namespace pavio
