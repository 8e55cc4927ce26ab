// Model files through the document: malformed files refused, the export's
// exact text and waiting dialog, long files read on several threads as one
// reading from the start reads them, their first fault included.
#include <gtest/gtest.h>

#include "formats/ModelFile.h"
#include "tests/formats/FormatFixtures.h"

namespace pavio::testing {
namespace {

class ModelFile : public FileCommandTest {};
class LargeModelFile : public LargeFileTest {};

INSTANTIATE_TEST_SUITE_P(
    Models, MalformedTest,
    ::testing::Values(
        Malformed{"ModelMissingTriangleCount", true, "3\n0 0 0\n1 0 0\n0 1 0\n", "il numero dei triangoli"},
        Malformed{"ModelIndexOutOfRange", true, "3\n0 0 0\n1 0 0\n0 1 0\n1\n0 1 3\n",
                  "riga 6: atteso un indice di punto compreso tra 0 e 2, trovato 3"},
        Malformed{"ModelNegativeIndex", true, "3\n0 0 0\n1 0 0\n0 1 0\n1\n-1 1 2\n", "trovato -1"},
        Malformed{"ModelFewerTriangles", true, "3\n0 0 0\n1 0 0\n0 1 0\n2\n0 1 2\n0 1 x\n", "riga 7"},
        Malformed{"ModelHugeTriangleCount", true, "3\n0 0 0\n1 0 0\n0 1 0\n999999999\n0 1 2\n", "maggiore di quanto"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both files, the point file and the model file that opens with one.
TEST_F(ModelFile, RoundTripIsByteForByte) {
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
TEST_F(ModelFile, WaitingDialogProtocol) {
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

TEST_F(LargeModelFile, ModelTrianglesAndFaultsEqualTheSequentialRead) {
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
}  // namespace pavio::testing
