#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/PointFile.h"
#include "model/CPavio11Doc.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/Privileges.h"
#include "tests/support/TempDir.h"
#include "textio/SystemErrors.h"

namespace pavio {
namespace {

using testing::FakeUserInterface;
using testing::ReadWholeFile;
using testing::ScopedTempDir;
using testing::WaitEvent;
using testing::WriteWholeFile;

class FileCommandTest : public ::testing::Test {
protected:
    ScopedTempDir dir;
    ModelStore store;
    FakeUserInterface ui;
    CPavio11Doc doc{store, ui};

    bool ImportPoints(const std::string& name, const std::string& text) {
        WriteWholeFile(name, text);
        ui.AnswerOpen(name);
        return doc.OnImportPoints();
    }
    bool ImportModel(const std::string& name, const std::string& text) {
        WriteWholeFile(name, text);
        ui.AnswerOpen(name);
        return doc.OnImportModel();
    }
    // A loaded model with a filtered copy, flags and a name, to prove that failures keep all of it.
    void LoadSomething() {
        ASSERT_TRUE(ImportModel("before.mdl", "4\n0 0 0\n1 0 0\n0 1 0\n1 1 1\n2\n0 1 2\n1 2 3\n"));
        store.filteredPoints.resize(2);
        store.useFiltered = true;
        store.modelChanged = store.resetViewPending = false;
        ui.messages.clear();
    }
    void ExpectUnchanged() {
        EXPECT_EQ(store.pointCount(), 4);
        EXPECT_EQ(store.triangleCount(), 2);
        EXPECT_EQ(store.fileName, "before.mdl");
        EXPECT_EQ(store.filePath, dir.File("before.mdl"));
        EXPECT_EQ(store.bboxMax, (Vec3f{1, 1, 1}));
        EXPECT_TRUE(store.useFiltered);
        EXPECT_FALSE(store.pointsOnly);
        EXPECT_FALSE(store.modelChanged);
        EXPECT_FALSE(store.resetViewPending);
        EXPECT_EQ(ui.waitCursorDepth, 0);
        EXPECT_EQ(ui.openWaitDialogs, 0);
    }
};

TEST_F(FileCommandTest, ImportsThreePointsWithBoundsAndFlags) {
    ASSERT_TRUE(ImportModel("m.mdl", "3\n0 0 0\n1 0 0\n0 1 0\n1\n0 1 2\n"));
    store.useFiltered = true;
    ASSERT_TRUE(ImportPoints("a.pnt", "3\n0 0 0\n1 0 0\n0 1 0\n"));
    EXPECT_EQ(store.pointCount(), 3);
    EXPECT_EQ(store.triangleCount(), 0);  // a point file drops the triangles
    EXPECT_EQ(store.bboxMin, (Vec3f{0, 0, 0}));
    EXPECT_EQ(store.bboxMax, (Vec3f{1, 1, 0}));
    EXPECT_EQ(store.centre, (Vec3f{0.5f, 0.5f, 0}));
    EXPECT_EQ(store.scale, 2.0f);
    EXPECT_EQ(store.fileName, "a.pnt");
    EXPECT_EQ(store.CurrentDirectory(), dir.path().string() + "/");
    EXPECT_TRUE(store.pointsOnly && store.dataLoaded && store.modelChanged && store.resetViewPending);
    EXPECT_FALSE(store.useFiltered);
    EXPECT_EQ(ui.fileDialogs.back().defaultExtension, "pnt");
    EXPECT_EQ(ui.fileDialogs.back().initialName, "*.pnt");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FileCommandTest, LayoutDoesNotMatter) {
    const std::vector<std::string> layouts = {"3\n0 0 0\n1 0 0\n0 1 0\n", "3 0 0 0 1 0 0 0 1 0",
                                              "3\t0\t0\t0\t1\t0\t0\t0\t1\t0\n", "3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n",
                                              "  +3\n0.0 0e0 -0\n1. 0 0\n.0 10e-1 0 trailing words\n"};
    std::vector<ModelPoint> first;
    for (const auto& text : layouts) {
        ASSERT_TRUE(ImportPoints("a.pnt", text)) << text;
        if (first.empty()) first = store.points;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(store.points[i].x, first[i].x) << text;
            EXPECT_EQ(store.points[i].y, first[i].y) << text;
        }
    }
}

TEST_F(FileCommandTest, ZeroPointsStillLoads) {
    ASSERT_TRUE(ImportPoints("e.pnt", "0\n"));
    EXPECT_TRUE(store.dataLoaded);
    EXPECT_EQ(store.bboxMin[0], BoundsTracker::kStart);
    // The waiting dialog came and went without a move.
    EXPECT_TRUE(ui.Positions(wait::kPointsBar).empty());
    EXPECT_EQ(ui.openWaitDialogs, 0);
}

struct Malformed {
    const char* name;
    bool model;
    const char* text;
    const char* expected;  // part of the message
};

class MalformedTest : public FileCommandTest, public ::testing::WithParamInterface<Malformed> {};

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

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedTest,
    ::testing::Values(
        Malformed{"Empty", false, "", "riga 1: atteso il numero dei punti"},
        Malformed{"NegativeCount", false, "-1\n", "non negativo"},
        Malformed{"CountNotANumber", false, "three\n0 0 0\n", "trovato \"three\""},
        Malformed{"TooFewPoints", false, "3\n0 0 0\n1 0 0\n                \n", "trovata la fine del file"},
        Malformed{"MissingCoordinate", false, "2\n0 0 0\n1 0 \n\n\n\n\n",
                  "la coordinata z di un punto, trovata la fine del file"},
        Malformed{"CoordinateNotANumber", false, "2\n0 0 0\n1 x 0\n", "riga 3: atteso la coordinata y"},
        Malformed{"HugeCountInTinyFile", false, "2000000000\n1 2", "maggiore di quanto il file possa contenere"},
        Malformed{"ModelMissingTriangleCount", true, "3\n0 0 0\n1 0 0\n0 1 0\n", "il numero dei triangoli"},
        Malformed{"ModelIndexOutOfRange", true, "3\n0 0 0\n1 0 0\n0 1 0\n1\n0 1 3\n",
                  "riga 6: atteso un indice di punto compreso tra 0 e 2, trovato 3"},
        Malformed{"ModelNegativeIndex", true, "3\n0 0 0\n1 0 0\n0 1 0\n1\n-1 1 2\n", "trovato -1"},
        Malformed{"ModelFewerTriangles", true, "3\n0 0 0\n1 0 0\n0 1 0\n2\n0 1 2\n0 1 x\n", "riga 7"},
        Malformed{"ModelHugeTriangleCount", true, "3\n0 0 0\n1 0 0\n0 1 0\n999999999\n0 1 2\n", "maggiore di quanto"}),
    [](const auto& info) { return std::string(info.param.name); });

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

TEST_F(FileCommandTest, CancelChangesNothing) {
    LoadSomething();
    EXPECT_FALSE(doc.OnImportPoints());
    EXPECT_FALSE(doc.OnImportModel());
    EXPECT_FALSE(doc.OnExportPoints());
    EXPECT_FALSE(doc.OnExportModel());
    ExpectUnchanged();
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FileCommandTest, RoundTripIsByteForByte) {
    const std::string points =
        "4\n1.500000 -2.000000 0.000000\n0.333333 1000000.000000 -0.000001\n"
        "-0.000000 123.456787 7.000000\n3.000000 2.000000 1.000000\n";
    const std::string model = points + "2\n0 1 2\n3 2 1\n";
    ASSERT_TRUE(ImportPoints("a.pnt", points));
    ui.AnswerSave("b.pnt");
    ASSERT_TRUE(doc.OnExportPoints());
    EXPECT_EQ(ReadWholeFile("b.pnt"), points);
    ASSERT_TRUE(ImportModel("a.mdl", model));
    ui.AnswerSave("b.mdl");
    ASSERT_TRUE(doc.OnExportModel());
    EXPECT_EQ(ReadWholeFile("b.mdl"), model);
    EXPECT_EQ(ui.messages.back(), "File " + dir.File("b.mdl") + ".\nSalvato correttamente");
    // The first N + 1 lines of a model file are a point file.
    ASSERT_TRUE(ImportPoints("c.pnt", ReadWholeFile("b.mdl")));
    EXPECT_EQ(store.pointCount(), 4);
    // Export leaves the current file alone.
    EXPECT_EQ(store.fileName, "c.pnt");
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

TEST_F(FileCommandTest, WaitingDialogProtocol) {
    ASSERT_TRUE(ImportModel("a.mdl", "3\n0 0 0\n1 0 0\n0 1 0\n2\n0 1 2\n2 1 0\n"));
    EXPECT_EQ(ui.Positions(wait::kModelPointsBar), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(ui.Positions(wait::kModelTrianglesBar), (std::vector<std::int64_t>{0, 1}));
    ui.waitEvents.clear();
    ui.AnswerSave("b.mdl");
    ASSERT_TRUE(doc.OnExportModel());
    ASSERT_FALSE(ui.waitEvents.empty());
    EXPECT_EQ(ui.waitEvents.front().op, WaitEvent::Op::Open);
    EXPECT_EQ(ui.waitEvents.front().kind, WaitDialogKind::ModelLoad);
    EXPECT_EQ(ui.Texts(wait::kTextLine), (std::vector<std::string>{"Saving Model ..."}));
    std::vector<std::pair<int, std::int64_t>> ranges;
    for (const auto& e : ui.waitEvents)
        if (e.op == WaitEvent::Op::Range) ranges.emplace_back(e.control, e.value);
    EXPECT_EQ(ranges,
              (std::vector<std::pair<int, std::int64_t>>{{wait::kModelTrianglesBar, 2}, {wait::kModelPointsBar, 3}}));
    EXPECT_EQ(ui.waitEvents.back().op, WaitEvent::Op::Close);
    // The dialog is gone before the confirmation shows.
    EXPECT_EQ(ui.log.back().rfind("ShowMessage File ", 0), 0u);
}

TEST_F(FileCommandTest, MoreThan65535ItemsSpanTheirWholeCount) {
    const int n = 70000;
    std::string text = std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) text += std::to_string(i) + " 0 0\n";
    ASSERT_TRUE(ImportPoints("big.pnt", text));
    auto positions = ui.Positions(wait::kPointsBar);
    ASSERT_EQ(positions.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(positions.back(), n - 1);
    EXPECT_EQ(ui.waitEvents[1].op, WaitEvent::Op::Range);
    EXPECT_EQ(ui.waitEvents[1].value, n);
}

TEST_F(FileCommandTest, ExportFailures) {
    ASSERT_TRUE(ImportPoints("a.pnt", "1\n1 2 3\n"));
    ui.AnswerSave("no/such/dir/x.pnt");
    EXPECT_FALSE(doc.OnExportPoints());
    EXPECT_EQ(ui.messages.back(), "Errore!! Non riesco ad aprire il file\n " + dir.File("no/such/dir/x.pnt") +
                                      ": file o cartella inesistente");
    EXPECT_EQ(ui.openWaitDialogs, 0);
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

}  // namespace
}  // namespace pavio

namespace pavio {
namespace {

// Long lists are parsed on several threads: the result must be the sequential one.
class LargeFileTest : public FileCommandTest {
protected:
    // About 3 MB of points in every notation the reader accepts, both signs of zero included.
    std::string MakePoints(int n, std::vector<ModelPoint>& expected) {
        std::mt19937 rng(5);
        std::string text = std::to_string(n) + "\n";
        const char* separators[] = {" ", "\t", "  ", " "};
        char buffer[64];
        for (int i = 0; i < n; ++i) {
            float c[3];
            for (int k = 0; k < 3; ++k) {
                const int form = static_cast<int>(rng() % 6);
                const float v = static_cast<float>(static_cast<std::int32_t>(rng())) * 1e-4f;
                if (form == 0) std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(v));
                else if (form == 1) std::snprintf(buffer, sizeof buffer, "%.3e", static_cast<double>(v));
                else if (form == 2) std::snprintf(buffer, sizeof buffer, "%s", rng() % 2 ? "-0" : "0.0");
                else if (form == 3) std::snprintf(buffer, sizeof buffer, "+%g", static_cast<double>(std::fabs(v)));
                else std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
                c[k] = std::strtof(buffer, nullptr);
                text += buffer;
                text += k < 2 ? separators[rng() % 4] : (i % 3 ? "\n" : "\r\n");
            }
            expected.push_back({c[0], c[1], c[2]});
        }
        return text;
    }
};

TEST_F(LargeFileTest, PointsAndBoundsEqualTheSequentialRead) {
    const int n = 100000;
    std::vector<ModelPoint> expected;
    const std::string text = MakePoints(n, expected);
    ASSERT_GT(text.size(), 2u << 20);
    ASSERT_TRUE(ImportPoints("big.pnt", text));
    ASSERT_EQ(store.pointCount(), n);
    BoundsTracker bounds;
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(std::memcmp(&store.points[i], &expected[i], 12), 0) << i;
        bounds.Add(expected[i].x, expected[i].y, expected[i].z);
    }
    ModelStore reference;
    bounds.Store(reference);
    EXPECT_EQ(std::memcmp(store.bboxMin.data(), reference.bboxMin.data(), 12), 0);
    EXPECT_EQ(std::memcmp(store.bboxMax.data(), reference.bboxMax.data(), 12), 0);
    EXPECT_EQ(store.scale, reference.scale);
    std::vector<std::int64_t> all(n);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(ui.Positions(wait::kPointsBar), all);
}

TEST_F(LargeFileTest, ModelTrianglesAndFaultsEqualTheSequentialRead) {
    const int n = 60000;
    std::vector<ModelPoint> expected;
    std::string text = MakePoints(n, expected);
    const int m = 150000;
    text += std::to_string(m) + "\n";
    std::vector<ModelTriangle> triangles;
    for (int j = 0; j < m; ++j) {
        triangles.push_back({j % n, (j * 7) % n, (j * 13 + 1) % n});
        text += std::to_string(triangles.back().vertexA) + " " + std::to_string(triangles.back().vertexB) + " " +
                std::to_string(triangles.back().vertexC) + "\n";
    }
    ASSERT_TRUE(ImportModel("big.mdl", text + "trailing text is ignored\n"));
    EXPECT_EQ(store.triangles, triangles);
    EXPECT_EQ(store.pointCount(), n);

    // A fault deep inside a long list is named as the sequential reader names it.
    LoadSomething();
    std::string bad = text;
    const std::size_t at = bad.rfind('\n', bad.size() - 2);
    bad.replace(at + 1, std::string::npos, "1 2 " + std::to_string(n) + "\n");
    EXPECT_FALSE(ImportModel("bad.mdl", bad));
    ExpectUnchanged();
    ASSERT_EQ(ui.messages.size(), 1u);
    const int line = 1 + n + 1 + m;
    EXPECT_NE(ui.messages[0].find("riga " + std::to_string(line) + ": atteso un indice di punto compreso tra 0 e " +
                                  std::to_string(n - 1) + ", trovato " + std::to_string(n)),
              std::string::npos)
        << ui.messages[0];
    ui.messages.clear();
    std::string shortFile = text.substr(0, text.size() / 2);
    EXPECT_FALSE(ImportModel("short.mdl", shortFile));
    ExpectUnchanged();
    EXPECT_EQ(ui.messages.size(), 1u);
}

}  // namespace
}  // namespace pavio
