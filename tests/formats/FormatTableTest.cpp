// The format table: which extension is which format, and the dialogs and
// messages built from its rows.
#include <gtest/gtest.h>

#include "formats/FileCommands.h"
#include "formats/FormatTable.h"
#include "tests/formats/FormatFixtures.h"

namespace pavio::testing {
namespace {

class FormatTable : public ExchangeTest {};

// The exchange import reads only the formats that go by their extension.
INSTANTIATE_TEST_SUITE_P(
    Unknown, BadFileTest,
    ::testing::Values(
        BadCase{"UnknownExtension", "a.dxf", [] { return std::string("0\nSECTION\n"); },
                "non è di un formato riconosciuto: si importano i file .ply, .obj, .stl, .xyz, .las, .off e .pcd"},
        BadCase{"PointFileExtension", "a.pnt", [] { return std::string("1\n0 0 0\n"); },
                "non è di un formato riconosciuto: si importano i file .ply, .obj, .stl, .xyz, .las, .off e .pcd"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatOfFile, GoesByTheLastExtensionInAnyLetterCase) {
    struct Case {
        const char* fileName;
        const char* format;  // nullptr: none
        bool byExtension = false;
    };
    const Case cases[] = {
        {"a.pnt", "Punti", false},
        {"B.MDL", "Modello", false},
        {"c.Wrl", "VRML", false},
        {"MESH.PLY", "PLY", true},
        {"a.obj", "OBJ", true},
        {"a.stl", "STL", true},
        {"cloud.Xyz", "XYZ", true},
        {"a.b.las", "LAS", true},
        {"mesh.OFF", "OFF", true},
        {"cloud.pcd", "PCD", true},
        {".ply", "PLY", true},
        {"a.ply.txt", nullptr},
        {"ply", nullptr},
        {"a.", nullptr},
        {"a.pvo", "Documento Pavio", false},  // opened as the document, not imported
        {"a.plyx", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const FileFormat* format = FormatOfFile(c.fileName);
        if (!c.format) {
            EXPECT_EQ(format, nullptr) << c.fileName;
            EXPECT_EQ(ExchangeFormatOf(c.fileName), nullptr) << c.fileName;
            continue;
        }
        ASSERT_NE(format, nullptr) << c.fileName;
        EXPECT_EQ(format->name, c.format) << c.fileName;
        EXPECT_EQ(ExchangeFormatOf(c.fileName), c.byExtension ? format : nullptr) << c.fileName;
    }
}

// Every file command's dialog: its default extension, its initial name and the types it lists.
TEST_F(FormatTable, EveryFileCommandAsksWithItsOwnDialog) {
    LoadSomething();
    struct Case {
        const char* name;
        bool (*run)(CPavio11Doc&);
        const char* extension;
        const char* initialName;
        std::vector<std::string> filters;
    };
    const Case cases[] = {
        {"open document", AskAndOpenDocument, "pvo", "*.pvo", {}},
        {"save document", AskAndSaveDocument, "pvo", "*.pvo", {}},
        {"import points", [](CPavio11Doc& d) { return d.OnImportPoints(); }, "pnt", "*.pnt", {}},
        {"import model", [](CPavio11Doc& d) { return d.OnImportModel(); }, "mdl", "*.mdl", {}},
        {"import VRML", [](CPavio11Doc& d) { return d.OnImportVrml(); }, "wrl", "*.wrl", {}},
        {"import exchange",
         [](CPavio11Doc& d) { return d.OnImportExchange(); },
         "ply",
         "",
         {"Formati di scambio (*.ply *.obj *.stl *.xyz *.las *.off *.pcd)", "PLY (*.ply)", "Wavefront OBJ (*.obj)",
          "STL (*.stl)", "Punti XYZ (*.xyz)", "LAS (*.las)", "OFF (*.off)", "PCD (*.pcd)", "Tutti i file (*)"}},
        {"export points", [](CPavio11Doc& d) { return d.OnExportPoints(); }, "pnt", "*.pnt", {}},
        {"export model", [](CPavio11Doc& d) { return d.OnExportModel(); }, "mdl", "*.mdl", {}},
        {"export VRML", [](CPavio11Doc& d) { return d.OnExportVrml(); }, "wrl", "*.wrl", {}},
        {"export PLY", [](CPavio11Doc& d) { return d.OnExportPly(false); }, "ply", "*.ply", {}},
        {"export binary PLY", [](CPavio11Doc& d) { return d.OnExportPly(true); }, "ply", "*.ply", {}},
        {"export OBJ", [](CPavio11Doc& d) { return d.OnExportObj(); }, "obj", "*.obj", {}},
        {"export STL", [](CPavio11Doc& d) { return d.OnExportStl(); }, "stl", "*.stl", {}},
        {"export OFF",
         [](CPavio11Doc& d) { return ExportExchange(d, DocumentCommand::ExportOff); },
         "off",
         "*.off",
         {}},
    };
    for (const Case& c : cases) {
        ui.fileDialogs.clear();
        EXPECT_FALSE(c.run(doc)) << c.name;  // cancelled
        ASSERT_EQ(ui.fileDialogs.size(), 1u) << c.name;
        EXPECT_EQ(ui.fileDialogs[0].defaultExtension, c.extension) << c.name;
        EXPECT_EQ(ui.fileDialogs[0].initialName, c.initialName) << c.name;
        EXPECT_EQ(ui.fileDialogs[0].filters, c.filters) << c.name;
    }
    ExpectUnchanged();
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace pavio::testing
