// STL through the document: ASCII and binary read, corners welded into
// points, bad files refused, ASCII read alike in rounds of any size, the
// binary export's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "formats/StlFile.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/BinaryBuilder.h"
#include "textio/TextFileError.h"

namespace pavio::testing {
namespace {

// Adds nothing to the fixture; the class of its own gives these tests their suite name.
class StlExport : public ExportTest {};

// Builds the binary layout by hand: an 80 byte title, a 32 bit count, then 50 bytes for each
// triangle. Two triangles give 84 + 2 * 50 = 184 bytes.
std::string BinaryStl(const std::vector<std::array<float, 9>>& triangles, const std::string& title) {
    std::string bytes = title;
    // Pads a short title with blanks and cuts a long one, so the count always starts at byte 80.
    bytes.resize(80, ' ');
    Append(bytes, static_cast<std::uint32_t>(triangles.size()));
    for (const auto& t : triangles) {
        // The normal is left at zero; the good cases expect the reader to take the triangle from
        // its corners all the same.
        for (int k = 0; k < 3; ++k) Append(bytes, 0.0f);
        for (float v : t) Append(bytes, v);
        // The two attribute bytes that end a record; without them each following triangle would be
        // read two bytes off.
        Append(bytes, std::uint16_t{0});
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Stl, GoodFileTest,
    ::testing::Values(GoodCase{"StlAscii", "h.stl",
                               [] {
                                   // Two solids in one file, the second in capitals and with a
                                   // zero normal. Its -0 0 0 must be welded to the 0 0 0 of the
                                   // first, so the six corners give four points and the triangles
                                   // share an edge.
                                   return std::string(
                                       "solid square one\n facet normal 0 0 1\n  outer loop\n"
                                       "   vertex 0 0 0\n   vertex 1 0 0\n   vertex 1 1 0.5\n  endloop\n"
                                       " endfacet\nendsolid square one\nSOLID two\nFACET NORMAL 0 0 0\nOUTER LOOP\n"
                                       "VERTEX -0 0 0\nVERTEX 1 1 0.5\nVERTEX 0 1 -0.25\nENDLOOP\nENDFACET\n"
                                       "ENDSOLID two\n");
                               },
                               kSquare, kSquareFan},
                      GoodCase{"StlBinaryTitledSolid", "i.stl",
                               [] {
                                   // The title begins with "solid", as an ASCII file does, so the
                                   // first word cannot decide. The size can: two triangles need
                                   // exactly the 184 bytes that are there.
                                   return BinaryStl(
                                       {{0, 0, 0, 1, 0, 0, 1, 1, 0.5f}, {0, 0, -0.0f, 1, 1, 0.5f, 0, 1, -0.25f}},
                                       "solid but binary by its size");
                               },
                               kSquare, kSquareFan}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Stl, BadFileTest,
    ::testing::Values(
        BadCase{"StlBinaryCount", "a.stl",
                [] {
                    // One triangle makes 134 bytes, while the count of 1000 written over byte 80
                    // would need 84 + 50000.
                    std::string bytes = BinaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0}}, "x");
                    testing::Put<std::uint32_t>(bytes, 80, 1000);
                    return bytes;
                },
                "non è valido: il numero dei triangoli (1000) è maggiore di quanto il file possa contenere"},
        BadCase{"StlAsciiCutFacet", "a.stl",
                [] { return std::string("solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"); },
                "riga 6: atteso \"vertex\" o \"endloop\", trovata la fine del file"},
        BadCase{"StlAsciiNoEndsolid", "a.stl",
                [] {
                    return std::string(
                        "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                        "vertex 0 1 0\nendloop\nendfacet\n");
                },
                "riga 9: atteso \"endsolid\", trovata la fine del file"},
        BadCase{"StlBinaryTooShort", "a.stl", [] { return std::string(40, '\x01'); },
                "è troppo corto per un STL binario (40 byte)"},
        BadCase{"StlAsciiNan", "a.stl",
                [] {
                    return std::string(
                        "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 NaN\n"
                        "vertex 0 1 0\nendloop\nendfacet\nendsolid s\n");
                },
                "riga 5: atteso la coordinata z di un punto (un numero finito), trovato \"NaN\""},
        BadCase{"StlBinaryNan", "a.stl",
                [] {
                    // The message counts triangles from 0 and vertices from 1: the NaN is the
                    // eighth value of the second record, hence y of vertex 3 in triangle 1.
                    return BinaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0},
                                      {0, 0, 0, 1, 0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0}},
                                     "x");
                },
                "non è valido: la coordinata y del vertice 3 del triangolo 1 non è un numero finito"}),
    [](const auto& info) { return std::string(info.param.name); });

// ASCII STL's tokens run across lines: wherever the rounds end, a facet cut
// short is told as the reading from the start tells it, at the token found,
// never as the end of the file.
TEST(StlRounds, AFacetCutShortIsToldAsTheWholeReadingTellsIt) {
    const std::string facet =
        "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n"
        " endloop\nendfacet\n";
    std::string good = "solid s\n", shortFacet = "solid s\n";
    for (int k = 0; k < 12; ++k) {
        good += facet;
        shortFacet += k == 6 ? "facet normal 0 0\n" : facet;
    }
    good += "endsolid s\n";
    shortFacet += "endsolid s\n";
    const ExchangeMesh whole = ReadStl(good, "a.stl", nullptr);
    // Stays empty if nothing is thrown, and the check on its text then fails.
    std::string wholeFault;
    try {
        ReadStl(shortFacet, "a.stl", nullptr);
    } catch (const textio::TextFileError& error) {
        wholeFault = error.what();
    }
    ASSERT_NE(wholeFault.find("riga 45: atteso una componente della normale (un numero), trovato \"facet\""),
              std::string::npos)
        << wholeFault;
    // Every round length from one byte upwards, so the end of a round falls inside tokens, between
    // them and at line ends. Both files must give what the reading without a given round gave: the
    // same mesh, or the same message word for word.
    for (std::size_t round = 1; round < good.size(); ++round) {
        const ExchangeMesh inRounds = ReadStl(good, "a.stl", nullptr, round);
        ASSERT_EQ(inRounds.points, whole.points) << round;
        ASSERT_EQ(inRounds.triangles, whole.triangles) << round;
        try {
            ReadStl(shortFacet, "a.stl", nullptr, round);
            ADD_FAILURE() << "read in rounds of " << round;
        } catch (const textio::TextFileError& error) {
            ASSERT_EQ(error.what(), wholeFault) << round;
        }
    }
}

// The filtered copy when the triangles index it.
TEST_F(StlExport, HoldsTheCornersOfTheActivePointsWithUnitNormals) {
    store.filteredPoints = {{5, 6, 7}, {8, 9, 10}, {-1, 0, 0}};
    // Listed backwards, so the corners must come out as points 2, 1, 0; the order also fixes which
    // way the normal points.
    store.triangles = {{2, 1, 0}};
    store.useFiltered = true;
    ui.AnswerSave("f.stl");
    ASSERT_TRUE(doc.OnExportStl());
    const std::string stl = ReadWholeFile("f.stl");
    // Stops here if the size is wrong, because the copies below read straight from fixed offsets.
    ASSERT_EQ(stl.size(), 84u + 50u);
    EXPECT_EQ(stl.substr(0, 5), "Pavio");
    std::uint32_t count;
    std::memcpy(&count, stl.data() + 80, 4);
    EXPECT_EQ(count, 1u);
    // Twelve floats from byte 84: the normal in 0 to 2, then the three corners in 3 to 11.
    float values[12];
    std::memcpy(values, stl.data() + 84, sizeof values);
    // (8,9,10)-(-1,0,0) and (5,6,7)-(-1,0,0): normal along their cross product, made unit.
    const double n[3] = {9.0 * 7 - 10.0 * 6, 10.0 * 6 - 9.0 * 7, 9.0 * 6 - 9.0 * 6};
    // The edges are (9, 9, 10) and (6, 6, 7), so n is (3, -3, 0), its length is the root of 18,
    // and the unit normal is about (0.7071, -0.7071, 0).
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The normal is the outcome of a calculation and may differ in the last bits; the corners are
    // copied and must match exactly.
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(values[k], static_cast<float>(n[k] / length));
    const float corners[9] = {-1, 0, 0, 8, 9, 10, 5, 6, 7};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(values[3 + k], corners[k]);
    EXPECT_EQ(ui.Texts(wait::kTextLine), (std::vector<std::string>{"Saving Model ..."}));
    EXPECT_EQ(ui.Positions(wait::kModelTrianglesBar), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(ui.openWaitDialogs, 0);
}

}  // namespace
}  // namespace pavio::testing
