/*
 * Puts the program's questions and notices to the person through Qt dialogs and hands the answers
 * back as plain values. Opening and saving both go through RunFileDialog, and the picked path
 * becomes a ChosenFile. Option dialogs whose result is copied back here change the caller's
 * variable only after acceptance. The widget set by SetOwner is passed to the dialogs as parent,
 * and the wait cursor depth links the cursor calls with the message boxes, which show an arrow
 * while it is above zero.
 */
#include "app/QtUserInterface.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "app/CMainFrame.h"
#include "dialogs/CWaitDlg.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/HrbfSettingsDlg.h"
#include "dialogs/InputDialogs.h"
#include "dialogs/OptionDialogs.h"
#include "dialogs/ReportDialogs.h"

namespace pavio {
namespace {

// Qt's own dialog rather than the desktop's: the same everywhere and reachable from the tests.
std::optional<QString> RunFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& caption,
                                     const QStringList& filters, const QString& defaultSuffix,
                                     const QString& initialName) {
    QFileDialog dialog(parent, caption);
    dialog.setObjectName(mode == QFileDialog::AcceptOpen ? QStringLiteral("OpenFileDialog")
                                                         : QStringLiteral("SaveFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    // A file to save may not exist yet, so only opening insists on an existing one.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDirectory(QDir::current());
    dialog.setNameFilters(filters);
    if (!defaultSuffix.isEmpty()) dialog.setDefaultSuffix(defaultSuffix);
    if (!initialName.isEmpty()) dialog.selectFile(initialName);
    // Cancelling and an empty selection give the same empty answer; the second test also keeps
    // front() valid.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

QStringList PatternFilter(const FileDialogOptions& request) {
    // Without filters the initial name serves as the only one: an initial name of "*.txt" lists
    // just the matching files.
    if (request.filters.empty()) return {Qs(request.initialName)};
    QStringList filters;
    for (const std::string& filter : request.filters) filters << Qs(filter);
    return filters;
}

// The framework's own texts (file dialogs, their prompts, standard buttons) in
// Italian like the rest of the program, whatever the desktop's language.
void InstallFrameworkTexts() {
    static QTranslator* translator = nullptr;
    if (translator) return;
    // The application object becomes the parent, so it has to exist before the first
    // QtUserInterface is built. The pointer is set even when loading fails, so later instances do
    // not try again and Qt's texts stay untranslated.
    translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_it"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

}  // namespace

QtUserInterface::QtUserInterface() { InstallFrameworkTexts(); }

// The file need not exist, which matters for a name just chosen for saving. A relative path is
// resolved against the current directory: "cube.pvo" chosen in /data gives the name "cube.pvo" and
// the path "/data/cube.pvo".
ChosenFile ChosenFromPath(const QString& path) {
    const QFileInfo info(path);
    return {Std(info.fileName()), Std(QDir::toNativeSeparators(info.absoluteFilePath()))};
}

std::optional<QString> AskFileToOpen(QWidget* parent, const QStringList& filters, const QString& initialName) {
    return RunFileDialog(parent, QFileDialog::AcceptOpen, QStringLiteral("Apri"), filters, QString(), initialName);
}

std::optional<QString> AskFileToSave(QWidget* parent, const QStringList& filters, const QString& defaultSuffix,
                                     const QString& initialName) {
    return RunFileDialog(parent, QFileDialog::AcceptSave, QStringLiteral("Salva con nome"), filters, defaultSuffix,
                         initialName);
}

std::optional<ChosenFile> QtUserInterface::ChooseFileToOpen(const FileDialogOptions& request) {
    if (m_presetOpen) {
        // Copied before the reset, which destroys the stored value. The preset serves one call;
        // the next one shows the dialog again.
        const QString path = *m_presetOpen;
        m_presetOpen.reset();
        return ChosenFromPath(path);
    }
    auto path = AskFileToOpen(m_owner, PatternFilter(request), Qs(request.initialName));
    if (!path) return std::nullopt;
    return ChosenFromPath(*path);
}

// A pending preset is neither used nor cleared here; it keeps waiting for the next file to open.
std::optional<ChosenFile> QtUserInterface::ChooseFileToSave(const FileDialogOptions& request) {
    auto path = AskFileToSave(m_owner, PatternFilter(request), Qs(request.defaultExtension), Qs(request.initialName));
    if (!path) return std::nullopt;
    return ChosenFromPath(*path);
}

void QtUserInterface::ShowMessage(std::string_view text) {
    // A message in the middle of a busy stretch must not look busy itself.
    const bool busy = m_waitCursorDepth > 0;
    // Qt stacks override cursors: the arrow goes on top of the wait cursor and the restore below
    // uncovers it again. `busy` is read once, so push and pop stay paired even if the depth
    // changes while the message is open.
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    ShowPavioMessage(m_owner, Qs(text));
    if (busy) QApplication::restoreOverrideCursor();
}

void QtUserInterface::ShowStatus(std::string_view text) {
    // The cast gives null when there is no owner or it is not the main frame; the text is then
    // dropped.
    if (auto* frame = qobject_cast<CMainFrame*>(m_owner)) frame->ShowStatus(Qs(text));
}

SaveChangesAnswer QtUserInterface::AskSaveChanges(const QString& name) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pavio"),
                    QStringLiteral("Salvare le modifiche a %1?").arg(name),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_owner);
    box.setObjectName(QStringLiteral("SaveChangesPrompt"));
    box.button(QMessageBox::Yes)->setText(QString::fromUtf8("Sì"));
    box.button(QMessageBox::No)->setText(QStringLiteral("No"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Annulla"));
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box from its title bar counts as this button too, while Enter picks the default,
    // Yes.
    box.setEscapeButton(QMessageBox::Cancel);
    const bool busy = m_waitCursorDepth > 0;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy) QApplication::restoreOverrideCursor();
    // Closed any other way, the box leaves everything as it was.
    if (box.clickedButton() == box.button(QMessageBox::Yes)) return SaveChangesAnswer::Yes;
    if (box.clickedButton() == box.button(QMessageBox::No)) return SaveChangesAnswer::No;
    return SaveChangesAnswer::Cancel;
}

void QtUserInterface::BeginWaitCursor() {
    // Calls may nest, each pushing one cursor: after two begins and one end the depth is 1 and the
    // wait cursor still shows.
    ++m_waitCursorDepth;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtUserInterface::EndWaitCursor() {
    // An end without a begin is ignored; going on would make the depth negative and could pop an
    // override cursor set elsewhere.
    if (m_waitCursorDepth == 0) return;
    --m_waitCursorDepth;
    QApplication::restoreOverrideCursor();
}

// The caller owns the returned dialog, which lasts as long as the pointer is held.
std::unique_ptr<WaitDialog> QtUserInterface::OpenWaitDialog(WaitDialogKind kind) {
    return std::make_unique<CWaitDlg>(kind, m_owner);
}

// `tolerance` supplies the starting value and receives the result; after a cancel it keeps what it
// had, and false tells the caller so.
bool QtUserInterface::RunSettings(double& tolerance) {
    CSettingsDlg dialog(tolerance, m_owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    tolerance = dialog.tolerance();
    return true;
}

void QtUserInterface::ShowProperties(const PropertiesData& data) {
    CPropertiesDlg dialog(data, m_owner);
    dialog.exec();
}

bool QtUserInterface::RunTess2DOptions(Tess2DOptions& options, bool hrbfRunning) {
    CTess2DOptionsDlg dialog(options, hrbfRunning, m_owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    options = dialog.options();
    return true;
}

void QtUserInterface::ShowReport2D(const Report2D& report) {
    CReport2DDlg dialog(report, m_owner);
    dialog.exec();
}

bool QtUserInterface::RunTess3DOptions(Tess3DOptions& options) {
    CTess3DOptionsDlg dialog(options, m_owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    options = dialog.options();
    return true;
}

bool QtUserInterface::RunGridSize(std::int32_t& size) {
    CGridSizeDlg dialog(size, m_owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    size = dialog.size();
    return true;
}

void QtUserInterface::ShowReport3D(const Report3D& report) {
    CReport3DDlg dialog(report, m_owner);
    dialog.exec();
}

bool QtUserInterface::RunHrbfSettings(hrbf::HrbfParameters& params, const hrbf::HrbfBounds& bounds) {
    CHrbfSettingsDlg dialog(params, bounds, m_owner);
    // Nothing is copied back here, unlike in the other option dialogs: a change to `params` can
    // only come from the dialog itself.
    return dialog.exec() == QDialog::Accepted;
}

void QtUserInterface::ShowReportHrbf(const ReportHrbf& report) {
    CReportHrbfDlg dialog(report, m_owner);
    dialog.exec();
}

}  // namespace pavio
