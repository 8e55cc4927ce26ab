// Every command of the program described once: number, menu place, texts,
// shortcut, handler (which names who carries it out) and the rules that
// enable and tick it; the document's commands take their enabling rule from
// the core's table (model/CommandRules.h), and the import of the exchange
// formats names those of the format table (formats/FormatTable.h). The main
// frame builds its menus, toolbar, status prompts and command states from this
// table and nothing else.
#pragma once

#include <span>
#include <string_view>

#include "model/CommandRules.h"

namespace pavio {

class CPavio11App;
class CMainFrame;
class CPavio11Doc;
class CPavio11View;

enum class TickRule { None, PointsMode, PolygonsMode, FilledMode, LightOn, AxisShown, ToolbarShown, StatusBarShown };

struct CommandTargets {
    CPavio11App& app;
    CMainFrame& frame;
    CPavio11Doc& doc;
    CPavio11View& view;
};

using CommandHandler = void (*)(CommandTargets&);

struct Command {
    std::string_view id;
    int number;             // 0: a separator in `menu`
    std::string_view menu;  // popup path, levels separated by '/'
    std::string_view text;  // menu text with its mnemonic
    std::string_view shortcut;
    std::string_view prompt;   // status bar, first line of the command's string
    std::string_view tooltip;  // second line
    std::string_view icon;     // toolbar image, empty when not on the toolbar
    CommandHandler handler;
    EnableRule enable;
    TickRule tick;
};

namespace cmd {
constexpr int kFileNew = 57600;
constexpr int kFileOpen = 57601;
constexpr int kFileSave = 57603;
constexpr int kFileSaveAs = 57604;
constexpr int kImportPoints = 32786;
constexpr int kImportModel = 32787;
constexpr int kImportVrml = 32788;
constexpr int kExportPoints = 32795;
constexpr int kExportModel = 32796;
constexpr int kExportVrml = 32797;
constexpr int kImportExchange = 32799;
constexpr int kExportPly = 32800;
constexpr int kExportPlyBinary = 32801;
constexpr int kExportObj = 32802;
constexpr int kExportStl = 32803;
constexpr int kExportOff = 32804;
constexpr int kFileMru1 = 57616;  // … 57619
constexpr int kFileProperties = 32794;
constexpr int kAppExit = 57665;
constexpr int kTessel2D = 32789;
constexpr int kTessel3D = 32790;
constexpr int kTesselHrbf = 32791;
constexpr int kTesselSettings = 32792;
constexpr int kViewToolbar = 59392;
constexpr int kViewStatusBar = 59393;
constexpr int kViewPoints = 32773;
constexpr int kViewPolygons = 32775;
constexpr int kViewPolygonsFilled = 32776;
constexpr int kViewLight = 32798;
constexpr int kViewAxis = 32778;
constexpr int kViewFront = 32779;
constexpr int kViewLeft = 32780;
constexpr int kViewRight = 32781;
constexpr int kViewTop = 32782;
constexpr int kViewBottom = 32783;
constexpr int kAppAbout = 57664;
constexpr int kHelpFile = 32785;
constexpr int kRecentFileCount = 4;
}  // namespace cmd

// The menu bar in order, separators included (number 0).
std::span<const Command> CommandTable();
// The toolbar in order; 0 is a separator.
std::span<const int> ToolbarLayout();
// The command with this number, or nullptr.
const Command* FindCommand(int number);
// The command with this identifier ("ID_IMPORT_POINTS"), or nullptr.
const Command* FindCommandById(std::string_view id);

// The idle prompt of the status bar.
inline constexpr std::string_view kIdlePrompt =
    "Pronto: tasto sinistro per ruotare la Camera; CTRL + tasto sinistro per ruotare la luce; tasto destro per "
    "traslare la camera";
// Stands in the File menu while the recent-file list is empty.
inline constexpr std::string_view kRecentPlaceholder = "Ultimo file usato";

}  // namespace pavio
