// The port answered from the command line: file dialogs take the step's file,
// modal dialogs take the step's options, messages and reports go to the
// streams. It never waits for a person.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hrbf/HrbfParameters.h"
#include "model/UserInterface.h"

namespace pavio::batch {

// The options whose values the dialogs check; their refusals name them.
namespace option {
inline constexpr std::string_view kTolerance = "--tolerance";
inline constexpr std::string_view kGrid = "--grid";
inline constexpr std::string_view kSigmaMax = "--sigma-max";
inline constexpr std::string_view kLayers = "--layers";
inline constexpr std::string_view kError = "--error";
inline constexpr std::string_view kStep = "--step";
}  // namespace option

class BatchUserInterface : public UserInterface {
public:
    BatchUserInterface(std::FILE* out, std::FILE* err, bool json, bool progress);

    // What the next dialogs answer; set by the step about to run.
    std::optional<std::string> nextFile;
    std::optional<std::string> nextTolerance;
    Tess2DOptions tess2d;  // as the dialog would be left
    Tess3DOptions tess3d;  // likewise; gridScale set when a grid size is given
    std::optional<std::string> gridSize;
    // The HRBF settings given on the command line; the others keep the dialog's defaults.
    struct HrbfValues {
        std::optional<std::string> sigmaMax, layerCount, errorThreshold, samplingStep;
        std::optional<std::int32_t> fieldStrategy;
    } hrbfValues;

    std::optional<ChosenFile> ChooseFileToOpen(const FileDialogOptions&) override;
    std::optional<ChosenFile> ChooseFileToSave(const FileDialogOptions&) override;
    void ShowMessage(std::string_view text) override;
    void ShowStatus(std::string_view text) override;  // a line on stderr too, but no failure
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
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

    void PrintReport(const ReportLayout& layout);

private:
    std::optional<ChosenFile> TakeFile();
    // The refusal of an HRBF setting, naming the options that gave it.
    std::string RefusedHrbfField(const hrbf::FieldFailure& failure, const hrbf::HrbfFieldTexts& texts) const;

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_json;
    bool m_progress;
};

// A message box's text as one line: its lines joined by blanks.
std::string OneLine(std::string_view text);
// A value a dialog refused, after "pavio-batch: " and the options and values
// that gave it ("--sigma-max 0"), as the dialog's own text.
std::string RefusedOption(std::string_view options, std::string_view message);
// "--step 0.001", the value quoted when it is empty or holds a blank.
std::string OptionWithValue(std::string_view option, std::string_view value);
// A JSON string literal.
std::string JsonString(std::string_view text);

}  // namespace pavio::batch
