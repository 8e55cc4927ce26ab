// The port as the benchmarks answer it: every dialog closed with OK as it
// opened (or with the options set here), file dialogs answered with `file`,
// waiting dialogs that show nothing, messages on stderr, reports kept.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "hrbf/HrbfParameters.h"
#include "model/UserInterface.h"

namespace pavio::bench {

class QuietWaitDialog : public WaitDialog {
public:
    void SetText(int, std::string_view) override {}
    void SetRange(int, std::int64_t) override {}
    void SetPos(int, std::int64_t) override {}
    void Refresh() override {}
};

class BenchUserInterface : public UserInterface {
public:
    std::string file;                     // what the file dialogs answer
    std::optional<Tess2DOptions> tess2d;  // the 2D options; the dialog's own when not set
    Report2D report2D;
    Report3D report3D;
    ReportHrbf reportHrbf;
    std::string lastMessage;

    std::optional<ChosenFile> ChooseFileToOpen(const FileDialogOptions&) override { return Chosen(); }
    std::optional<ChosenFile> ChooseFileToSave(const FileDialogOptions&) override { return Chosen(); }
    void ShowMessage(std::string_view text) override {
        lastMessage = text;
        if (text.find("Salvato correttamente") == std::string_view::npos)
            std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    void ShowStatus(std::string_view) override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    std::unique_ptr<WaitDialog> OpenWaitDialog(WaitDialogKind) override { return std::make_unique<QuietWaitDialog>(); }
    bool RunSettings(double&) override { return true; }
    void ShowProperties(const PropertiesData&) override {}
    bool RunTess2DOptions(Tess2DOptions& options, bool) override {
        InitOnOpen(options);
        if (tess2d) options = *tess2d;
        return true;
    }
    void ShowReport2D(const Report2D& report) override { report2D = report; }
    bool RunTess3DOptions(Tess3DOptions& options) override {
        InitOnOpen(options);
        return true;
    }
    bool RunGridSize(std::int32_t&) override { return true; }
    void ShowReport3D(const Report3D& report) override { report3D = report; }
    bool RunHrbfSettings(hrbf::HrbfParameters& params, const hrbf::HrbfBounds& bounds) override {
        hrbf::InitOnOpen(params, bounds);
        return true;
    }
    void ShowReportHrbf(const ReportHrbf& report) override { reportHrbf = report; }

private:
    std::optional<ChosenFile> Chosen() const {
        const auto p = std::filesystem::absolute(file);
        return ChosenFile{p.filename().string(), p.string()};
    }
};

}  // namespace pavio::bench
