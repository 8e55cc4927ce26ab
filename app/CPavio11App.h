// The application object: owns the one model store, the camera record, the
// port, the document and the main frame, and carries the document-file flow
// (New, Open, Save, Save As, the recent files) and About.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "app/QtUserInterface.h"
#include "model/CPavio11Doc.h"
#include "model/ModelStore.h"
#include "model/WorkingDirectory.h"
#include "view/ViewState.h"

namespace pavio {

class CMainFrame;

class CPavio11App {
public:
    CPavio11App();
    ~CPavio11App();
    CPavio11App(const CPavio11App&) = delete;
    CPavio11App& operator=(const CPavio11App&) = delete;

    // Builds the main frame, processes the command line (one optional file)
    // and shows the window maximised.
    bool InitInstance(const QStringList& arguments);

    ModelStore& store() { return m_store; }
    ViewState& viewState() { return m_viewState; }
    QtUserInterface& ui() { return m_ui; }
    CPavio11Doc& doc() { return m_doc; }
    CMainFrame* frame() const { return m_frame.get(); }

    // Application and framework commands.
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileMruFile(int index);
    void OnAppExit();
    void OnAppAbout();

    // The document-file flow for a ".pvo" file: the question whether to save
    // the changes, then the file read into the document; false when it was not
    // opened (the person cancelled, or the file could not be read).
    bool OpenDocumentFile(const QString& path);
    // Asks whether to save a modified document before it is replaced or
    // closed, and saves it when told to; false when the person cancelled
    // (the save included).
    bool SaveModified();
    // A file named on the command line or dropped: a file of a format of the
    // table (formats/FormatTable.h) is imported by the command its extension
    // names, anything else follows the document flow.
    void OpenFileByType(const QString& path);

    const QStringList& recentFiles() const { return m_recentFiles; }

    static constexpr const char* kSettingsOrganisation = "Local AppWizard-Generated Applications";
    static constexpr const char* kSettingsApplication = "Pavio";

private:
    void NewDocument();
    bool IsOpen(const QString& path) const;
    bool LoadDocument(const QString& path);
    bool DoSave(bool askForName);
    void SetPathName(const QString& path);
    // "Pavio - " and the document's name; the main frame marks it while the document is modified.
    void UpdateTitle();
    void AddToRecentFileList(const QString& path);
    void RemoveFromRecentFileList(int index);
    void LoadRecentFiles();
    void SaveRecentFiles() const;

    // This program's own working directory: two windows never share exchange files.
    std::optional<PrivateWorkingDirectory> m_workingDirectory;
    ModelStore m_store;
    ViewState m_viewState;
    QtUserInterface m_ui;
    CPavio11Doc m_doc;
    std::unique_ptr<CMainFrame> m_frame;
    QString m_title;
    QString m_pathName;
    QStringList m_recentFiles;
};

}  // namespace pavio
