// The eight waiting dialogs that long loops drive, described once as data:
// the Qt front end builds its windows from this table, the batch front end
// and the tests check control numbers against it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pavio {

enum class WaitDialogKind {
    Filter,      // CFilterWaitDlg, 130
    Convert,     // CConvertWaitDlg, 131
    ModelLoad,   // CModelLoadWaitDlg, 133
    PointsLoad,  // CPointsLoadWaitDlg, 136
    Message,     // CMessageWaitDlg, 141
    Format,      // CFormatWaitDlg, 142
    HrbfFit,     // CHrbfFitWaitDlg, 151
    HrbfSample,  // CHrbfSampleWaitDlg, 152
};

// Control numbers by which the loops address the dialogs' bars and texts.
namespace wait {
constexpr int kFilterBar = 1000;
constexpr int kFilterPercent = 1001;
constexpr int kTextLine = 1078;  // "Loading ..." / "Loading Model ..." in 133 and 136
constexpr int kModelPointsBar = 1003;
constexpr int kModelTrianglesBar = 1004;
constexpr int kPointsBar = 1006;
constexpr int kMessageText = 1029;
constexpr int kReadTetraBar = 1030;
constexpr int kDoubleFacesBar = 1031;
constexpr int kWriteFacesBar = 1032;
constexpr int kReadTetraPercent = 1035;
constexpr int kDoubleFacesPercent = 1036;
constexpr int kWriteFacesPercent = 1037;
constexpr int kLayerNumber = 1066;
constexpr int kFitBar = 1068;
constexpr int kSampleBar = 1069;
}  // namespace wait

enum class WaitControlType {
    Static,    // fixed text, no number of its own
    Text,      // text the loop may replace (id >= 0)
    Label,     // label beside the next control
    Bar,       // progress bar
    ReadOnly,  // read-only edit box
};

struct WaitControl {
    WaitControlType type;
    int id;                 // -1 for texts the code never addresses
    std::string_view text;  // initial text, or the label
    bool centred = false;
};

struct WaitDialogLayout {
    WaitDialogKind kind;
    std::string_view className;
    int resource;
    std::string_view caption;
    int width, height;                      // dialog units
    std::span<const WaitControl> controls;  // top to bottom, left to right
};

const WaitDialogLayout& LayoutOf(WaitDialogKind kind);
std::span<const WaitDialogLayout> AllWaitDialogLayouts();

// "%s%%" applied to the decimal digits of (100 * i) / n, truncated.
std::string PercentText(std::int64_t i, std::int64_t n);

}  // namespace pavio
