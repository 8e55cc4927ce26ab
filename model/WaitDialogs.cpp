/*
 * Holds the layout of each waiting dialog as constant data and looks one up by its kind. The
 * controls stand in an array for each dialog, and the rows of kLayouts refer to these arrays by
 * span, adding caption and size. PercentText makes the text that shows a loop's progress as a
 * number.
 */
#include "model/WaitDialogs.h"

#include <array>
#include <stdexcept>

namespace pavio {
namespace {

using T = WaitControlType;

constexpr WaitControl kFilter[] = {
    {T::Static, -1, "Filtering Data Set"},
    {T::Bar, wait::kFilterBar, ""},
    {T::Text, wait::kFilterPercent, "     "},
};
constexpr WaitControl kConvert[] = {
    {T::Static, -1, "Data conversion in progress"},
};
constexpr WaitControl kModelLoad[] = {
    {T::Text, wait::kTextLine, "Loading Model ..."},
    {T::Label, -1, "Points"},
    {T::Bar, wait::kModelPointsBar, ""},
    {T::Label, -1, "Triangles"},
    {T::Bar, wait::kModelTrianglesBar, ""},
};
constexpr WaitControl kPointsLoad[] = {
    {T::Text, wait::kTextLine, "Loading ..."},
    {T::Label, -1, "Points"},
    {T::Bar, wait::kPointsBar, ""},
};
constexpr WaitControl kMessage[] = {
    {T::Text, wait::kMessageText, "  ", true},
};
// Three stages, each with a label, a bar and a percent text under numbers of their own, so one can
// advance without touching the others.
constexpr WaitControl kFormat[] = {
    {T::Static, -1, "Formatting Data"},       {T::Label, -1, "Read Tetrahedrons"}, {T::Bar, wait::kReadTetraBar, ""},
    {T::Text, wait::kReadTetraPercent, ""},   {T::Label, -1, "Find Double Faces"}, {T::Bar, wait::kDoubleFacesBar, ""},
    {T::Text, wait::kDoubleFacesPercent, ""}, {T::Label, -1, "Write Faces"},       {T::Bar, wait::kWriteFacesBar, ""},
    {T::Text, wait::kWriteFacesPercent, ""},
};
constexpr WaitControl kHrbfFit[] = {
    {T::Static, -1, "HRBF in progress..."}, {T::Label, -1, "Numero Strati"}, {T::ReadOnly, wait::kLayerNumber, "0"},
    {T::Label, -1, "Calcolo coefficienti"}, {T::Bar, wait::kFitBar, ""},
};
constexpr WaitControl kHrbfSample[] = {
    {T::Static, -1, "HRBF in progress"},
    {T::Label, -1, "Campionam."},
    {T::Bar, wait::kSampleBar, ""},
};

// The size must follow the number of rows: one row too many does not compile, one too few leaves
// an empty last row whose kind reads as Filter.
const std::array<WaitDialogLayout, 8> kLayouts = {{
    {WaitDialogKind::Filter, "CFilterWaitDlg", 130, "Waiting...", 140, 45, kFilter},
    {WaitDialogKind::Convert, "CConvertWaitDlg", 131, "Waiting...", 126, 34, kConvert},
    {WaitDialogKind::ModelLoad, "CModelLoadWaitDlg", 133, "Pavio - Waiting", 134, 61, kModelLoad},
    {WaitDialogKind::PointsLoad, "CPointsLoadWaitDlg", 136, "Pavio - Waiting", 126, 39, kPointsLoad},
    {WaitDialogKind::Message, "CMessageWaitDlg", 141, "Waiting...", 134, 50, kMessage},
    {WaitDialogKind::Format, "CFormatWaitDlg", 142, "Waiting...", 188, 71, kFormat},
    {WaitDialogKind::HrbfFit, "CHrbfFitWaitDlg", 151, "Waiting", 140, 63, kHrbfFit},
    {WaitDialogKind::HrbfSample, "CHrbfSampleWaitDlg", 152, "Waiting", 138, 55, kHrbfSample},
}};

}  // namespace

// The reference points into the constant table and stays valid while the program runs.
const WaitDialogLayout& LayoutOf(WaitDialogKind kind) {
    for (const auto& layout : kLayouts)
        if (layout.kind == kind) return layout;
    // Reached when a kind has no row in kLayouts, which is a programming error and not a condition
    // of the run.
    throw std::logic_error("unknown waiting dialog");
}

std::span<const WaitDialogLayout> AllWaitDialogLayouts() { return kLayouts; }

std::string PercentText(std::int64_t i, std::int64_t n) {
    // Multiplying first keeps the fraction: 2 of 3 gives 200 / 3 = 66, where 2 / 3 would already
    // be 0. A total of zero or less gives 0%, and i above n gives more than 100.
    const std::int64_t percent = n > 0 ? (100 * i) / n : 0;
    return std::to_string(percent) + "%";
}

}  // namespace pavio
