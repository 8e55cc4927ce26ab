/*
 * Holds the program's commands as data: the menu each stands in, its texts, the rules for enabling
 * and ticking it and the handler that runs it. CMainFrame walks the table to build menus and
 * refresh states, takes the toolbar from a second list of command numbers, and finds a command by
 * number when it is chosen. CPavio11App finds an import command by id when a file is opened by its
 * type. The handlers only pass the call on to the application, frame, document or view in
 * CommandTargets.
 */
#include "app/CommandTable.h"

#include <array>

#include "app/CMainFrame.h"
#include "app/CPavio11App.h"
#include "formats/FileCommands.h"
#include "formats/FormatTable.h"
#include "model/CPavio11Doc.h"
#include "view/widget/CPavio11View.h"

namespace pavio {
namespace {

using E = EnableRule;

// Takes the enabling rule of a document command from RuleOf instead of repeating it in the row, so
// a change there reaches the menu by itself. The rows whose handler works on the document use it;
// the recent files have a rule of their own, and the others are enabled at all times.
constexpr EnableRule MenuRule(DocumentCommand command) { return RuleOf(command).menu; }
using T = TickRule;

// A handler receives only the targets, not the number of the command that was chosen, so the
// position in the list is fixed at compile time. The row numbered kFileMru1 + 2 uses
// OpenRecent<2>, which opens the third recent file; the two offsets have to agree.
template <int Index>
void OpenRecent(CommandTargets& t) {
    t.app.OnFileMruFile(Index);
}

// These are menu paths, with a slash between a menu and its submenu. BuildMenus uses the whole
// text as the key, ampersands included, so "&File" and "File" would make two menus; rows that
// belong together share one constant.
constexpr std::string_view kFile = "&File";
// The part before the slash has to equal kFile exactly, because that is how the parent menu is
// found. The same holds for kExport.
constexpr std::string_view kImport = "&File/&Import...";
constexpr std::string_view kExport = "&File/Export";
constexpr std::string_view kTessel = "&Tessel";
constexpr std::string_view kView = "&View";
constexpr std::string_view kHelp = "&?";
// The prompt is the same for each recent entry; the visible text with the path is written later by
// CMainFrame::SetRecentFiles.
constexpr std::string_view kRecentPrompt = "Apre questo documento";

// The import that goes by the extension names the formats it reads, as the format table has them.
const std::string kExchangeText = "&Altri formati (" + ExchangeList(false, ", ") + ")...";
// Both texts are put together at start-up and have to stand above kCommands: objects at this level
// of a file are initialised from top to bottom, and the table reads them while it is being built.
const std::string kExchangePrompt = "Importa un file " + ExchangeList(false, " o ");

// Makes a row with number 0, the mark by which BuildMenus adds a line instead of an action. The
// menu still matters, as it says where the line goes: Separator(kFile) after the export rows draws
// in the File menu, not in the submenu.
constexpr Command Separator(std::string_view menu) {
    return Command{"", 0, menu, "", "", "", "", "", nullptr, E::Always, T::None};
}

// Row order is menu order, and a menu appears where its first row stands, so a "&File" row has to
// come before the first import or export row. Each command needs a number of its own: with a
// repeated one, FindCommand would stop at the first row and the later action would replace the
// earlier in m_actions. One document rule may serve two rows, as with the text and binary PLY
// exports, which differ in the flag given to OnExportPly. A row with a tick rule other than None
// becomes checkable.
const std::array kCommands = {
    Command{"ID_FILE_NEW", cmd::kFileNew, kFile, "&New", "Ctrl+N", "Crea un nuovo documento", "Nuovo", "",
            [](CommandTargets& t) { t.app.OnFileNew(); }, E::Always, T::None},
    // The key shown is the one that opens; Ctrl+A is bound to nothing.
    Command{"ID_FILE_OPEN", cmd::kFileOpen, kFile, "&Open...", "Ctrl+O", "Apre un documento esistente", "Apri", "open",
            [](CommandTargets& t) { t.app.OnFileOpen(); }, E::Always, T::None},
    Command{"ID_FILE_SAVE", cmd::kFileSave, kFile, "&Save", "Ctrl+S", "Salva il documento attivo", "Salva", "save",
            [](CommandTargets& t) { t.app.OnFileSave(); }, E::Always, T::None},
    Command{"ID_FILE_SAVE_AS", cmd::kFileSaveAs, kFile, "Sa&ve as...", "",
            "Salva il documento attivo con un nuovo nome", "Salva con nome", "",
            [](CommandTargets& t) { t.app.OnFileSaveAs(); }, E::Always, T::None},
    Separator(kFile),
    Command{"ID_IMPORT_POINTS", cmd::kImportPoints, kImport, "File di &punti", "", "Importa un file di punti", "Punti",
            "", [](CommandTargets& t) { t.doc.OnImportPoints(); }, MenuRule(DocumentCommand::ImportPoints), T::None},
    Command{"ID_IMPORT_MODEL", cmd::kImportModel, kImport, "File &modello", "", "Importa un file modello", "Modello",
            "", [](CommandTargets& t) { t.doc.OnImportModel(); }, MenuRule(DocumentCommand::ImportModel), T::None},
    Command{"ID_IMPORT_VRML", cmd::kImportVrml, kImport, "File Vrml", "", "Importa un file VRML", "VRML", "",
            [](CommandTargets& t) { t.doc.OnImportVrml(); }, MenuRule(DocumentCommand::ImportVrml), T::None},
    Command{"ID_IMPORT_EXCHANGE", cmd::kImportExchange, kImport, kExchangeText, "", kExchangePrompt, "Altri formati",
            "", [](CommandTargets& t) { t.doc.OnImportExchange(); }, MenuRule(DocumentCommand::ImportExchange),
            T::None},
    Command{"ID_EXPORT_POINTS", cmd::kExportPoints, kExport, "File di &Punti", "", "Esporta File di Punti", "Punti", "",
            [](CommandTargets& t) { t.doc.OnExportPoints(); }, MenuRule(DocumentCommand::ExportPoints), T::None},
    Command{"ID_EXPORT_MODEL", cmd::kExportModel, kExport, "File &Modello", "", "Esporta File Modello", "Modello", "",
            [](CommandTargets& t) { t.doc.OnExportModel(); }, MenuRule(DocumentCommand::ExportModel), T::None},
    Command{"ID_EXPORT_VRML", cmd::kExportVrml, kExport, "File &VRML", "", "Esporta File VRML", "VRML", "",
            [](CommandTargets& t) { t.doc.OnExportVrml(); }, MenuRule(DocumentCommand::ExportVrml), T::None},
    Command{"ID_EXPORT_PLY", cmd::kExportPly, kExport, "File P&LY", "", "Esporta File PLY (testo)", "PLY", "",
            [](CommandTargets& t) { t.doc.OnExportPly(false); }, MenuRule(DocumentCommand::ExportPly), T::None},
    Command{"ID_EXPORT_PLY_BINARY", cmd::kExportPlyBinary, kExport, "File PLY &binario", "", "Esporta File PLY binario",
            "PLY binario", "", [](CommandTargets& t) { t.doc.OnExportPly(true); }, MenuRule(DocumentCommand::ExportPly),
            T::None},
    Command{"ID_EXPORT_OBJ", cmd::kExportObj, kExport, "File &OBJ", "", "Esporta File Wavefront OBJ", "OBJ", "",
            [](CommandTargets& t) { t.doc.OnExportObj(); }, MenuRule(DocumentCommand::ExportObj), T::None},
    Command{"ID_EXPORT_STL", cmd::kExportStl, kExport, "File &STL", "", "Esporta File STL binario", "STL", "",
            [](CommandTargets& t) { t.doc.OnExportStl(); }, MenuRule(DocumentCommand::ExportStl), T::None},
    Command{"ID_EXPORT_OFF", cmd::kExportOff, kExport, "File &OFF", "", "Esporta File OFF", "OFF", "",
            [](CommandTargets& t) { ExportExchange(t.doc, DocumentCommand::ExportOff); },
            MenuRule(DocumentCommand::ExportOff), T::None},
    Separator(kFile),
    Command{"ID_FILE_MRU_FILE1", cmd::kFileMru1, kFile, "", "", kRecentPrompt, "", "", OpenRecent<0>, E::RecentFile,
            T::None},
    Command{"ID_FILE_MRU_FILE2", cmd::kFileMru1 + 1, kFile, "", "", kRecentPrompt, "", "", OpenRecent<1>, E::RecentFile,
            T::None},
    Command{"ID_FILE_MRU_FILE3", cmd::kFileMru1 + 2, kFile, "", "", kRecentPrompt, "", "", OpenRecent<2>, E::RecentFile,
            T::None},
    Command{"ID_FILE_MRU_FILE4", cmd::kFileMru1 + 3, kFile, "", "", kRecentPrompt, "", "", OpenRecent<3>, E::RecentFile,
            T::None},
    Separator(kFile),
    Command{"ID_FILE_PROPERTIES", cmd::kFileProperties, kFile, "Proprietà...", "",
            "Visualizza proprietà del file corrente", "", "", [](CommandTargets& t) { t.doc.OnFileProperties(); },
            MenuRule(DocumentCommand::FileProperties), T::None},
    Separator(kFile),
    Command{"ID_APP_EXIT", cmd::kAppExit, kFile, "&Exit", "", "Esce dall'applicazione e chiede di salvare i documenti",
            "Esci", "", [](CommandTargets& t) { t.app.OnAppExit(); }, E::Always, T::None},

    Command{"ID_TESSEL_2D", cmd::kTessel2D, kTessel, "Tessellation &2D", "", "Effettua la tessellazione 2D dei punti",
            "Tessellation 2D", "", [](CommandTargets& t) { t.doc.OnTessellation2D(); },
            MenuRule(DocumentCommand::Tessellation2D), T::None},
    Command{"ID_TESSEL_3D", cmd::kTessel3D, kTessel, "Tessellation &3D", "", "Effettua la tessellazione 3D dei punti",
            "Tessellation 3D", "", [](CommandTargets& t) { t.doc.OnTessellation3D(); },
            MenuRule(DocumentCommand::Tessellation3D), T::None},
    Command{"ID_TESSEL_HRBF", cmd::kTesselHrbf, kTessel, "&HRBF", "",
            "Effettua la tessellazione mediante HRBF dei punti", "HRBF", "", [](CommandTargets& t) { t.doc.OnHrbf(); },
            MenuRule(DocumentCommand::Hrbf), T::None},
    Command{"ID_TESSEL_SETTINGS", cmd::kTesselSettings, kTessel, "&Settings", "", "Modifica Impostazioni", "Settings",
            "", [](CommandTargets& t) { t.doc.OnTesselSettings(); }, MenuRule(DocumentCommand::TesselSettings),
            T::None},

    Command{"ID_VIEW_TOOLBAR", cmd::kViewToolbar, kView, "T&oolbar", "", "Mostra o nasconde la barra degli strumenti",
            "Mostra/nascondi barra degli strumenti", "", [](CommandTargets& t) { t.frame.OnViewToolbar(); }, E::Always,
            T::ToolbarShown},
    Command{"ID_VIEW_STATUS_BAR", cmd::kViewStatusBar, kView, "&Statebar", "", "Mostra o nasconde la barra di stato",
            "Mostra/nascondi barra di stato", "", [](CommandTargets& t) { t.frame.OnViewStatusBar(); }, E::Always,
            T::StatusBarShown},
    Separator(kView),
    Command{"ID_VIEW_POINTS", cmd::kViewPoints, kView, "Vie&w Points", "", "Visualizza i punti", "Punti", "points",
            [](CommandTargets& t) { t.view.OnViewPoints(); }, E::Always, T::PointsMode},
    Command{"ID_VIEW_POLYGONS", cmd::kViewPolygons, kView, "View &Polygons", "", "Visualizza i poligoni", "Poligoni",
            "polygons", [](CommandTargets& t) { t.view.OnViewPolygons(); }, E::Always, T::PolygonsMode},
    Command{"ID_VIEW_POLYGONS_FILLED", cmd::kViewPolygonsFilled, kView, "V&iew Polygons Filled", "",
            "Visualizza i poligoni pieni", "Poligoni pieni", "filled",
            [](CommandTargets& t) { t.view.OnViewPolygonsFilled(); }, E::Always, T::FilledMode},
    Separator(kView),
    Command{"ID_VIEW_LIGHT", cmd::kViewLight, kView, "Lig&ht", "", "Attiva/Disattiva illuminazione modello", " Light",
            "light", [](CommandTargets& t) { t.frame.OnViewLight(); }, E::Always, T::LightOn},
    Separator(kView),
    Command{"ID_VIEW_AXIS", cmd::kViewAxis, kView, "&View axis", "", "Mostra Terna", " Terna", "axis",
            [](CommandTargets& t) { t.view.OnViewAxis(); }, E::Always, T::AxisShown},
    Command{"ID_VIEW_FRONT", cmd::kViewFront, kView, "&Front view", "", "Vista Frontale", "Fronte", "front",
            [](CommandTargets& t) { t.frame.OnViewFront(); }, E::Always, T::None},
    Command{"ID_VIEW_LEFT", cmd::kViewLeft, kView, "&Left View", "", "Vista laterale sinistra", "Laterale sinistra",
            "left", [](CommandTargets& t) { t.frame.OnViewLeft(); }, E::Always, T::None},
    Command{"ID_VIEW_RIGHT", cmd::kViewRight, kView, "Ri&ght View", "", "Vista laterale destra", "Laterale destra",
            "right", [](CommandTargets& t) { t.frame.OnViewRight(); }, E::Always, T::None},
    Command{"ID_VIEW_TOP", cmd::kViewTop, kView, "&Top View", "", "Vista dall'alto", "Dall'alto", "top",
            [](CommandTargets& t) { t.frame.OnViewTop(); }, E::Always, T::None},
    Command{"ID_VIEW_BOTTOM", cmd::kViewBottom, kView, "&Bottom View", "", "Vista dal basso", "Dal basso", "bottom",
            [](CommandTargets& t) { t.frame.OnViewBottom(); }, E::Always, T::None},

    Command{"ID_APP_ABOUT", cmd::kAppAbout, kHelp, "Infor&mazioni su Pavio...", "",
            "Visualizza le informazioni sul programma e la sua versione", "Informazioni su", "about",
            [](CommandTargets& t) { t.app.OnAppAbout(); }, E::Always, T::None},
    Command{"ID_HELP_FILE", cmd::kHelpFile, kHelp, "&Help", "", "Visualizza l'help", "Help", "help",
            [](CommandTargets& t) { t.frame.OnHelp(); }, E::Always, T::None},
};

// The toolbar's buttons, 0 a separator, grouped as they show.
// clang-format off
constexpr std::array kToolbar = {
    cmd::kFileOpen, cmd::kFileSave, 0,
    cmd::kViewPoints, cmd::kViewPolygons, cmd::kViewPolygonsFilled, 0,
    cmd::kViewLight, 0,
    cmd::kViewAxis, 0,
    cmd::kViewFront, cmd::kViewLeft, cmd::kViewRight, cmd::kViewTop, 0, cmd::kViewBottom, 0,
    cmd::kAppAbout, cmd::kHelpFile,
};
// clang-format on

}  // namespace

// The span points into the static table, so pointers to its rows stay valid while the program
// runs. The table is filled at start-up, not at compile time, so it must not be read from the
// static initialiser of another file.
std::span<const Command> CommandTable() { return kCommands; }
// Each number other than 0 has to belong to a row of kCommands, because the toolbar reuses the
// action made for that row.
std::span<const int> ToolbarLayout() { return kToolbar; }

const Command* FindCommand(int number) {
    // Separators share the number 0, so without this test a search for 0 would return the first of
    // them as if it were a command.
    if (number == 0) return nullptr;
    for (const Command& command : kCommands)
        if (command.number == number) return &command;
    return nullptr;
}

// Matches the id exactly, case included. OpenFileByType looks up the id that RuleOf gives for a
// format's import command, so the spelling here and there has to agree; on a null result it treats
// the file as a document instead. Separators are passed over, so a row found here has a number
// that Route can look up.
const Command* FindCommandById(std::string_view id) {
    for (const Command& command : kCommands)
        if (command.number != 0 && command.id == id) return &command;
    return nullptr;
}

}  // namespace pavio
