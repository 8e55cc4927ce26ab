// A scripted stand-in for the person: answers file dialogs and modal dialogs
// from queues and records every call, so tests can assert exact messages,
// dialog texts and the sequence of progress positions.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hrbf/HrbfParameters.h"
#include "model/UserInterface.h"

namespace pavio::testing {

struct WaitEvent {
    enum class Op { Open, Text, Range, Pos, Refresh, Close };
    Op op;
    WaitDialogKind kind;
    int control = 0;
    std::int64_t value = 0;
    std::string text;
};

class FakeUserInterface : public UserInterface {
public:
    // Answers, consumed front first. An empty file queue answers Cancel.
    std::deque<std::optional<ChosenFile>> openAnswers;
    std::deque<std::optional<ChosenFile>> saveAnswers;
    // Each modal answer gets the dialog's values after it opened and returns OK or not.
    // An empty queue answers OK with the values as the dialog opened them.
    std::deque<std::function<bool(double&)>> settingsAnswers;
    std::deque<std::function<bool(Tess2DOptions&)>> tess2dAnswers;
    std::deque<std::function<bool(Tess3DOptions&)>> tess3dAnswers;
    std::deque<std::function<bool(std::int32_t&)>> gridSizeAnswers;
    std::deque<std::function<bool(hrbf::HrbfParameters&)>> hrbfAnswers;

    // What happened, in order.
    std::vector<std::string> log;
    std::vector<std::string> messages;
    std::vector<std::string> statusLines;
    std::vector<WaitEvent> waitEvents;
    std::vector<FileDialogOptions> fileDialogs;
    std::vector<PropertiesData> properties;
    std::vector<Report2D> reports2D;
    std::vector<Report3D> reports3D;
    std::vector<ReportHrbf> reportsHrbf;
    std::vector<bool> tess2dOpenedWithHrbf;
    int waitCursorDepth = 0;
    int openWaitDialogs = 0;

    // Queue helpers.
    void AnswerOpen(const std::string& path);
    void AnswerSave(const std::string& path);
    void AnswerCancel() {
        openAnswers.push_back(std::nullopt);
        saveAnswers.push_back(std::nullopt);
    }

    // Positions given to one bar, in order.
    std::vector<std::int64_t> Positions(int bar) const;
    std::vector<std::string> Texts(int control) const;

    std::optional<ChosenFile> ChooseFileToOpen(const FileDialogOptions&) override;
    std::optional<ChosenFile> ChooseFileToSave(const FileDialogOptions&) override;
    void ShowMessage(std::string_view text) override;
    void ShowStatus(std::string_view text) override;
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
};

ChosenFile ChosenFromPath(const std::string& path);

}  // namespace pavio::testing
