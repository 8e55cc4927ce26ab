// The one port through which the document talks to the person. Each front end
// (the desktop program, pavio-batch, the tests' scripted fake) implements it;
// the core owns no widgets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/DialogData.h"
#include "model/WaitDialogs.h"

namespace pavio::hrbf {
struct HrbfParameters;
struct HrbfBounds;
}  // namespace pavio::hrbf

namespace pavio {

struct FileDialogOptions {
    std::string defaultExtension;           // "pnt": added when the user types a name without one
    std::string initialName;                // "*.pnt": also the pattern listed
    std::vector<std::string> filters = {};  // when given, the types listed instead: "PLY (*.ply)"
};

struct ChosenFile {
    std::string name;  // with extension, without directory
    std::string path;  // full path
};

// The protocol every long loop drives: range 0 … n, position i after item i.
class WaitDialog {
public:
    virtual ~WaitDialog() = default;
    virtual void SetText(int control, std::string_view text) = 0;
    virtual void SetRange(int bar, std::int64_t count) = 0;
    virtual void SetPos(int bar, std::int64_t position) = 0;  // once per item: keep it cheap
    virtual void Refresh() = 0;                               // copy the members to the controls and show them
};

// Where long loops get their waiting dialogs: the person's front end, or a
// stand-in that shows nothing.
class WaitDialogSource {
public:
    virtual ~WaitDialogSource() = default;
    virtual std::unique_ptr<WaitDialog> OpenWaitDialog(WaitDialogKind) = 0;  // shown at once
};

// Dialogs that show nothing, for runs nobody watches.
class QuietDialogs final : public WaitDialogSource {
public:
    std::unique_ptr<WaitDialog> OpenWaitDialog(WaitDialogKind) override {
        struct Quiet final : WaitDialog {
            void SetText(int, std::string_view) override {}
            void SetRange(int, std::int64_t) override {}
            void SetPos(int, std::int64_t) override {}
            void Refresh() override {}
        };
        return std::make_unique<Quiet>();
    }
};

class UserInterface : public WaitDialogSource {
public:
    virtual std::optional<ChosenFile> ChooseFileToOpen(const FileDialogOptions&) = 0;
    virtual std::optional<ChosenFile> ChooseFileToSave(const FileDialogOptions&) = 0;  // asks before overwriting
    virtual void ShowMessage(std::string_view text) = 0;  // OK, warning icon, caption "Pavio"
    // A line in the message pane of the status bar, not a box to close: what a
    // command that did its work adds to it ("cloud.pcd: tralasciati 12 punti ...").
    virtual void ShowStatus(std::string_view text) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;

    // Modal dialogs: each returns false unless closed with OK.
    virtual bool RunSettings(double& tolerance) = 0;
    virtual void ShowProperties(const PropertiesData&) = 0;
    virtual bool RunTess2DOptions(Tess2DOptions&, bool hrbfRunning) = 0;
    virtual void ShowReport2D(const Report2D&) = 0;
    virtual bool RunTess3DOptions(Tess3DOptions&) = 0;
    virtual bool RunGridSize(std::int32_t& size) = 0;
    virtual void ShowReport3D(const Report3D&) = 0;
    // The HRBF settings for points within `bounds`; the values are the dialog's defaults when it opens.
    virtual bool RunHrbfSettings(hrbf::HrbfParameters&, const hrbf::HrbfBounds& bounds) = 0;
    virtual void ShowReportHrbf(const ReportHrbf&) = 0;
};

// Keeps the wait cursor on for a scope, so that no early return forgets it.
class WaitCursor {
public:
    explicit WaitCursor(UserInterface& ui) : m_ui(&ui) { m_ui->BeginWaitCursor(); }
    ~WaitCursor() { End(); }
    void End() {
        if (m_ui) m_ui->EndWaitCursor();
        m_ui = nullptr;
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    UserInterface* m_ui;
};

}  // namespace pavio
