// Wavefront OBJ through the document: vertices and faces in their forms
// read, bad lines refused at their line, a long file read in rounds, the
// export's exact text.
#include <gtest/gtest.h>

#include "tests/formats/FormatFixtures.h"

namespace pavio::testing {
namespace {

class Obj : public ExchangeTest {};
class ObjExport : public ExportTest {};

INSTANTIATE_TEST_SUITE_P(
    Obj, GoodFileTest,
    ::testing::Values(
        GoodCase{"Obj", "f.obj",
                 [] {
                     return std::string(
                         "# comment\r\nmtllib a.mtl\r\no square\r\nv 0 0 0\r\nv 1 0 0 1.0\r\n"
                         "vt 0 0\nvn 0 0 1\ng part\nusemtl red\ns off\n"
                         "v\t1 1 0.5 0.2 0.3 0.4\nf 1/1/1 2/1/1 -1//1\nv 0 1 -0.25\n"
                         "f -4 3/1 4\nl 1 2\n");
                 },
                 kSquare, kSquareFan},
        GoodCase{"ObjPointsOnly", "g.OBJ", [] { return std::string("v 1 2 3\nv 4 5 6"); }, {{1, 2, 3}, {4, 5, 6}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Obj, BadFileTest,
    ::testing::Values(BadCase{"ObjShortVertex", "a.obj", [] { return std::string("v 0 0 0\nv 1 2\n"); },
                              "riga 2: atteso la coordinata z di un punto, trovata la fine della riga"},
                      BadCase{"ObjFaceOfTwo", "a.obj", [] { return std::string("v 0 0 0\nv 1 0 0\nf 1 2\n"); },
                              "riga 3: attesa una faccia di almeno tre vertici, trovati 2"},
                      BadCase{"ObjIndex", "a.obj", [] { return std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n"); },
                              "riga 4: atteso un indice di vertice compreso tra 1 e 3 (o tra -3 e -1), trovato 4"},
                      BadCase{"ObjRelativeIndex", "a.obj",
                              [] { return std::string("v 0 0 0\nv 1 0 0\nf -1 -2 -3\nv 0 1 0\n"); },
                              "riga 3: atteso un indice di vertice compreso tra 1 e 2 (o tra -2 e -1), trovato -3"},
                      BadCase{"ObjIndexZero", "a.obj", [] { return std::string("v 0 0 0\nf 0 1 1\n"); },
                              "riga 2: atteso un indice di vertice (un numero intero diverso da 0), trovato \"0\""},
                      BadCase{"ObjInfinity", "a.obj", [] { return std::string("v 0 0 0\nv inf 0 0\n"); },
                              "riga 2: atteso la coordinata x di un punto (un numero finito), trovato \"inf\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Some three rounds of text, each cut into several pieces.
TEST_F(Obj, LongFilesReadAsLineAfterLine) {
    const int n = 700000;
    std::string obj;
    Points expected;
    for (int i = 0; i < n; ++i) {
        obj += "v " + CloudLine(i, expected);
        if (i >= 2) obj += "f -1 -2 " + std::to_string(i - 1) + "\n";
    }
    ASSERT_GT(obj.size(), 20u << 20);
    ASSERT_TRUE(Import("long.obj", obj)) << ui.messages.back();
    EXPECT_EQ(PointsOf(store), expected);
    ASSERT_EQ(store.triangleCount(), n - 2);
    for (int i = 2; i < n; i += 9973) EXPECT_EQ(TrianglesOf(store)[i - 2], (std::array<int, 3>{i, i - 1, i - 2}));
}

TEST_F(ObjExport, HoldsTheActivePointsAndAllTriangles) {
    ui.AnswerSave("a.obj");
    ASSERT_TRUE(doc.OnExportObj());
    EXPECT_EQ(ReadWholeFile("a.obj"),
              "# Pavio\nv 0 0 0\nv 1.5 0 0\nv 0 1 0\nv 0.100000001 -2 3e-07\n"
              "f 1 2 3\nf 1 2 4\n");
    EXPECT_EQ(ui.Texts(wait::kTextLine), (std::vector<std::string>{"Saving Model ..."}));
    EXPECT_EQ(ui.Positions(wait::kModelTrianglesBar), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(ui.openWaitDialogs, 0);
}

}  // namespace
}  // namespace pavio::testing
