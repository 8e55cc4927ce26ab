// The VRML import and export commands through the scripted port: what they
// store, show and write, and what they leave alone when they fail.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "formats/FileCommands.h"
#include "model/CPavio11Doc.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/TempDir.h"
#include "textio/AtomicTextWriter.h"
#include "textio/RecordReader.h"
#include "textio/SystemErrors.h"

namespace pavio {
namespace {

using testing::FakeUserInterface;
using testing::ReadWholeFile;
using testing::ScopedTempDir;
using testing::WriteWholeFile;

std::string Fixture(const char* name) { return std::string(PAVIO_TEST_DATA) + "/vrml/" + name; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class VrmlFile : public ::testing::Test {
protected:
    // A previous model whose every field an import must replace or a failed one keep.
    void LoadPreviousModel() {
        store.points = {{7, 7, 7}, {8, 8, 8}, {9, 9, 9}};
        store.triangles = {{0, 1, 2}};
        store.filteredPoints = {{7, 7, 7}};
        store.useFiltered = true;
        store.SetCurrentFile("old.mdl", "/data/old.mdl");
        store.bboxMin = {7, 7, 7};
        store.bboxMax = {9, 9, 9};
        store.centre = {8, 8, 8};
        store.scale = 1;
        store.dataLoaded = true;
        store.pointsOnly = true;
    }

    void ExpectPreviousModel() {
        EXPECT_EQ(store.pointCount(), 3);
        EXPECT_EQ(store.points[0], (ModelPoint{7, 7, 7}));
        EXPECT_EQ(store.triangleCount(), 1);
        EXPECT_TRUE(store.useFiltered);
        EXPECT_EQ(store.fileName, "old.mdl");
        EXPECT_EQ(store.filePath, "/data/old.mdl");
        EXPECT_EQ(store.centre, (Vec3f{8, 8, 8}));
        EXPECT_EQ(store.scale, 1.0f);
        EXPECT_TRUE(store.pointsOnly);
        EXPECT_FALSE(store.modelChanged);
        EXPECT_FALSE(store.resetViewPending);
    }

    void SetModel(std::vector<ModelPoint> points, std::vector<ModelTriangle> triangles) {
        store.points = std::move(points);
        store.triangles = std::move(triangles);
        store.dataLoaded = true;
    }

    ScopedTempDir dir;
    ModelStore store;
    FakeUserInterface ui;
    CPavio11Doc doc{store, ui};
};

TEST_F(VrmlFile, ImportReplacesTheModelAndSetsTheFlagsOfEveryImport) {
    LoadPreviousModel();
    ui.AnswerOpen(Fixture("v1_faceset.wrl"));
    ASSERT_TRUE(doc.OnImportVrml());

    EXPECT_EQ(ui.fileDialogs.at(0).defaultExtension, "wrl");
    EXPECT_EQ(ui.fileDialogs.at(0).initialName, "*.wrl");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(store.pointCount(), 4);
    EXPECT_EQ(store.points[3], (ModelPoint{2, 4, 1}));
    EXPECT_EQ(store.triangleCount(), 3);
    EXPECT_EQ(store.triangles[2], (ModelTriangle{0, 1, 3}));
    EXPECT_EQ(store.points.capacity(), 4u);
    EXPECT_EQ(store.bboxMin, (Vec3f{0, 0, 0}));
    EXPECT_EQ(store.bboxMax, (Vec3f{2, 4, 1}));
    EXPECT_EQ(store.centre, (Vec3f{1, 2, 0.5f}));
    EXPECT_EQ(store.scale, 0.5f);
    EXPECT_EQ(store.fileName, "v1_faceset.wrl");
    EXPECT_EQ(store.filePath, std::filesystem::absolute(Fixture("v1_faceset.wrl")).string());
    EXPECT_FALSE(store.pointsOnly);
    EXPECT_FALSE(store.useFiltered);
    EXPECT_TRUE(store.modelChanged);
    EXPECT_TRUE(store.resetViewPending);
    EXPECT_TRUE(store.dataLoaded);

    // The wait cursor and the conversion dialog (no bar) span the reading.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"ChooseFileToOpen *.wrl", "BeginWaitCursor",
                                                "OpenWaitDialog CConvertWaitDlg", "EndWaitCursor"}));
    ASSERT_EQ(ui.waitEvents.size(), 2u);
    EXPECT_EQ(ui.waitEvents[0].kind, WaitDialogKind::Convert);
    EXPECT_EQ(ui.waitEvents[1].op, testing::WaitEvent::Op::Close);
    EXPECT_EQ(ui.waitCursorDepth, 0);
}

TEST_F(VrmlFile, EmptyPointListLeavesTheBoundsAtTheTrackersStart) {
    WriteWholeFile("empty.wrl", "#VRML V2.0 utf8\npoint [\n]\ncoordIndex [\n]\n");
    LoadPreviousModel();
    ui.AnswerOpen("empty.wrl");
    ASSERT_TRUE(doc.OnImportVrml());
    EXPECT_EQ(store.pointCount(), 0);
    EXPECT_EQ(store.triangleCount(), 0);
    EXPECT_EQ(store.bboxMin, (Vec3f{999999.875f, 999999.875f, 999999.875f}));
    EXPECT_EQ(store.bboxMax, (Vec3f{-999999.875f, -999999.875f, -999999.875f}));
    EXPECT_EQ(store.centre, (Vec3f{0, 0, 0}));
    EXPECT_EQ(store.scale, 2.0f / -1999999.75f);
    EXPECT_TRUE(store.dataLoaded);
    EXPECT_FALSE(store.useFiltered);
}

TEST_F(VrmlFile, FailedImportShowsWhyAndKeepsTheWholeStore) {
    struct Case {
        const char* name;
        std::string text;  // empty: the file does not exist
        std::string message;
    } cases[] = {
        {"missing.wrl", "",
         "Errore!! Impossibile aprire il file VRML richiesto\n" + dir.File("missing.wrl") +
             ": file o cartella inesistente"},
        {"folder.wrl", "",
         "Errore!! Impossibile aprire il file VRML richiesto\n" + dir.File("folder.wrl") + ": è una cartella"},
        {"bad_header.wrl", "#VRML V3.0\npoint [\n]\ncoordIndex [\n]\n",
         "Errore!! Il file bad_header.wrl non è un file VRML 1.0 o 2.0: la prima riga non inizia con \"#VRML "
         "V1.0\" né con \"#VRML V2.0\", trovato \"#VRML V3.0\""},
        {"cut.wrl", "#VRML V2.0 utf8\npoint [\n1 2 3,\n",
         "Errore!! Il file cut.wrl è terminato alla riga 3, prima della fine della lista dei punti (una riga \"]\")"},
        {"short_line.wrl", "#VRML V2.0 utf8\npoint [\n1 2 3,\n4 5\n]\ncoordIndex [\n]\n",
         "Errore!! Il file short_line.wrl non è valido alla riga 4: attese le tre coordinate di un punto, trovato "
         "\"4 5\""},
        {"range.wrl", "#VRML V2.0 utf8\npoint [\n1 2 3,\n]\ncoordIndex [\n0, 0, 1, -1,\n]\n",
         "Errore!! Il file range.wrl non è valido alla riga 6: la faccia usa il punto 1, ma i punti letti sono 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.text.empty()) WriteWholeFile(c.name, c.text);
        if (std::string(c.name) == "folder.wrl") std::filesystem::create_directory(c.name);
        store = ModelStore();
        ui = FakeUserInterface();
        LoadPreviousModel();
        ui.AnswerOpen(c.name);
        EXPECT_FALSE(doc.OnImportVrml());
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
        ExpectPreviousModel();
        // The dialog and the cursor are gone before the message shows.
        EXPECT_EQ(ui.log.back(), "ShowMessage " + c.message);
        EXPECT_EQ(ui.waitCursorDepth, 0);
        EXPECT_EQ(ui.openWaitDialogs, 0);
    }
}

TEST_F(VrmlFile, CancelledDialogsChangeNothing) {
    LoadPreviousModel();
    SetModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    EXPECT_FALSE(doc.OnImportVrml());
    EXPECT_FALSE(doc.OnExportVrml());
    EXPECT_EQ(ui.log, (std::vector<std::string>{"ChooseFileToOpen *.wrl", "ChooseFileToSave *.wrl"}));
    EXPECT_EQ(ui.fileDialogs.at(1).defaultExtension, "wrl");
    EXPECT_EQ(store.fileName, "old.mdl");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(VrmlFile, ExportWritesTheWholeSceneLineByLine) {
    SetModel({{0, 0, 0}, {1.5f, -2, 0.125f}, {-1.0f / 3.0f, 1234.5f, 1e-7f}}, {{0, 1, 2}});
    store.SetCurrentFile("model.mdl", "/data/model.mdl");
    ui.AnswerSave("out.wrl");
    ASSERT_TRUE(doc.OnExportVrml());

    const std::vector<std::string> expected = Lines(ReadWholeFile(Fixture("export_three_points.wrl")));
    const std::string written = ReadWholeFile("out.wrl");
    EXPECT_EQ(written.find('\r'), std::string::npos);
    const std::vector<std::string> got = Lines(written);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
    EXPECT_EQ(written, ReadWholeFile(Fixture("export_three_points.wrl")));

    const std::string path = std::filesystem::absolute("out.wrl").string();
    EXPECT_EQ(ui.messages, std::vector<std::string>{SavedMessage(path)});
    EXPECT_EQ(ui.Texts(wait::kTextLine), std::vector<std::string>{"Saving Model ..."});
    EXPECT_EQ(ui.Positions(wait::kModelPointsBar), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(ui.Positions(wait::kModelTrianglesBar), (std::vector<std::int64_t>{0}));  // coordIndex only
    ASSERT_FALSE(ui.waitEvents.empty());
    EXPECT_EQ(ui.waitEvents.front().kind, WaitDialogKind::ModelLoad);
    EXPECT_EQ(ui.openWaitDialogs, 0);
    EXPECT_EQ(ui.log.back(), "ShowMessage " + SavedMessage(path));  // after the dialog went
    EXPECT_EQ(store.fileName, "model.mdl");
    EXPECT_EQ(store.filePath, "/data/model.mdl");
}

// The point and colour lines between "point [" and the colour list's "]".
std::vector<std::string> PointAndColourLines(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& line : lines) {
        if (line == "point [") inside = true;
        else if (line == "coordIndex [") break;
        else if (inside) out.push_back(line);
    }
    return out;
}

TEST_F(VrmlFile, ExportWritesTheActivePointsWithTheirColourUsedOrNot) {
    SetModel({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, {{0, 1, 2}});  // point 3 unused
    ui.AnswerSave("grey.wrl");
    ASSERT_TRUE(doc.OnExportVrml());
    EXPECT_EQ(PointAndColourLines(ReadWholeFile("grey.wrl")),
              (std::vector<std::string>{"         1.000000 1.000000 1.000000,", "         2.000000 2.000000 2.000000,",
                                        "         3.000000 3.000000 3.000000,", "         4.000000 4.000000 4.000000,",
                                        "]", "}", "color Color {", "color [", "    0.9 0.9 0.9,", "    0.9 0.9 0.9,",
                                        "    0.9 0.9 0.9,", "    0.9 0.9 0.9,", "]", "}"}));

    // After a filtered tessellation the triangles index the filtered copy.
    store.filteredPoints = {{2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    store.useFiltered = true;
    ui.AnswerSave("white.wrl");
    ASSERT_TRUE(doc.OnExportVrml());
    const std::string white = ReadWholeFile("white.wrl");
    EXPECT_EQ(PointAndColourLines(white),
              (std::vector<std::string>{"         2.000000 2.000000 2.000000,", "         3.000000 3.000000 3.000000,",
                                        "         4.000000 4.000000 4.000000,", "]", "}", "color Color {", "color [",
                                        "    1.0 1.0 1.0,", "    1.0 1.0 1.0,", "    1.0 1.0 1.0,", "]", "}"}));
    EXPECT_EQ(ui.Positions(wait::kModelPointsBar), (std::vector<std::int64_t>{0, 1, 2, 3, 0, 1, 2}));
}

TEST_F(VrmlFile, ExportFailuresAreReportedAndLeaveTheTargetAlone) {
    SetModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});

    const std::string unreachable = dir.File("no/such/dir/out.wrl");
    ui.saveAnswers.push_back(ChosenFile{"out.wrl", unreachable});
    EXPECT_FALSE(doc.OnExportVrml());
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{CannotCreateMessage(unreachable) + ": file o cartella inesistente"});
    EXPECT_EQ(ui.openWaitDialogs, 0);

    // A write cut short by the file size limit: the old file stays, no partial file is left beside it.
    WriteWholeFile("kept.wrl", "old content\n");
    ui.messages.clear();
    ui.AnswerSave("kept.wrl");
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The signal that the limit raises must not end the process.
    struct rlimit small = saved;
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool exported = doc.OnExportVrml();
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(exported);
    EXPECT_EQ(ui.messages, std::vector<std::string>{textio::WriteFailedMessage(
                               std::filesystem::absolute("kept.wrl").string(), textio::ErrorText(EFBIG), false)});
    EXPECT_EQ(ReadWholeFile("kept.wrl"), "old content\n");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(VrmlFile, ExportReadsBackAsTheSameModel) {
    // Coordinates on a 1/64 grid print exactly with six decimals.
    std::mt19937 random(6);
    std::uniform_int_distribution<int> coordinate(-64000, 64000);
    std::vector<ModelPoint> points(300);
    for (ModelPoint& p : points)
        p = {coordinate(random) / 64.0f, coordinate(random) / 64.0f, coordinate(random) / 64.0f};
    std::uniform_int_distribution<int> index(0, 299);
    std::vector<ModelTriangle> triangles(500);
    for (ModelTriangle& t : triangles) t = {index(random), index(random), index(random)};
    SetModel(points, triangles);
    ui.AnswerSave("round.wrl");
    ASSERT_TRUE(doc.OnExportVrml());

    ModelStore other;
    FakeUserInterface otherUi;
    CPavio11Doc otherDoc(other, otherUi);
    otherUi.AnswerOpen("round.wrl");
    ASSERT_TRUE(otherDoc.OnImportVrml());
    EXPECT_TRUE(otherUi.messages.empty());
    EXPECT_EQ(other.points, points);
    EXPECT_EQ(other.triangles, triangles);
}

}  // namespace
}  // namespace pavio
