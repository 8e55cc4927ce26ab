// The port answered by a person: Qt message boxes, file dialogs, the wait
// cursor, the modal dialogs and the waiting dialogs, all owned by the main window.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "model/UserInterface.h"

class QWidget;

namespace pavio {

enum class SaveChangesAnswer { Yes, No, Cancel };

class QtUserInterface : public UserInterface {
public:
    QtUserInterface();
    void SetOwner(QWidget* owner) { m_owner = owner; }
    QWidget* owner() const { return m_owner; }

    // The next open-file dialog answers with this file without asking: a file
    // named on the command line or dropped on the window goes through the
    // import command exactly as if the person had chosen it.
    // An empty path withdraws the answer.
    void PresetNextOpenFile(const QString& path) {
        if (path.isEmpty()) m_presetOpen.reset();
        else m_presetOpen = path;
    }

    // "Salvare le modifiche a NAME?" with Sì, No and Annulla; Esc is Annulla.
    SaveChangesAnswer AskSaveChanges(const QString& name);

    std::optional<ChosenFile> ChooseFileToOpen(const FileDialogOptions&) override;
    std::optional<ChosenFile> ChooseFileToSave(const FileDialogOptions&) override;
    void ShowMessage(std::string_view text) override;
    void ShowStatus(std::string_view text) override;  // in the owner's status bar, when it has one
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    std::unique_ptr<WaitDialog> OpenWaitDialog(WaitDialogKind) override;
    bool RunSettings(double& tolerance) override;
    void ShowProperties(const PropertiesData&) override;
    bool RunTess2DOptions(Tess2DOptions&, bool hrbfRunning) override;
    void ShowReport2D(const Report2D&) override;
    bool RunTess3DOptions(Tess3DOptions&) override;
    bool RunGridSize(std::int32_t& size) override;
    void ShowReport3D(const Report3D&) override;
    bool RunHrbfSettings(hrbf::HrbfParameters&, const hrbf::HrbfBounds& bounds) override;
    void ShowReportHrbf(const ReportHrbf&) override;

private:
    QWidget* m_owner = nullptr;
    std::optional<QString> m_presetOpen;
    int m_waitCursorDepth = 0;
};

// The program's file dialogs. `filters` are name filters such as "File Pavio (*.pvo)".
std::optional<QString> AskFileToOpen(QWidget* parent, const QStringList& filters, const QString& initialName);
// Adds `defaultSuffix` to a name typed without one and asks before replacing a file.
std::optional<QString> AskFileToSave(QWidget* parent, const QStringList& filters, const QString& defaultSuffix,
                                     const QString& initialName);

ChosenFile ChosenFromPath(const QString& path);

}  // namespace pavio
