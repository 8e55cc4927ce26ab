// PLY through the document: ASCII and binary of both byte orders read to
// known points and faces, headers and bodies refused with their messages, a
// long file read alike in ASCII and binary, the export's exact bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "tests/formats/FormatFixtures.h"
#include "tests/support/BinaryBuilder.h"

namespace pavio::testing {
namespace {

// Builds PLY files as strings in memory, runs them through import and compares the stored points
// and triangles, or the refusal message, with fixed expectations. Small builders join a header to
// a payload written value by value, so a property added to a header needs its bytes at the same
// place in the body. They feed two tables of cases, one of files that load and one of files that
// are refused. The tests after the tables call import and export directly and look at the store,
// the written file and the waiting dialog events recorded in ui.
class Ply : public ExchangeTest {};
// Export needs a model to write, and the test below builds none: it relies on what the ExportTest
// base prepares.
class PlyExport : public ExportTest {};

std::string PlyHeader(const std::string& format, const std::string& elements) {
    return "ply\nformat " + format + " 1.0\ncomment made by the tests\n" + elements + "end_header\n";
}

// Two triangles over four points, the second face a quad.
std::string BinaryPlyLittle() {
    // nx lies between x and y, and red follows z, so the coordinates cannot be read as one block.
    // A vertex takes 8 + 4 + 8 + 8 + 1 = 29 bytes and its y starts at byte 12, not at byte 8.
    std::string bytes = PlyHeader("binary_little_endian",
                                  "element vertex 4\nproperty double x\nproperty float nx\nproperty double y\n"
                                  "property double z\nproperty uchar red\nelement face 1\n"
                                  "property list uchar int vertex_indices\nproperty float quality\n");
    // Each value is exact in float as well as in double, so narrowing the coordinates loses
    // nothing.
    const double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5}, {0, 1, -0.25}};
    for (const auto& p : xyz) {
        Append(bytes, p[0]);
        // The filler for nx is a value that no coordinate has, so a reader that took it for y
        // would store a visibly wrong point.
        Append(bytes, 9.0f);
        Append(bytes, p[1]);
        Append(bytes, p[2]);
        Append(bytes, std::uint8_t{200});
    }
    // The face is 1 count byte, four indices of 4 bytes and the 4 bytes of quality, 21 in all. Its
    // four corners are expected back as the triangles of kSquareFan.
    Append(bytes, std::uint8_t{4});
    for (int i : {0, 1, 2, 3}) Append(bytes, std::int32_t{i});
    Append(bytes, 0.5f);
    return bytes;
}

// Integer coordinates of several types, big-endian, a skipped element with a list before the faces.
std::string BinaryPlyBig() {
    // The header mixes the two spellings of PLY types, short beside int16 and uchar beside uint8,
    // and names the face list vertex_index where the other builders say vertex_indices. Both
    // variants have to be understood for the case to load.
    std::string bytes = PlyHeader("binary_big_endian",
                                  "element vertex 3\nproperty short x\nproperty uchar y\nproperty int8 z\n"
                                  "element edge 2\nproperty list ushort uint stuff\nproperty int16 weight\n"
                                  "element face 1\nproperty list uint8 uint16 vertex_index\n");
    // The values expose a wrong sign or byte order: 255 read as signed would be -1, -5 read as
    // unsigned would be 251, and the bytes of -300 swapped would give -11010.
    const int xyz[3][3] = {{-300, 0, -5}, {7, 255, 0}, {0, 3, 127}};
    for (const auto& p : xyz) {
        Append(bytes, static_cast<std::int16_t>(p[0]), true);
        Append(bytes, static_cast<std::uint8_t>(p[1]), true);
        Append(bytes, static_cast<std::int8_t>(p[2]), true);
    }
    // An edge has no use in the model but its bytes must still be walked: 2 for the count, 4 + 4
    // for the items, 2 for weight. Skipping the 24 bytes of both edges wrongly would make the face
    // start in the middle of them.
    for (int e = 0; e < 2; ++e) {
        Append(bytes, std::uint16_t{2}, true);
        Append(bytes, std::uint32_t{11}, true);
        Append(bytes, std::uint32_t{12}, true);
        Append(bytes, std::int16_t{-1}, true);
    }
    Append(bytes, std::uint8_t{3}, true);
    for (int i : {2, 1, 0}) Append(bytes, static_cast<std::uint16_t>(i), true);
    return bytes;
}

// A vertex element with a list among its properties.
std::string BinaryPlyVertexList() {
    // The list comes before x, so vertices differ in length: the first takes 1 + 8 + 12 = 21
    // bytes, the second 1 + 0 + 12 = 13. No fixed stride finds the second point; the count byte of
    // each list has to be read.
    std::string bytes = PlyHeader("binary_little_endian",
                                  "element vertex 2\nproperty list uchar float weights\nproperty float x\n"
                                  "property float y\nproperty float z\n");
    Append(bytes, std::uint8_t{2});
    Append(bytes, 1.0f);
    Append(bytes, 2.0f);
    for (float v : {1.5f, 2.5f, 3.5f}) Append(bytes, v);
    // An empty list still has its count byte, and x follows at once.
    Append(bytes, std::uint8_t{0});
    for (float v : {-1.0f, 0.0f, 8.0f}) Append(bytes, v);
    return bytes;
}

std::string AsciiPly(const std::string& body, const std::string& vertexType = "float") {
    return "ply\nformat ascii 1.0\nelement vertex 3\nproperty " + vertexType + " x\nproperty " + vertexType +
           " y\nproperty " + vertexType + " z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n" +
           body;
}

// Each case gives a name, the file name to import, a function that makes the bytes, and the points
// and triangles expected. The name also becomes the test's name through the last argument, so it
// must be unique here and hold only letters, digits or underscores. "b.PLY" has the extension in
// capitals on purpose of the case.
INSTANTIATE_TEST_SUITE_P(
    Ply, GoodFileTest,
    ::testing::Values(
        GoodCase{"PlyAscii", "a.ply",
                 [] {
                     // Carriage returns, a tab, leading spaces and a blank line between points
                     // must change nothing. The line "2 0 1" is the edge to skip; in "4 0 1 2 3 7"
                     // the 4 counts the indices and the last 7 is flags, not a fifth corner.
                     return std::string(
                         "ply\r\nformat ascii 1.0\r\ncomment x\r\nobj_info y\r\n"
                         "element vertex 4\r\nproperty float x\r\nproperty float y\r\n"
                         "property float z\r\nproperty uchar red\r\nproperty float nx\r\n"
                         "element edge 1\r\nproperty list uchar int pair\r\n"
                         "element face 1\r\nproperty list uchar int vertex_indices\r\n"
                         "property uchar flags\r\nend_header\r\n"
                         "0 0 0 255 1e3\r\n1 0 0 1 -1\r\n  1.0\t1 0.5 2 0\r\n\r\n0 1 -0.25 3 4\r\n"
                         "2 0 1\r\n4 0 1 2 3 7\r\n");
                 },
                 kSquare, kSquareFan},
        GoodCase{"PlyBinaryLittleDoubles", "b.PLY", BinaryPlyLittle, kSquare, kSquareFan},
        GoodCase{"PlyBinaryBigIntegers", "c.ply", BinaryPlyBig, {{-300, 0, -5}, {7, 255, 0}, {0, 3, 127}}, {{2, 1, 0}}},
        GoodCase{"PlyVertexWithList", "d.ply", BinaryPlyVertexList, {{1.5f, 2.5f, 3.5f}, {-1, 0, 8}}, {}},
        GoodCase{"PlyPointsOnly",
                 "e.ply",
                 [] {
                     // No newline follows the last 6, so the final number has to end with the
                     // file. Without a face element the triangles are expected empty.
                     return std::string(
                         "ply\nformat ascii 1.0\nelement vertex 2\nproperty double x\n"
                         "property double y\nproperty double z\nend_header\n1.25 2 3\n4 5 6");
                 },
                 {{1.25f, 2, 3}, {4, 5, 6}},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case pairs a file with the text its refusal must give. Text bodies are blamed by line,
// binary ones by the item's number from 0, while the missing ASCII face is counted from 1. In
// PlyAsciiDoubleBeyondFloat, 1e300 is finite as a double but beyond the float range of about
// 3.4e38, so it is refused like nan.
INSTANTIATE_TEST_SUITE_P(
    Ply, BadFileTest,
    ::testing::Values(
        BadCase{"PlyAsciiCount", "a.ply",
                [] {
                    // 2000000000 still fits a signed 32-bit integer, so it is the comparison with
                    // the file's size that refuses it, not an overflow while reading the count.
                    return std::string(
                        "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\n"
                        "property float y\nproperty float z\nend_header\n0 0 0\n");
                },
                "riga 3: il numero dei punti (2000000000) è maggiore di quanto il file possa contenere"},
        BadCase{"PlyBinaryFaceCount", "a.ply",
                [] {
                    std::string bytes = PlyHeader("binary_little_endian",
                                                  "element vertex 1\nproperty float x\nproperty float y\n"
                                                  "property float z\nelement face 9\n"
                                                  "property list uchar int vertex_indices\n");
                    for (int k = 0; k < 3; ++k) Append(bytes, 0.0f);
                    // Four bytes remain after the 12 of the vertex. Nine faces need at least nine
                    // bytes, one count each even when their lists are empty, so the count is
                    // refused before any face is read.
                    bytes += "abcd";
                    return bytes;
                },
                "riga 8: il numero delle facce (9) è maggiore di quanto il file possa contenere"},
        BadCase{"PlyAsciiShortLine", "a.ply", [] { return AsciiPly("0 0 0\n1 0\n0 1 0\n3 0 1 2\n"); },
                "riga 11: atteso la coordinata z di un punto, trovata la fine della riga"},
        BadCase{"PlyAsciiMissingFace", "a.ply", [] { return AsciiPly("0 0 0\n1 0 0\n0 1 0\n"); },
                "riga 13: attesa la faccia 1 di 1, trovata la fine del file"},
        BadCase{"PlyAsciiShortList", "a.ply", [] { return AsciiPly("0 0 0\n1 0 0\n0 1 0\n3 0 1\n"); },
                "riga 13: atteso un indice di punto, trovata la fine della riga"},
        BadCase{"PlyAsciiLongLine", "a.ply", [] { return AsciiPly("0 0 0 7\n1 0 0\n0 1 0\n3 0 1 2\n"); },
                "riga 10: attesa la fine della riga, trovato \"7\""},
        BadCase{"PlyBinaryCutFace", "a.ply",
                [] {
                    // One face is a plausible count for the bytes that are left, so this file
                    // passes the count check and fails later, inside the face.
                    std::string bytes = PlyHeader("binary_big_endian",
                                                  "element vertex 1\nproperty float x\nproperty float y\n"
                                                  "property float z\nelement face 1\n"
                                                  "property list uchar int vertex_indices\n");
                    for (int k = 0; k < 3; ++k) Append(bytes, 0.0f, true);
                    // The list promises three indices, 12 bytes, but 4 follow.
                    Append(bytes, std::uint8_t{3});
                    Append(bytes, std::int32_t{0}, true);
                    return bytes;
                },
                "non è valido: il file finisce dentro la faccia 0"},
        BadCase{"PlyAsciiIndex", "a.ply", [] { return AsciiPly("0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n"); },
                "riga 13: atteso un indice di punto compreso tra 0 e 2, trovato 3"},
        BadCase{"PlyBinaryIndex", "a.ply",
                [] {
                    // With a single vertex, 0 is the one valid index.
                    std::string bytes = PlyHeader("binary_little_endian",
                                                  "element vertex 1\nproperty float x\nproperty float y\n"
                                                  "property float z\nelement face 1\n"
                                                  "property list uchar int vertex_indices\n");
                    for (int k = 0; k < 3; ++k) Append(bytes, 0.0f);
                    Append(bytes, std::uint8_t{3});
                    // The bad index is in the middle, between two good ones. The message shows -1,
                    // so the list's int type is read as signed.
                    for (int i : {0, -1, 0}) Append(bytes, std::int32_t{i});
                    return bytes;
                },
                "non è valido: la faccia 0 usa il punto -1, ma gli indici vanno da 0 a 0"},
        BadCase{"PlyUnknownType", "a.ply", [] { return AsciiPly("0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "int64"); },
                "riga 4: tipo di proprietà sconosciuto \"int64\""},
        BadCase{"PlyUnknownFormat", "a.ply",
                [] { return std::string("ply\nformat binary_middle_endian 1.0\nend_header\n"); },
                "riga 2: formato PLY sconosciuto \"binary_middle_endian\""},
        BadCase{"PlyNoVertexZ", "a.ply",
                [] {
                    // The vertex count is 0, yet the missing z is an error: the header is judged
                    // by its properties, not by whether a point needs them. The line blamed is
                    // that of the element.
                    return std::string(
                        "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nproperty float y\nend_header\n");
                },
                "riga 3: l'elemento vertex non ha la proprietà z"},
        BadCase{"PlyNoHeaderEnd", "a.ply", [] { return std::string("ply\nformat ascii 1.0\n"); },
                "attesa la riga \"end_header\", trovata la fine del file"},
        BadCase{"NotPly", "a.ply", [] { return std::string("solid x\n"); }, "riga 1: attesa la riga \"ply\""},
        BadCase{"PlyAsciiNan", "a.ply", [] { return AsciiPly("0 0 0\n1 nan 0\n0 1 0\n3 0 1 2\n"); },
                "riga 11: atteso la coordinata y di un punto (un numero finito), trovato \"nan\""},
        BadCase{"PlyAsciiDoubleBeyondFloat", "a.ply",
                [] { return AsciiPly("0 0 0\n1 0 0\n0 1 1e300\n3 0 1 2\n", "double"); },
                "riga 12: atteso la coordinata z di un punto (un numero finito), trovato \"1e300\""},
        BadCase{"PlyBinaryInfinity", "a.ply",
                [] {
                    std::string bytes = PlyHeader("binary_little_endian",
                                                  "element vertex 2\nproperty float x\nproperty float y\n"
                                                  "property float z\n");
                    // The infinity is the fourth float, so it is x of point 1, after the three of
                    // point 0.
                    for (float v : {0.0f, 0.0f, 0.0f, std::numeric_limits<float>::infinity(), 0.0f, 0.0f})
                        Append(bytes, v);
                    return bytes;
                },
                "non è valido: la coordinata x del punto 1 non è un numero finito"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same random points and strip of triangles are written twice, as text and as big-endian
// binary, and both imports must give equal stores. The binary file is then damaged in its last
// face to check that a fault deep in a long body is still found and numbered correctly.
TEST_F(Ply, LongPlyReadsTheSameInAsciiAndBinary) {
    const int n = 400000;
    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coordinate(-1000, 1000);
    std::string ascii = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(n) +
                        "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                        std::to_string(n - 2) + "\nproperty list uchar int vertex_indices\nend_header\n";
    std::string binary = "ply\nformat binary_big_endian 1.0\nelement vertex " + std::to_string(n) +
                         "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                         std::to_string(n - 2) + "\nproperty list uchar int vertex_indices\nend_header\n";
    Points expected;
    for (int i = 0; i < n; ++i) {
        // Braces guarantee that the three calls run from left to right, so x, y and z take the
        // random numbers in a fixed order.
        std::array<float, 3> p{coordinate(rng), coordinate(rng), coordinate(rng)};
        expected.push_back(p);
        char line[64];
        // Nine significant digits are enough to give back the same float, which lets the ASCII
        // points be compared for equality. A number takes at most 15 characters, so a line needs
        // no more than 49 bytes with its terminator.
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p[0], p[1], p[2]);
        ascii += line;
        for (float v : p) Append(binary, v, true);
    }
    // Triangle i joins points i, i + 1 and i + 2, so n points give the n - 2 faces declared in
    // both headers.
    for (int i = 0; i + 2 < n; ++i) {
        ascii += "3 " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
        Append(binary, std::uint8_t{3});
        for (int k = 0; k < 3; ++k) Append(binary, std::int32_t{i + k}, true);
    }
    ASSERT_TRUE(Import("long.ply", ascii)) << ui.messages.back();
    EXPECT_EQ(PointsOf(store), expected);
    // Keep a copy, because the next import replaces the contents of the store.
    const Triangles triangles = TrianglesOf(store);
    ASSERT_TRUE(Import("long-binary.ply", binary)) << ui.messages.back();
    EXPECT_EQ(PointsOf(store), expected);
    EXPECT_EQ(TrianglesOf(store), triangles);
    ASSERT_EQ(triangles.size(), static_cast<std::size_t>(n - 2));
    EXPECT_EQ(triangles.back(), (std::array<int, 3>{n - 3, n - 2, n - 1}));
    // A bad index near the end of the binary faces.
    Append(binary, std::uint8_t{0});  // keeps the size honest: the count is checked first
    // The last index ends just before the byte appended above, hence the - 1 - 4. In big-endian
    // order the four bytes 7f 00 00 00 are 2130706432, far above the highest index, 399999.
    std::memcpy(binary.data() + binary.size() - 1 - 4, "\x7f\x00\x00\x00", 4);
    EXPECT_FALSE(Import("long-binary.ply", binary));
    // Faces are numbered from 0, so the last of the n - 2 is n - 3, here 399997.
    EXPECT_NE(ui.messages.back().find("la faccia " + std::to_string(n - 3) + " usa il punto 2130706432"),
              std::string::npos)
        << ui.messages.back();
}

// The bars receive zero-based positions, one per item: 0, 1, 2 for the three points and 0 for the
// single face.
TEST_F(Ply, ImportShowsTheModelWaitingDialog) {
    ASSERT_TRUE(Import("a.ply", AsciiPly("0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n")));
    ASSERT_FALSE(ui.waitEvents.empty());
    EXPECT_EQ(ui.waitEvents.front().kind, WaitDialogKind::ModelLoad);
    EXPECT_EQ(ui.Positions(wait::kModelPointsBar), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(ui.Positions(wait::kModelTrianglesBar), (std::vector<std::int64_t>{0}));
}

TEST_F(PlyExport, AsciiHoldsTheActivePointsAndAllTriangles) {
    // The answer must be queued before the command, which asks for the file name while it runs.
    ui.AnswerSave("a.ply");
    ASSERT_TRUE(doc.OnExportPly(false));
    // The whole text is compared, so spacing, header order and number format are all fixed by this
    // test. Both faces use indices from 0 to 3, the positions of the four points written above
    // them.
    EXPECT_EQ(ReadWholeFile("a.ply"),
              "ply\nformat ascii 1.0\ncomment Pavio\nelement vertex 4\nproperty float x\nproperty float y\n"
              "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n"
              "0 0 0\n1.5 0 0\n0 1 0\n0.100000001 -2 3e-07\n3 0 1 2\n3 0 1 3\n");
    EXPECT_EQ(ui.messages.back(), "File " + dir.File("a.ply") + ".\nSalvato correttamente");
    // The waiting dialog of every export, as for VRML.
    EXPECT_EQ(ui.Texts(wait::kTextLine), (std::vector<std::string>{"Saving Model ..."}));
    EXPECT_EQ(ui.Positions(wait::kModelTrianglesBar), (std::vector<std::int64_t>{0, 1}));
    // A count of zero shows that each waiting dialog opened was closed again.
    EXPECT_EQ(ui.openWaitDialogs, 0);
}

}  // namespace
}  // namespace pavio::testing
