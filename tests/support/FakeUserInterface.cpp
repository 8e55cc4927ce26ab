/*
 * Plays the user's part in tests: each call is logged first, then its arguments are stored or an
 * answer is taken from the matching queue. File dialogs return queued choices, while modal dialogs
 * run a queued function on the caller's values. Wait dialogs are separate objects that write their
 * events back into the same fake, so events of successive dialogs end up in one list in call
 * order.
 */
#include "tests/support/FakeUserInterface.h"

#include <filesystem>

namespace pavio::testing {
namespace {

// Keeps a reference to the fake that opened it, so the fake must outlive the dialog. The open
// count follows the object's lifetime, which lets a test see a dialog that was never destroyed.
class FakeWaitDialog : public WaitDialog {
public:
    FakeWaitDialog(FakeUserInterface& ui, WaitDialogKind kind) : m_ui(ui), m_kind(kind) {
        ++m_ui.openWaitDialogs;
        Record(WaitEvent::Op::Open, 0, 0, {});
    }
    // Close is recorded on destruction, so it also appears when an exception unwinds the command
    // that owned the dialog.
    ~FakeWaitDialog() override {
        --m_ui.openWaitDialogs;
        Record(WaitEvent::Op::Close, 0, 0, {});
    }
    void SetText(int control, std::string_view text) override {
        Record(WaitEvent::Op::Text, control, 0, std::string(text));
    }
    void SetRange(int bar, std::int64_t count) override { Record(WaitEvent::Op::Range, bar, count, {}); }
    void SetPos(int bar, std::int64_t position) override { Record(WaitEvent::Op::Pos, bar, position, {}); }
    void Refresh() override { Record(WaitEvent::Op::Refresh, 0, 0, {}); }

private:
    void Record(WaitEvent::Op op, int control, std::int64_t value, std::string text) {
        m_ui.waitEvents.push_back({op, m_kind, control, value, std::move(text)});
    }
    FakeUserInterface& m_ui;
    WaitDialogKind m_kind;
};

// Takes the next scripted answer and runs it on the dialog's value, returning its verdict. With an
// empty queue the value is left alone and the result is true. With one answer queued, the first
// call runs it and the second falls back to true.
template <typename T, typename Value>
bool Answer(std::deque<std::function<bool(T&)>>& queue, Value& value) {
    if (queue.empty()) return true;
    auto answer = std::move(queue.front());
    // Removed before it runs, so an answer is spent even if it throws, and it may queue further
    // answers itself.
    queue.pop_front();
    return answer(value);
}

}  // namespace

// A relative path is resolved against the working directory at the time of the call: "a.mdl"
// queued in /tmp/x gives the name "a.mdl" and the path "/tmp/x/a.mdl". Queue answers after
// entering the test's directory. The file need not exist.
ChosenFile ChosenFromPath(const std::string& path) {
    std::filesystem::path p = std::filesystem::absolute(path);
    return {p.filename().string(), p.string()};
}

void FakeUserInterface::AnswerOpen(const std::string& path) { openAnswers.push_back(ChosenFromPath(path)); }
void FakeUserInterface::AnswerSave(const std::string& path) { saveAnswers.push_back(ChosenFromPath(path)); }

// Selects by control number alone, so positions from different dialogs that use the same number
// come out in one sequence.
std::vector<std::int64_t> FakeUserInterface::Positions(int bar) const {
    std::vector<std::int64_t> result;
    for (const auto& e : waitEvents)
        if (e.op == WaitEvent::Op::Pos && e.control == bar) result.push_back(e.value);
    return result;
}

std::vector<std::string> FakeUserInterface::Texts(int control) const {
    std::vector<std::string> result;
    for (const auto& e : waitEvents)
        if (e.op == WaitEvent::Op::Text && e.control == control) result.push_back(e.text);
    return result;
}

std::optional<ChosenFile> FakeUserInterface::ChooseFileToOpen(const FileDialogOptions& request) {
    log.push_back("ChooseFileToOpen " + request.initialName);
    fileDialogs.push_back(request);
    // An empty queue and a queued cancel give the caller the same result; only the latter uses up
    // an entry.
    if (openAnswers.empty()) return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<ChosenFile> FakeUserInterface::ChooseFileToSave(const FileDialogOptions& request) {
    log.push_back("ChooseFileToSave " + request.initialName);
    fileDialogs.push_back(request);
    if (saveAnswers.empty()) return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

void FakeUserInterface::ShowMessage(std::string_view text) {
    log.push_back("ShowMessage " + std::string(text));
    messages.emplace_back(text);
}

void FakeUserInterface::ShowStatus(std::string_view text) {
    log.push_back("ShowStatus " + std::string(text));
    statusLines.emplace_back(text);
}

void FakeUserInterface::BeginWaitCursor() {
    log.push_back("BeginWaitCursor");
    // Counts nested calls: 0 means every begin had its end, and an extra end makes it negative.
    ++waitCursorDepth;
}

void FakeUserInterface::EndWaitCursor() {
    log.push_back("EndWaitCursor");
    --waitCursorDepth;
}

std::unique_ptr<WaitDialog> FakeUserInterface::OpenWaitDialog(WaitDialogKind kind) {
    log.push_back("OpenWaitDialog " + std::string(LayoutOf(kind).className));
    return std::make_unique<FakeWaitDialog>(*this, kind);
}

bool FakeUserInterface::RunSettings(double& tolerance) {
    log.push_back("RunSettings");
    return Answer(settingsAnswers, tolerance);
}

void FakeUserInterface::ShowProperties(const PropertiesData& data) {
    log.push_back("ShowProperties");
    properties.push_back(data);
}

bool FakeUserInterface::RunTess2DOptions(Tess2DOptions& options, bool hrbfRunning) {
    log.push_back("RunTess2DOptions");
    tess2dOpenedWithHrbf.push_back(hrbfRunning);
    // Runs before the answer, so the script sees the values as the dialog would open them. Changes
    // made here or by the script stay in options even when the answer is false.
    InitOnOpen(options);
    return Answer(tess2dAnswers, options);
}

void FakeUserInterface::ShowReport2D(const Report2D& report) {
    log.push_back("ShowReport2D");
    reports2D.push_back(report);
}

bool FakeUserInterface::RunTess3DOptions(Tess3DOptions& options) {
    log.push_back("RunTess3DOptions");
    InitOnOpen(options);
    return Answer(tess3dAnswers, options);
}

// No opening step here: the script gets the caller's size as it is.
bool FakeUserInterface::RunGridSize(std::int32_t& size) {
    log.push_back("RunGridSize");
    return Answer(gridSizeAnswers, size);
}

void FakeUserInterface::ShowReport3D(const Report3D& report) {
    log.push_back("ShowReport3D");
    reports3D.push_back(report);
}

bool FakeUserInterface::RunHrbfSettings(hrbf::HrbfParameters& params, const hrbf::HrbfBounds& bounds) {
    log.push_back("RunHrbfSettings");
    // Opens with the caller's bounds applied; the scripted answer then gets only the parameters,
    // and what it sets is not checked against the bounds again.
    hrbf::InitOnOpen(params, bounds);
    return Answer(hrbfAnswers, params);
}

void FakeUserInterface::ShowReportHrbf(const ReportHrbf& report) {
    log.push_back("ShowReportHrbf");
    reportsHrbf.push_back(report);
}

}  // namespace pavio::testing
