// The document's file commands and the frames they share, whatever the
// format: each format's good and bad files (the cases are in the format's own
// test file), files that cannot be opened, cancelled dialogs, failed writes,
// the filtered copy in exports, and exports that read back the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include <sys/resource.h>
#include <unistd.h>

#include "formats/FileCommands.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/Privileges.h"
#include "textio/AtomicTextWriter.h"
#include "textio/SystemErrors.h"

namespace pavio::testing {
namespace {

TEST_P(GoodFileTest, ReadsToTheKnownPointsAndTriangles) {
    const GoodCase& c = GetParam();
    ASSERT_TRUE(Import(c.file, c.content())) << (ui.messages.empty() ? "" : ui.messages.back());
    EXPECT_EQ(PointsOf(store), c.points);
    EXPECT_EQ(TrianglesOf(store), c.triangles);
    EXPECT_EQ(store.pointsOnly, c.triangles.empty());
    EXPECT_TRUE(store.dataLoaded && store.modelChanged && store.resetViewPending);
    EXPECT_EQ(store.fileName, c.file);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.openWaitDialogs, 0);
    EXPECT_EQ(ui.waitCursorDepth, 0);
    // Bounds and centring as for a point file.
    BoundsTracker bounds;
    for (const auto& p : c.points) bounds.Add(p[0], p[1], p[2]);
    ModelStore expected;
    bounds.Store(expected);
    EXPECT_EQ(store.bboxMin, expected.bboxMin);
    EXPECT_EQ(store.bboxMax, expected.bboxMax);
    EXPECT_EQ(store.centre, expected.centre);
    EXPECT_EQ(store.scale, expected.scale);
}

TEST_P(BadFileTest, IsRefusedWithItsMessageAndTheModelKept) {
    LoadSomething();
    const BadCase& c = GetParam();
    EXPECT_FALSE(Import(c.file, c.content()));
    ExpectUnchanged();
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& message = ui.messages[0];
    EXPECT_EQ(message.rfind("Errore!! Il file " + std::string(c.file) + " ", 0), 0u) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
}

TEST_P(MalformedTest, IsReportedAndLeavesTheStoreAlone) {
    LoadSomething();
    const Malformed& m = GetParam();
    const std::string file = m.model ? "bad.mdl" : "bad.pnt";
    EXPECT_FALSE(m.model ? ImportModel(file, m.text) : ImportPoints(file, m.text));
    ExpectUnchanged();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find(file), std::string::npos) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find(m.expected), std::string::npos) << ui.messages[0];
}

TEST_F(FileCommandTest, OpenFailureShowsItsMessageAndChangesNothing) {
    LoadSomething();
    ui.AnswerOpen("missing.pnt");
    EXPECT_FALSE(doc.OnImportPoints());
    ui.AnswerOpen("missing.mdl");
    EXPECT_FALSE(doc.OnImportModel());
    ExpectUnchanged();
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Errore!! Impossibile aprire il file di punti richiesto\n" +
                                                         dir.File("missing.pnt") + ": file o cartella inesistente",
                                                     "Errore!! Impossibile aprire il modello richiesto\n" +
                                                         dir.File("missing.mdl") + ": file o cartella inesistente"}));
}

TEST_F(ExchangeTest, AFileThatCannotBeOpenedKeepsTheModel) {
    LoadSomething();
    ui.AnswerOpen("missing.ply");
    EXPECT_FALSE(doc.OnImportExchange());
    ExpectUnchanged();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Errore!! Impossibile aprire il file richiesto\n" +
                                                    dir.File("missing.ply") + ": file o cartella inesistente"});
    EXPECT_FALSE(doc.OnImportExchange());  // cancelled: nothing said
    EXPECT_EQ(ui.messages.size(), 1u);
    // The dialog lists every type.
    ASSERT_FALSE(ui.fileDialogs.empty());
    EXPECT_EQ(ui.fileDialogs.back().filters.front(), "Formati di scambio (*.ply *.obj *.stl *.xyz *.las *.off *.pcd)");
}

TEST_F(FileCommandTest, CancelChangesNothing) {
    LoadSomething();
    EXPECT_FALSE(doc.OnImportPoints());
    EXPECT_FALSE(doc.OnImportModel());
    EXPECT_FALSE(doc.OnExportPoints());
    EXPECT_FALSE(doc.OnExportModel());
    ExpectUnchanged();
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FileCommandTest, ExportWritesTheFilteredCopyWhenInUse) {
    ASSERT_TRUE(ImportModel("a.mdl", "3\n0 0 0\n1 0 0\n0 1 0\n1\n0 1 2\n"));
    store.filteredPoints = {{5, 6, 7}};
    store.triangles = {{0, 0, 0}};
    store.useFiltered = true;
    ui.AnswerSave("f.pnt");
    ASSERT_TRUE(doc.OnExportPoints());
    EXPECT_EQ(ReadWholeFile("f.pnt"), "1\n5.000000 6.000000 7.000000\n");
    ui.AnswerSave("f.mdl");
    ASSERT_TRUE(doc.OnExportModel());
    EXPECT_EQ(ReadWholeFile("f.mdl"), "1\n5.000000 6.000000 7.000000\n1\n0 0 0\n");
}

TEST_F(FileCommandTest, ExportFailures) {
    ASSERT_TRUE(ImportPoints("a.pnt", "1\n1 2 3\n"));
    ui.AnswerSave("no/such/dir/x.pnt");
    EXPECT_FALSE(doc.OnExportPoints());
    EXPECT_EQ(ui.messages.back(), "Errore!! Non riesco ad aprire il file\n " + dir.File("no/such/dir/x.pnt") +
                                      ": file o cartella inesistente");
    EXPECT_EQ(ui.openWaitDialogs, 0);
}

TEST_F(ExportTest, AFailedWriteIsToldAndLeavesNoFile) {
    ui.AnswerSave(dir.File("no-such-directory/a.ply"));
    EXPECT_FALSE(doc.OnExportPly(true));
    EXPECT_EQ(ui.messages.back(), "Errore!! Non riesco ad aprire il file\n " + dir.File("no-such-directory/a.ply") +
                                      ": file o cartella inesistente");
    ui.AnswerCancel();
    EXPECT_FALSE(doc.OnExportStl());
    EXPECT_EQ(ui.messages.size(), 1u);
}

// A write that cannot complete (here: past the file-size limit, as on a full disk)
// is reported instead of the confirmation, and the old file is kept whole.
TEST_F(FileCommandTest, FailedWriteIsReportedAndKeepsTheOldFile) {
    std::string text = "20000\n";
    for (int i = 0; i < 20000; ++i) text += "1 2 3\n";
    ASSERT_TRUE(ImportPoints("a.pnt", text));
    WriteWholeFile("keep.pnt", "old");
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    ui.AnswerSave("keep.pnt");
    const bool written = doc.OnExportPoints();
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(ui.messages.back(), textio::WriteFailedMessage(dir.File("keep.pnt"), textio::ErrorText(EFBIG), false));
    EXPECT_EQ(ReadWholeFile("keep.pnt"), "old");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2);  // a.pnt and keep.pnt: no temporary left behind
}

TEST_F(FileCommandTest, ReadOnlyTargetIsRefusedAndKept) {
    ASSERT_TRUE(ImportPoints("a.pnt", "1\n1 2 3\n"));
    WriteWholeFile("ro.pnt", "old");
    chmod("ro.pnt", 0444);
    // Root ignores permissions (CI runs as root): the export runs in a child
    // process without that power.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!testing::DropPermissionOverride() || access("ro.pnt", W_OK) == 0) std::_Exit(2);
            ui.AnswerSave("ro.pnt");
            const bool exported = doc.OnExportPoints();
            std::_Exit(!exported && ReadWholeFile("ro.pnt") == "old" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ExportTest, EveryExportReadsBackToTheSameFloats) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<std::uint32_t> bits;
    store.points.clear();
    for (int i = 0; i < 3000; ++i) {
        ModelPoint p;
        for (float* v : {&p.x, &p.y, &p.z}) {
            do {
                const std::uint32_t b = bits(rng);
                std::memcpy(v, &b, 4);
            } while (!std::isfinite(*v));
        }
        store.points.push_back(p);
    }
    store.triangles.clear();
    for (int i = 0; i + 2 < 3000; ++i) store.triangles.push_back({i, i + 2, i + 1});
    const std::vector<ModelPoint> points = store.points;
    const std::vector<ModelTriangle> triangles = store.triangles;
    auto expectSame = [&](const char* file) {
        ui.AnswerOpen(file);
        ASSERT_TRUE(doc.OnImportExchange()) << ui.messages.back();
        EXPECT_EQ(store.points, points) << file;
        EXPECT_EQ(store.triangles, triangles) << file;
        store.points = points;
        store.triangles = triangles;
    };
    ui.AnswerSave("r.ply");
    ASSERT_TRUE(doc.OnExportPly(false));
    expectSame("r.ply");
    ui.AnswerSave("rb.ply");
    ASSERT_TRUE(doc.OnExportPly(true));
    expectSame("rb.ply");
    ui.AnswerSave("r.obj");
    ASSERT_TRUE(doc.OnExportObj());
    expectSame("r.obj");
    ui.AnswerSave("r.off");
    ASSERT_TRUE(ExportExchange(doc, DocumentCommand::ExportOff));
    expectSame("r.off");
    ui.AnswerSave("r.stl");
    ASSERT_TRUE(doc.OnExportStl());
    // STL holds corners, not points: read back, the points come in the order of their first use.
    ui.AnswerOpen("r.stl");
    ASSERT_TRUE(doc.OnImportExchange());
    ASSERT_EQ(store.triangles.size(), triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const ModelTriangle& t = store.triangles[i];
        const ModelTriangle& u = triangles[i];
        EXPECT_TRUE(store.points[t.vertexA] == points[u.vertexA] && store.points[t.vertexB] == points[u.vertexB] &&
                    store.points[t.vertexC] == points[u.vertexC])
            << i;
    }
    EXPECT_EQ(store.pointCount(), 3000);
}

}  // namespace
}  // namespace pavio::testing
