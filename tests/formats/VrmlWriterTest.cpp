// The VRML 2.0 writer: the export command through the scripted port (what it
// writes and shows, what a failure leaves alone, its round trip through the
// import) and long lists against a printf loop.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "formats/FileCommands.h"
#include "formats/VrmlWriter.h"
#include "model/ProgressDialogs.h"
#include "tests/formats/FormatFixtures.h"
#include "textio/AtomicTextWriter.h"
#include "textio/SystemErrors.h"

namespace pavio::testing {
namespace {

std::string Fixture(const char* name) { return std::string(PAVIO_TEST_DATA) + "/vrml/" + name; }

// Splits on '\n' and drops it, so a text with and without its final newline gives the same list,
// and an empty text gives an empty one. A '\r' would stay at the end of its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Adds nothing to its base; GoogleTest takes the suite name from the fixture class, so the tests
// below are listed under VrmlExport.
class VrmlExport : public VrmlFile {};

// No answer is queued for either dialog, so both come back cancelled. The log is compared as a
// whole: a message shown after the cancel would fail here too.
TEST_F(VrmlExport, CancelledDialogsChangeNothing) {
    LoadPreviousModel();
    SetModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    EXPECT_FALSE(doc.OnImportVrml());
    EXPECT_FALSE(doc.OnExportVrml());
    EXPECT_EQ(ui.log, (std::vector<std::string>{"ChooseFileToOpen *.wrl", "ChooseFileToSave *.wrl"}));
    // Dialog 0 is the import's open dialog, dialog 1 the export's save dialog.
    EXPECT_EQ(ui.fileDialogs.at(1).defaultExtension, "wrl");
    EXPECT_EQ(store.fileName, "old.mdl");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(VrmlExport, ExportWritesTheWholeSceneLineByLine) {
    // The third point tries the rounding to six decimals: -1/3 prints as -0.333333 and 1e-7 as
    // 0.000000.
    SetModel({{0, 0, 0}, {1.5f, -2, 0.125f}, {-1.0f / 3.0f, 1234.5f, 1e-7f}}, {{0, 1, 2}});
    store.SetCurrentFile("model.mdl", "/data/model.mdl");
    ui.AnswerSave("out.wrl");
    ASSERT_TRUE(doc.OnExportVrml());

    const std::vector<std::string> expected = Lines(ReadWholeFile(Fixture("export_three_points.wrl")));
    const std::string written = ReadWholeFile("out.wrl");
    EXPECT_EQ(written.find('\r'), std::string::npos);
    const std::vector<std::string> got = Lines(written);
    // An assertion, because the loop below indexes both lists with the same i.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
    // The loop names the first differing line; the whole text is compared as well because the
    // split hides whether the last line ends in a newline.
    EXPECT_EQ(written, ReadWholeFile(Fixture("export_three_points.wrl")));

    const std::string path = std::filesystem::absolute("out.wrl").string();
    EXPECT_EQ(ui.messages, std::vector<std::string>{SavedMessage(path)});
    EXPECT_EQ(ui.Texts(wait::kTextLine), std::vector<std::string>{"Saving Model ..."});
    // One step for each point, with its zero-based index, so the last position is 2 and not the
    // count 3. The colour list, also one line a point, does not move the bar.
    EXPECT_EQ(ui.Positions(wait::kModelPointsBar), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(ui.Positions(wait::kModelTrianglesBar), (std::vector<std::int64_t>{0}));  // coordIndex only
    ASSERT_FALSE(ui.waitEvents.empty());
    EXPECT_EQ(ui.waitEvents.front().kind, WaitDialogKind::ModelLoad);
    EXPECT_EQ(ui.openWaitDialogs, 0);
    EXPECT_EQ(ui.log.back(), "ShowMessage " + SavedMessage(path));  // after the dialog went
    // An export is not a save of the model: the current file stays model.mdl, with its path.
    EXPECT_EQ(store.fileName, "model.mdl");
    EXPECT_EQ(store.filePath, "/data/model.mdl");
}

// The point and colour lines between "point [" and the colour list's "]".
std::vector<std::string> PointAndColourLines(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& line : lines) {
        // The match is exact, without indentation, and the opening line itself is not kept. The
        // copy runs on to "coordIndex [", so the closing "]" and "}" of both lists are part of the
        // result.
        if (line == "point [") inside = true;
        else if (line == "coordIndex [") break;
        else if (inside) out.push_back(line);
    }
    return out;
}

TEST_F(VrmlExport, ExportWritesTheActivePointsWithTheirColourUsedOrNot) {
    SetModel({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, {{0, 1, 2}});  // point 3 unused
    ui.AnswerSave("grey.wrl");
    ASSERT_TRUE(doc.OnExportVrml());
    // Four points give four coordinate lines and four colour lines; the point that no triangle
    // uses is not left out, which would shift the indexes of those after it.
    EXPECT_EQ(PointAndColourLines(ReadWholeFile("grey.wrl")),
              (std::vector<std::string>{"         1.000000 1.000000 1.000000,", "         2.000000 2.000000 2.000000,",
                                        "         3.000000 3.000000 3.000000,", "         4.000000 4.000000 4.000000,",
                                        "]", "}", "color Color {", "color [", "    0.9 0.9 0.9,", "    0.9 0.9 0.9,",
                                        "    0.9 0.9 0.9,", "    0.9 0.9 0.9,", "]", "}"}));

    // After a filtered tessellation the triangles index the filtered copy.
    store.filteredPoints = {{2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    // Now the three filtered points are written instead of the four originals, and the colour goes
    // from 0.9 to 1.0. Triangle {0, 1, 2} stays as it is and now means the filtered points.
    store.useFiltered = true;
    ui.AnswerSave("white.wrl");
    ASSERT_TRUE(doc.OnExportVrml());
    const std::string white = ReadWholeFile("white.wrl");
    EXPECT_EQ(PointAndColourLines(white),
              (std::vector<std::string>{"         2.000000 2.000000 2.000000,", "         3.000000 3.000000 3.000000,",
                                        "         4.000000 4.000000 4.000000,", "]", "}", "color Color {", "color [",
                                        "    1.0 1.0 1.0,", "    1.0 1.0 1.0,", "    1.0 1.0 1.0,", "]", "}"}));
    // The port keeps the positions of both exports: 0 to 3 for the four points, then 0 to 2 for
    // the filtered three.
    EXPECT_EQ(ui.Positions(wait::kModelPointsBar), (std::vector<std::int64_t>{0, 1, 2, 3, 0, 1, 2}));
}

TEST_F(VrmlExport, ExportFailuresAreReportedAndLeaveTheTargetAlone) {
    SetModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});

    const std::string unreachable = dir.File("no/such/dir/out.wrl");
    // The name and the path of the chosen file differ here, which shows that the error message is
    // built from the path.
    ui.saveAnswers.push_back(ChosenFile{"out.wrl", unreachable});
    EXPECT_FALSE(doc.OnExportVrml());
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{CannotCreateMessage(unreachable) + ": file o cartella inesistente"});
    EXPECT_EQ(ui.openWaitDialogs, 0);

    // A write cut short by the file size limit: the old file stays, no partial file is left beside it.
    WriteWholeFile("kept.wrl", "old content\n");
    // Drops the first failure's message, so that the comparison below sees the second one alone.
    ui.messages.clear();
    ui.AnswerSave("kept.wrl");
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The signal that the limit raises must not end the process.
    struct rlimit small = saved;
    // Lowers the soft limit only. The hard limit stays, so a process without privileges can raise
    // the soft one again afterwards. The scene is longer than 512 bytes, so its write fails with
    // EFBIG.
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool exported = doc.OnExportVrml();
    // Put back before any expectation is checked, since the limit holds for the whole process and
    // would also cut short a test report written to a file. The result waits in a variable until
    // then.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(exported);
    EXPECT_EQ(ui.messages, std::vector<std::string>{textio::WriteFailedMessage(
                               std::filesystem::absolute("kept.wrl").string(), textio::ErrorText(EFBIG), false)});
    EXPECT_EQ(ReadWholeFile("kept.wrl"), "old content\n");
    int files = 0;
    // Only kept.wrl may be there: a temporary file left by the cut write, or anything left by the
    // first failed export, would make the count 2 or more.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(VrmlExport, ExportReadsBackAsTheSameModel) {
    // Coordinates on a 1/64 grid print exactly with six decimals.
    std::mt19937 random(6);
    // Divided by 64 this gives -1000 to 1000 in steps of 0.015625, which has just six decimals.
    // The numerators fit in 16 bits, so a float holds each quotient exactly and the test can
    // compare with plain equality.
    std::uniform_int_distribution<int> coordinate(-64000, 64000);
    std::vector<ModelPoint> points(300);
    for (ModelPoint& p : points)
        p = {coordinate(random) / 64.0f, coordinate(random) / 64.0f, coordinate(random) / 64.0f};
    std::uniform_int_distribution<int> index(0, 299);
    std::vector<ModelTriangle> triangles(500);
    // The same vertex may be drawn twice for one triangle; the comparison at the end expects such
    // triangles to come back too, in their place.
    for (ModelTriangle& t : triangles) t = {index(random), index(random), index(random)};
    SetModel(points, triangles);
    ui.AnswerSave("round.wrl");
    ASSERT_TRUE(doc.OnExportVrml());

    // A second store, port and document, so that the points compared below can only have come from
    // the file.
    ModelStore other;
    FakeUserInterface otherUi;
    CPavio11Doc otherDoc(other, otherUi);
    otherUi.AnswerOpen("round.wrl");
    ASSERT_TRUE(otherDoc.OnImportVrml());
    EXPECT_TRUE(otherUi.messages.empty());
    EXPECT_EQ(other.points, points);
    EXPECT_EQ(other.triangles, triangles);
}

// ---- long lists, written on several threads ----

constexpr int kPoints = 70000;
constexpr int kTriangles = 90000;

struct Model {
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
};

// The seed is fixed, so each run gets the same model. The points set by hand further down need
// kPoints to be above 7.
Model RandomModel() {
    Model m;
    std::mt19937 random(61);
    // Wide magnitudes, negative zero and float ties for "%f" rounding.
    std::uniform_real_distribution<float> coordinate(-2000.0f, 2000.0f);
    // A power of two applied to y: from values that print as zeros up to about 2.1e12, so the
    // lines differ widely in length.
    std::uniform_int_distribution<int> exponent(-30, 30);
    m.points.resize(kPoints);
    for (ModelPoint& p : m.points)
        p = {coordinate(random), std::ldexp(coordinate(random), exponent(random)), coordinate(random) / 4096.0f};
    // Must print as -0.000000, with its sign.
    m.points[5].x = -0.0f;
    // The nearest float lies just below half of the last printed decimal, so it prints as
    // 0.000000.
    m.points[6].y = 0.0000005f;
    // Prints with 39 digits before the point, far longer than the other coordinates.
    m.points[7].z = 3e38f;
    std::uniform_int_distribution<int> index(0, kPoints - 1);
    m.triangles.resize(kTriangles);
    for (ModelTriangle& t : m.triangles) t = {index(random), index(random), index(random)};
    return m;
}

TEST(VrmlLarge, ExportEqualsAPrintfLoopAndMovesTheBarsInOrder) {
    testing::ScopedTempDir dir;
    const Model m = RandomModel();
    testing::FakeUserInterface ui;
    {
        textio::AtomicTextWriter out(dir.File("big.wrl"));
        ASSERT_TRUE(out.Open());
        auto dialog = ui.OpenWaitDialog(WaitDialogKind::ModelLoad);
        BarProgress points(*dialog, wait::kModelPointsBar), triangles(*dialog, wait::kModelTrianglesBar);
        // The false goes with the 0.9 grey expected below, the colour of unfiltered points.
        WriteVrml(out, m.points, false, m.triangles, {&points, &triangles});
        ASSERT_TRUE(out.Commit());
    }
    std::string points, colours, indices;
    char line[256];
    for (const ModelPoint& p : m.points) {
        std::snprintf(line, sizeof line, "         %f %f %f,\n", p.x, p.y, p.z);
        points += line;
        colours += "    0.9 0.9 0.9,\n";
    }
    for (const ModelTriangle& t : m.triangles) {
        std::snprintf(line, sizeof line, "        %d, %d, %d, -1,\n", t.vertexA, t.vertexB, t.vertexC);
        indices += line;
    }
    const std::string text = testing::ReadWholeFile(dir.File("big.wrl"));
    // The same index list stands twice because there is one colour for each point, in the order of
    // the points.
    const std::string expected = "point [\n" + points + "]\n}\ncolor Color {\ncolor [\n" + colours +
                                 "]\n}\ncoordIndex [\n" + indices + "]\ncolorIndex [\n" + indices + "]\n";
    const std::size_t start = text.find("point [\n");
    ASSERT_NE(start, std::string::npos);
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of text.
    EXPECT_TRUE(text.compare(start, expected.size(), expected) == 0);
    EXPECT_EQ(text.substr(start + expected.size()),
              "colorPerVertex TRUE\nccw TRUE\nsolid TRUE\ncreaseAngle 8\n}\n}\n"
              "translation 0 0 0\ncenter 0 0 0\nscale 1 1 1\n}\n]\n}\n}\n");

    // The bars must show 0 to n - 1, each once and in rising order, however the work was shared
    // out. The triangle bar counts one pass, although the indexes are written twice.
    std::vector<std::int64_t> pointSteps, triangleSteps;
    for (int i = 0; i < kPoints; ++i) pointSteps.push_back(i);
    for (int i = 0; i < kTriangles; ++i) triangleSteps.push_back(i);
    EXPECT_EQ(ui.Positions(wait::kModelPointsBar), pointSteps);
    EXPECT_EQ(ui.Positions(wait::kModelTrianglesBar), triangleSteps);
}

}  // namespace
}  // namespace pavio::testing
