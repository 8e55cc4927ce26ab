// The exchange formats through the document's commands: each format's
// variants read to known points and triangles, every kind of bad input
// refused with its message and the model kept, the exports' exact bytes and
// their round trip, the waiting dialogs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>

#include "formats/FormatTable.h"
#include "formats/LasFile.h"
#include "formats/StlFile.h"
#include "model/CPavio11Doc.h"
#include "tests/support/BinaryBuilder.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

using testing::Append;
using testing::FakeUserInterface;
using testing::LasLayout;
using testing::MakeLas;
using testing::ReadWholeFile;
using testing::ScopedTempDir;
using testing::WriteWholeFile;

using Points = std::vector<std::array<float, 3>>;
using Triangles = std::vector<std::array<int, 3>>;

Points PointsOf(const ModelStore& store) {
    Points out;
    for (const ModelPoint& p : store.points) out.push_back({p.x, p.y, p.z});
    return out;
}
Triangles TrianglesOf(const ModelStore& store) {
    Triangles out;
    for (const ModelTriangle& t : store.triangles) out.push_back({t.vertexA, t.vertexB, t.vertexC});
    return out;
}

class ExchangeTest : public ::testing::Test {
protected:
    ScopedTempDir dir;
    ModelStore store;
    FakeUserInterface ui;
    CPavio11Doc doc{store, ui};

    bool Import(const std::string& name, const std::string& bytes) {
        WriteWholeFile(name, bytes);
        ui.AnswerOpen(name);
        return doc.OnImportExchange();
    }
    // A loaded model with a filtered copy, flags and a name, to prove that failures keep all of it.
    void LoadSomething() {
        ASSERT_TRUE(Import("before.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nf 1 2 3\nf 2 3 4\n"));
        store.filteredPoints.resize(2);
        store.useFiltered = true;
        store.modelChanged = store.resetViewPending = false;
        ui.messages.clear();
    }
    void ExpectUnchanged() {
        EXPECT_EQ(store.pointCount(), 4);
        EXPECT_EQ(store.triangleCount(), 2);
        EXPECT_EQ(store.fileName, "before.obj");
        EXPECT_EQ(store.bboxMax, (Vec3f{1, 1, 1}));
        EXPECT_TRUE(store.useFiltered);
        EXPECT_FALSE(store.modelChanged || store.resetViewPending);
        EXPECT_EQ(ui.waitCursorDepth, 0);
        EXPECT_EQ(ui.openWaitDialogs, 0);
    }
};

// ---- binary fixtures ----

std::string PlyHeader(const std::string& format, const std::string& elements) {
    return "ply\nformat " + format + " 1.0\ncomment made by the tests\n" + elements + "end_header\n";
}

// Two triangles over four points, the second face a quad.
std::string BinaryPlyLittle() {
    std::string bytes = PlyHeader("binary_little_endian",
                                  "element vertex 4\nproperty double x\nproperty float nx\nproperty double y\n"
                                  "property double z\nproperty uchar red\nelement face 1\n"
                                  "property list uchar int vertex_indices\nproperty float quality\n");
    const double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5}, {0, 1, -0.25}};
    for (const auto& p : xyz) {
        Append(bytes, p[0]);
        Append(bytes, 9.0f);
        Append(bytes, p[1]);
        Append(bytes, p[2]);
        Append(bytes, std::uint8_t{200});
    }
    Append(bytes, std::uint8_t{4});
    for (int i : {0, 1, 2, 3}) Append(bytes, std::int32_t{i});
    Append(bytes, 0.5f);
    return bytes;
}

// Integer coordinates of several types, big-endian, a skipped element with a list before the faces.
std::string BinaryPlyBig() {
    std::string bytes = PlyHeader("binary_big_endian",
                                  "element vertex 3\nproperty short x\nproperty uchar y\nproperty int8 z\n"
                                  "element edge 2\nproperty list ushort uint stuff\nproperty int16 weight\n"
                                  "element face 1\nproperty list uint8 uint16 vertex_index\n");
    const int xyz[3][3] = {{-300, 0, -5}, {7, 255, 0}, {0, 3, 127}};
    for (const auto& p : xyz) {
        Append(bytes, static_cast<std::int16_t>(p[0]), true);
        Append(bytes, static_cast<std::uint8_t>(p[1]), true);
        Append(bytes, static_cast<std::int8_t>(p[2]), true);
    }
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
    std::string bytes = PlyHeader("binary_little_endian",
                                  "element vertex 2\nproperty list uchar float weights\nproperty float x\n"
                                  "property float y\nproperty float z\n");
    Append(bytes, std::uint8_t{2});
    Append(bytes, 1.0f);
    Append(bytes, 2.0f);
    for (float v : {1.5f, 2.5f, 3.5f}) Append(bytes, v);
    Append(bytes, std::uint8_t{0});
    for (float v : {-1.0f, 0.0f, 8.0f}) Append(bytes, v);
    return bytes;
}

std::string BinaryStl(const std::vector<std::array<float, 9>>& triangles, const std::string& title) {
    std::string bytes = title;
    bytes.resize(80, ' ');
    Append(bytes, static_cast<std::uint32_t>(triangles.size()));
    for (const auto& t : triangles) {
        for (int k = 0; k < 3; ++k) Append(bytes, 0.0f);
        for (float v : t) Append(bytes, v);
        Append(bytes, std::uint16_t{0});
    }
    return bytes;
}

// ---- formats read to known answers ----

struct GoodCase {
    const char* name;
    const char* file;
    std::string (*content)();
    Points points;
    Triangles triangles;
};

class GoodFileTest : public ExchangeTest, public ::testing::WithParamInterface<GoodCase> {};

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

const Points kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, -0.25f}};
const Triangles kSquareFan = {{0, 1, 2}, {0, 2, 3}};

INSTANTIATE_TEST_SUITE_P(
    Formats, GoodFileTest,
    ::testing::Values(
        GoodCase{"PlyAscii", "a.ply",
                 [] {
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
                     return std::string(
                         "ply\nformat ascii 1.0\nelement vertex 2\nproperty double x\n"
                         "property double y\nproperty double z\nend_header\n1.25 2 3\n4 5 6");
                 },
                 {{1.25f, 2, 3}, {4, 5, 6}},
                 {}},
        GoodCase{"Obj", "f.obj",
                 [] {
                     return std::string(
                         "# comment\r\nmtllib a.mtl\r\no square\r\nv 0 0 0\r\nv 1 0 0 1.0\r\n"
                         "vt 0 0\nvn 0 0 1\ng part\nusemtl red\ns off\n"
                         "v\t1 1 0.5 0.2 0.3 0.4\nf 1/1/1 2/1/1 -1//1\nv 0 1 -0.25\n"
                         "f -4 3/1 4\nl 1 2\n");
                 },
                 kSquare, kSquareFan},
        GoodCase{"ObjPointsOnly", "g.OBJ", [] { return std::string("v 1 2 3\nv 4 5 6"); }, {{1, 2, 3}, {4, 5, 6}}, {}},
        GoodCase{"StlAscii", "h.stl",
                 [] {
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
                     return BinaryStl({{0, 0, 0, 1, 0, 0, 1, 1, 0.5f}, {0, 0, -0.0f, 1, 1, 0.5f, 0, 1, -0.25f}},
                                      "solid but binary by its size");
                 },
                 kSquare, kSquareFan},
        GoodCase{"Xyz",
                 "j.xyz",
                 [] { return std::string("# x y z intensity\n0 0 0 17\n1 0 0\n\n  1\t1  0.5 0 0 0\r\n0 1 -0.25"); },
                 kSquare,
                 {}},
        GoodCase{"LasFormat1",
                 "k.las",
                 [] {
                     LasLayout las;
                     las.format = 1;
                     las.points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 50}, {0, 100, -25}};
                     las.vlrPayloads = {10, 0};
                     return MakeLas(las);
                 },
                 kSquare,
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, LasOfEveryVersionAndPointFormatAppliesScaleAndOffset) {
    for (int minor = 0; minor <= 4; ++minor) {
        for (int format = 0; format <= 10; ++format) {
            if ((format >= 6 && minor < 4) || (format >= 4 && minor < 3) || (format >= 2 && minor < 2)) continue;
            LasLayout las;
            las.minor = minor;
            las.format = format;
            las.points = {{1000, -2000, 3}, {-7, 0, 123456}};
            las.scale = {0.001, 0.01, 0.5};
            las.offset = {500000.0, 4000000.0, -10.0};
            ASSERT_TRUE(Import("t.las", MakeLas(las))) << minor << " " << format << " " << ui.messages.back();
            const Points expected = {
                {static_cast<float>(1000 * 0.001 + 500000.0), static_cast<float>(-2000 * 0.01 + 4000000.0),
                 static_cast<float>(3 * 0.5 - 10.0)},
                {static_cast<float>(-7 * 0.001 + 500000.0), 4000000.0f, static_cast<float>(123456 * 0.5 - 10.0)}};
            EXPECT_EQ(PointsOf(store), expected) << minor << " " << format;
            EXPECT_TRUE(store.pointsOnly);
        }
    }
}

// ---- bad input ----

struct BadCase {
    const char* name;
    const char* file;
    std::string (*content)();
    const char* expected;  // part of the message, after the file's name
};

class BadFileTest : public ExchangeTest, public ::testing::WithParamInterface<BadCase> {};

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

std::string AsciiPly(const std::string& body, const std::string& vertexType = "float") {
    return "ply\nformat ascii 1.0\nelement vertex 3\nproperty " + vertexType + " x\nproperty " + vertexType +
           " y\nproperty " + vertexType + " z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n" +
           body;
}

LasLayout ThreeLasPoints() {
    LasLayout las;
    las.minor = 4;
    las.format = 6;
    las.points = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    return las;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadFileTest,
    ::testing::Values(
        // Counts beyond what the file can hold.
        BadCase{"PlyAsciiCount", "a.ply",
                [] {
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
                    bytes += "abcd";
                    return bytes;
                },
                "riga 8: il numero delle facce (9) è maggiore di quanto il file possa contenere"},
        BadCase{"StlBinaryCount", "a.stl",
                [] {
                    std::string bytes = BinaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0}}, "x");
                    testing::Put<std::uint32_t>(bytes, 80, 1000);
                    return bytes;
                },
                "non è valido: il numero dei triangoli (1000) è maggiore di quanto il file possa contenere"},
        BadCase{"LasCount", "a.las",
                [] {
                    LasLayout las = ThreeLasPoints();
                    las.count = 4;
                    return MakeLas(las);
                },
                "il numero dei punti (4) è maggiore di quanto il file possa contenere"},
        // Truncated records.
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
                    std::string bytes = PlyHeader("binary_big_endian",
                                                  "element vertex 1\nproperty float x\nproperty float y\n"
                                                  "property float z\nelement face 1\n"
                                                  "property list uchar int vertex_indices\n");
                    for (int k = 0; k < 3; ++k) Append(bytes, 0.0f, true);
                    Append(bytes, std::uint8_t{3});
                    Append(bytes, std::int32_t{0}, true);
                    return bytes;
                },
                "non è valido: il file finisce dentro la faccia 0"},
        BadCase{"ObjShortVertex", "a.obj", [] { return std::string("v 0 0 0\nv 1 2\n"); },
                "riga 2: atteso la coordinata z di un punto, trovata la fine della riga"},
        BadCase{"ObjFaceOfTwo", "a.obj", [] { return std::string("v 0 0 0\nv 1 0 0\nf 1 2\n"); },
                "riga 3: attesa una faccia di almeno tre vertici, trovati 2"},
        BadCase{"XyzShortLine", "a.xyz", [] { return std::string("1 2 3\n\n4 5\n"); },
                "riga 3: atteso la coordinata z di un punto, trovata la fine della riga"},
        BadCase{"XyzDecimalComma", "a.xyz", [] { return std::string("1.5 2 3\n1,5 2,5 3,5\n"); },
                "riga 2: atteso la coordinata x di un punto (un numero finito), trovato \"1,5\""},
        BadCase{"XyzHeaderLine", "a.xyz", [] { return std::string("X Y Z\n1 2 3\n"); },
                "riga 1: atteso la coordinata x di un punto (un numero finito), trovato \"X\""},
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
        BadCase{"LasTooShort", "a.las", [] { return std::string("LASF") + std::string(100, '\0'); },
                "è troppo corto per l'intestazione LAS (104 byte)"},
        // Face indices out of range.
        BadCase{"PlyAsciiIndex", "a.ply", [] { return AsciiPly("0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n"); },
                "riga 13: atteso un indice di punto compreso tra 0 e 2, trovato 3"},
        BadCase{"PlyBinaryIndex", "a.ply",
                [] {
                    std::string bytes = PlyHeader("binary_little_endian",
                                                  "element vertex 1\nproperty float x\nproperty float y\n"
                                                  "property float z\nelement face 1\n"
                                                  "property list uchar int vertex_indices\n");
                    for (int k = 0; k < 3; ++k) Append(bytes, 0.0f);
                    Append(bytes, std::uint8_t{3});
                    for (int i : {0, -1, 0}) Append(bytes, std::int32_t{i});
                    return bytes;
                },
                "non è valido: la faccia 0 usa il punto -1, ma gli indici vanno da 0 a 0"},
        BadCase{"ObjIndex", "a.obj", [] { return std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n"); },
                "riga 4: atteso un indice di vertice compreso tra 1 e 3 (o tra -3 e -1), trovato 4"},
        BadCase{"ObjRelativeIndex", "a.obj", [] { return std::string("v 0 0 0\nv 1 0 0\nf -1 -2 -3\nv 0 1 0\n"); },
                "riga 3: atteso un indice di vertice compreso tra 1 e 2 (o tra -2 e -1), trovato -3"},
        BadCase{"ObjIndexZero", "a.obj", [] { return std::string("v 0 0 0\nf 0 1 1\n"); },
                "riga 2: atteso un indice di vertice (un numero intero diverso da 0), trovato \"0\""},
        // PLY headers.
        BadCase{"PlyUnknownType", "a.ply", [] { return AsciiPly("0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "int64"); },
                "riga 4: tipo di proprietà sconosciuto \"int64\""},
        BadCase{"PlyUnknownFormat", "a.ply",
                [] { return std::string("ply\nformat binary_middle_endian 1.0\nend_header\n"); },
                "riga 2: formato PLY sconosciuto \"binary_middle_endian\""},
        BadCase{"PlyNoVertexZ", "a.ply",
                [] {
                    return std::string(
                        "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nproperty float y\nend_header\n");
                },
                "riga 3: l'elemento vertex non ha la proprietà z"},
        BadCase{"PlyNoHeaderEnd", "a.ply", [] { return std::string("ply\nformat ascii 1.0\n"); },
                "attesa la riga \"end_header\", trovata la fine del file"},
        BadCase{"NotPly", "a.ply", [] { return std::string("solid x\n"); }, "riga 1: attesa la riga \"ply\""},
        // LAS headers that disagree with their format or offset.
        BadCase{"LasRecordTooShort", "a.las",
                [] {
                    LasLayout las = ThreeLasPoints();
                    las.recordBytes = 29;
                    return MakeLas(las);
                },
                "la lunghezza dei punti (29 byte) è minore di quella del formato 6 (30 byte)"},
        BadCase{"LasOffsetInsideHeader", "a.las",
                [] {
                    LasLayout las = ThreeLasPoints();
                    las.pointOffset = 300;
                    return MakeLas(las);
                },
                "l'inizio dei punti (byte 300) cade dentro l'intestazione o i suoi 0 record VLR"},
        BadCase{"LasOffsetInsideVlr", "a.las",
                [] {
                    LasLayout las = ThreeLasPoints();
                    las.vlrPayloads = {100};
                    las.pointOffset = 375 + 54 + 50;
                    return MakeLas(las);
                },
                "l'inizio dei punti (byte 479) cade dentro l'intestazione o i suoi 1 record VLR"},
        BadCase{"LasHeaderSize", "a.las",
                [] {
                    LasLayout las = ThreeLasPoints();
                    las.headerBytes = 235;
                    return MakeLas(las);
                },
                "la dimensione dell'intestazione (235 byte) non è quella della versione 1.4 (375 byte)"},
        BadCase{"LasFormatOfALaterVersion", "a.las",
                [] {
                    LasLayout las = ThreeLasPoints();
                    las.minor = 2;
                    las.headerBytes = 375;
                    return MakeLas(las);
                },
                "il formato dei punti 6 richiede la versione 1.4, il file è della 1.2"},
        BadCase{"LasCompressed", "a.las",
                [] {
                    LasLayout las = ThreeLasPoints();
                    std::string bytes = MakeLas(las);
                    bytes[104] = static_cast<char>(0x80 | 6);
                    return bytes;
                },
                "i punti sono compressi (LAZ)"},
        BadCase{"LasUnknownFormat", "a.las",
                [] {
                    std::string bytes = MakeLas(ThreeLasPoints());
                    bytes[104] = 11;
                    return bytes;
                },
                "il formato dei punti 11 è sconosciuto"},
        BadCase{"LasSignature", "a.las", [] { return std::string("LASX") + std::string(400, '\0'); },
                "manca la firma \"LASF\""},
        // NaN and infinite coordinates.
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
                    for (float v : {0.0f, 0.0f, 0.0f, std::numeric_limits<float>::infinity(), 0.0f, 0.0f})
                        Append(bytes, v);
                    return bytes;
                },
                "non è valido: la coordinata x del punto 1 non è un numero finito"},
        BadCase{"ObjInfinity", "a.obj", [] { return std::string("v 0 0 0\nv inf 0 0\n"); },
                "riga 2: atteso la coordinata x di un punto (un numero finito), trovato \"inf\""},
        BadCase{"XyzOverflow", "a.xyz", [] { return std::string("1 2 3\n4 1e40 6\n"); },
                "riga 2: atteso la coordinata y di un punto (un numero finito), trovato \"1e40\""},
        BadCase{"StlAsciiNan", "a.stl",
                [] {
                    return std::string(
                        "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 NaN\n"
                        "vertex 0 1 0\nendloop\nendfacet\nendsolid s\n");
                },
                "riga 5: atteso la coordinata z di un punto (un numero finito), trovato \"NaN\""},
        BadCase{"StlBinaryNan", "a.stl",
                [] {
                    return BinaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0},
                                      {0, 0, 0, 1, 0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0}},
                                     "x");
                },
                "non è valido: la coordinata y del vertice 3 del triangolo 1 non è un numero finito"},
        BadCase{"LasBeyondFloat", "a.las",
                [] {
                    LasLayout las = ThreeLasPoints();
                    las.offset = {0, 0, 1e39};
                    return MakeLas(las);
                },
                "non è valido: la coordinata z del punto 0 non è un numero finito a 32 bit"},
        BadCase{"LasNanScale", "a.las",
                [] {
                    LasLayout las = ThreeLasPoints();
                    las.scale = {0.01, std::numeric_limits<double>::quiet_NaN(), 0.01};
                    return MakeLas(las);
                },
                "la scala y dell'intestazione non è un numero finito diverso da zero"},
        BadCase{"UnknownExtension", "a.dxf", [] { return std::string("0\nSECTION\n"); },
                "non è di un formato riconosciuto: si importano i file .ply, .obj, .stl, .xyz e .las"}),
    [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(ui.fileDialogs.back().filters.front(), "Formati di scambio (*.ply *.obj *.stl *.xyz *.las)");
}

// Every file command's dialog: its default extension, its initial name and the types it lists.
TEST_F(ExchangeTest, EveryFileCommandAsksWithItsOwnDialog) {
    LoadSomething();
    struct Case {
        const char* name;
        bool (*run)(CPavio11Doc&);
        const char* extension;
        const char* initialName;
        std::vector<std::string> filters;
    };
    const Case cases[] = {
        {"import points", [](CPavio11Doc& d) { return d.OnImportPoints(); }, "pnt", "*.pnt", {}},
        {"import model", [](CPavio11Doc& d) { return d.OnImportModel(); }, "mdl", "*.mdl", {}},
        {"import VRML", [](CPavio11Doc& d) { return d.OnImportVrml(); }, "wrl", "*.wrl", {}},
        {"import exchange",
         [](CPavio11Doc& d) { return d.OnImportExchange(); },
         "ply",
         "",
         {"Formati di scambio (*.ply *.obj *.stl *.xyz *.las)", "PLY (*.ply)", "Wavefront OBJ (*.obj)", "STL (*.stl)",
          "Punti XYZ (*.xyz)", "LAS (*.las)", "Tutti i file (*)"}},
        {"export points", [](CPavio11Doc& d) { return d.OnExportPoints(); }, "pnt", "*.pnt", {}},
        {"export model", [](CPavio11Doc& d) { return d.OnExportModel(); }, "mdl", "*.mdl", {}},
        {"export VRML", [](CPavio11Doc& d) { return d.OnExportVrml(); }, "wrl", "*.wrl", {}},
        {"export PLY", [](CPavio11Doc& d) { return d.OnExportPly(false); }, "ply", "*.ply", {}},
        {"export binary PLY", [](CPavio11Doc& d) { return d.OnExportPly(true); }, "ply", "*.ply", {}},
        {"export OBJ", [](CPavio11Doc& d) { return d.OnExportObj(); }, "obj", "*.obj", {}},
        {"export STL", [](CPavio11Doc& d) { return d.OnExportStl(); }, "stl", "*.stl", {}},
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

// ---- long files, read in rounds on several threads ----

TEST_F(ExchangeTest, LongTextFilesReadAsLineAfterLineWithTheirFirstFaultNamed) {
    // Some three rounds of text, each cut into several pieces.
    const int n = 700000;
    std::string obj, xyz;
    Points expected;
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i % 1000) * 0.5f, y = static_cast<float>(i / 1000), z = 0.25f * (i % 7);
        expected.push_back({x, y, z});
        const std::string line = std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
        obj += "v " + line;
        xyz += line;
        if (i >= 2) obj += "f -1 -2 " + std::to_string(i - 1) + "\n";
    }
    ASSERT_GT(obj.size(), 20u << 20);
    ASSERT_TRUE(Import("long.obj", obj)) << ui.messages.back();
    EXPECT_EQ(PointsOf(store), expected);
    ASSERT_EQ(store.triangleCount(), n - 2);
    for (int i = 2; i < n; i += 9973) EXPECT_EQ(TrianglesOf(store)[i - 2], (std::array<int, 3>{i, i - 1, i - 2}));
    ASSERT_TRUE(Import("long.xyz", xyz));
    EXPECT_EQ(PointsOf(store), expected);
    // Two faults: the first in file order is the one told, wherever the pieces were cut.
    for (std::size_t line : {3u, 400001u, 699999u}) {
        std::string bad = xyz;
        std::size_t at = 0;
        for (std::size_t k = 1; k < line; ++k) at = bad.find('\n', at) + 1;
        bad.insert(at, "1 2\n");
        bad.insert(bad.size() - 3, "x");
        EXPECT_FALSE(Import("bad.xyz", bad));
        EXPECT_NE(ui.messages.back().find("riga " + std::to_string(line) + ": atteso la coordinata z"),
                  std::string::npos)
            << ui.messages.back();
    }
}

TEST_F(ExchangeTest, LongPlyReadsTheSameInAsciiAndBinary) {
    const int n = 400000;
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
        std::array<float, 3> p{coordinate(rng), coordinate(rng), coordinate(rng)};
        expected.push_back(p);
        char line[64];
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p[0], p[1], p[2]);
        ascii += line;
        for (float v : p) Append(binary, v, true);
    }
    for (int i = 0; i + 2 < n; ++i) {
        ascii += "3 " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
        Append(binary, std::uint8_t{3});
        for (int k = 0; k < 3; ++k) Append(binary, std::int32_t{i + k}, true);
    }
    ASSERT_TRUE(Import("long.ply", ascii)) << ui.messages.back();
    EXPECT_EQ(PointsOf(store), expected);
    const Triangles triangles = TrianglesOf(store);
    ASSERT_TRUE(Import("long-binary.ply", binary)) << ui.messages.back();
    EXPECT_EQ(PointsOf(store), expected);
    EXPECT_EQ(TrianglesOf(store), triangles);
    ASSERT_EQ(triangles.size(), static_cast<std::size_t>(n - 2));
    EXPECT_EQ(triangles.back(), (std::array<int, 3>{n - 3, n - 2, n - 1}));
    // A bad index near the end of the binary faces.
    Append(binary, std::uint8_t{0});  // keeps the size honest: the count is checked first
    std::memcpy(binary.data() + binary.size() - 1 - 4, "\x7f\x00\x00\x00", 4);
    EXPECT_FALSE(Import("long-binary.ply", binary));
    EXPECT_NE(ui.messages.back().find("la faccia " + std::to_string(n - 3) + " usa il punto 2130706432"),
              std::string::npos)
        << ui.messages.back();
}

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
    std::string wholeFault;
    try {
        ReadStl(shortFacet, "a.stl", nullptr);
    } catch (const textio::TextFileError& error) {
        wholeFault = error.what();
    }
    ASSERT_NE(wholeFault.find("riga 45: atteso una componente della normale (un numero), trovato \"facet\""),
              std::string::npos)
        << wholeFault;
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

// STL's welding keeps the numbering of a literal search for an earlier equal corner.
TEST(WeldCorners, NumbersPointsAsTheLiteralSearchDoes) {
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        std::uniform_int_distribution<int> pick(0, 2 + round * 3);
        std::vector<ModelPoint> corners;
        for (int i = 0; i < 3 * (10 + round * 40); ++i) {
            const float v = static_cast<float>(pick(rng)) * 0.5f;
            corners.push_back({v, pick(rng) == 0 ? -0.0f : 0.0f, static_cast<float>(pick(rng) % 3)});
        }
        ExchangeMesh mesh;
        WeldCorners(corners, mesh);
        // The described loop: each corner takes the number of the first earlier corner equal to it.
        std::vector<ModelPoint> points;
        std::vector<std::int32_t> numbers;
        for (const ModelPoint& c : corners) {
            std::size_t k = 0;
            while (k < points.size() && !(points[k].x == c.x && points[k].y == c.y && points[k].z == c.z)) ++k;
            if (k == points.size()) points.push_back(c);
            numbers.push_back(static_cast<std::int32_t>(k));
        }
        ASSERT_EQ(mesh.points.size(), points.size());
        for (std::size_t k = 0; k < points.size(); ++k) {
            EXPECT_EQ(mesh.points[k], points[k]);
            EXPECT_EQ(std::signbit(mesh.points[k].y), std::signbit(points[k].y));  // the first corner's zero
        }
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const ModelTriangle& t = mesh.triangles[i / 3];
            EXPECT_EQ(i % 3 == 0 ? t.vertexA : i % 3 == 1 ? t.vertexB : t.vertexC, numbers[i]);
        }
    }
}

// ---- exports ----

class ExportTest : public ExchangeTest {
protected:
    void SetUp() override {
        WriteWholeFile("m.mdl", "4\n0 0 0\n1.5 0 0\n0 1 0\n0.1 -2 3e-7\n2\n0 1 2\n0 1 3\n");
        ui.AnswerOpen("m.mdl");
        ASSERT_TRUE(doc.OnImportModel());
        ui.messages.clear();
        ui.waitEvents.clear();
    }
};

TEST_F(ExportTest, PlyAsciiObjAndStlHoldTheActivePointsAndAllTriangles) {
    ui.AnswerSave("a.ply");
    ASSERT_TRUE(doc.OnExportPly(false));
    EXPECT_EQ(ReadWholeFile("a.ply"),
              "ply\nformat ascii 1.0\ncomment Pavio\nelement vertex 4\nproperty float x\nproperty float y\n"
              "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n"
              "0 0 0\n1.5 0 0\n0 1 0\n0.100000001 -2 3e-07\n3 0 1 2\n3 0 1 3\n");
    EXPECT_EQ(ui.messages.back(), "File " + dir.File("a.ply") + ".\nSalvato correttamente");
    ui.AnswerSave("a.obj");
    ASSERT_TRUE(doc.OnExportObj());
    EXPECT_EQ(ReadWholeFile("a.obj"),
              "# Pavio\nv 0 0 0\nv 1.5 0 0\nv 0 1 0\nv 0.100000001 -2 3e-07\n"
              "f 1 2 3\nf 1 2 4\n");
    // The filtered copy when the triangles index it.
    store.filteredPoints = {{5, 6, 7}, {8, 9, 10}, {-1, 0, 0}};
    store.triangles = {{2, 1, 0}};
    store.useFiltered = true;
    ui.AnswerSave("f.stl");
    ASSERT_TRUE(doc.OnExportStl());
    const std::string stl = ReadWholeFile("f.stl");
    ASSERT_EQ(stl.size(), 84u + 50u);
    EXPECT_EQ(stl.substr(0, 5), "Pavio");
    std::uint32_t count;
    std::memcpy(&count, stl.data() + 80, 4);
    EXPECT_EQ(count, 1u);
    float values[12];
    std::memcpy(values, stl.data() + 84, sizeof values);
    // (8,9,10)-(-1,0,0) and (5,6,7)-(-1,0,0): normal along their cross product, made unit.
    const double n[3] = {9.0 * 7 - 10.0 * 6, 10.0 * 6 - 9.0 * 7, 9.0 * 6 - 9.0 * 6};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(values[k], static_cast<float>(n[k] / length));
    const float corners[9] = {-1, 0, 0, 8, 9, 10, 5, 6, 7};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(values[3 + k], corners[k]);
    // The waiting dialog of every export, as for VRML.
    EXPECT_EQ(ui.Texts(wait::kTextLine),
              (std::vector<std::string>{"Saving Model ...", "Saving Model ...", "Saving Model ..."}));
    EXPECT_EQ(ui.Positions(wait::kModelTrianglesBar), (std::vector<std::int64_t>{0, 1, 0, 1, 0}));
    EXPECT_EQ(ui.openWaitDialogs, 0);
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

TEST_F(ExportTest, AFailedWriteIsToldAndLeavesNoFile) {
    ui.AnswerSave(dir.File("no-such-directory/a.ply"));
    EXPECT_FALSE(doc.OnExportPly(true));
    EXPECT_EQ(ui.messages.back(), "Errore!! Non riesco ad aprire il file\n " + dir.File("no-such-directory/a.ply") +
                                      ": file o cartella inesistente");
    ui.AnswerCancel();
    EXPECT_FALSE(doc.OnExportStl());
    EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(ExchangeTest, ImportsShowTheirWaitingDialogs) {
    ASSERT_TRUE(Import("a.ply", AsciiPly("0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n")));
    ASSERT_FALSE(ui.waitEvents.empty());
    EXPECT_EQ(ui.waitEvents.front().kind, WaitDialogKind::ModelLoad);
    EXPECT_EQ(ui.Positions(wait::kModelPointsBar), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(ui.Positions(wait::kModelTrianglesBar), (std::vector<std::int64_t>{0}));
    ui.waitEvents.clear();
    ASSERT_TRUE(Import("a.las", MakeLas(ThreeLasPoints())));
    EXPECT_EQ(ui.waitEvents.front().kind, WaitDialogKind::PointsLoad);
    EXPECT_EQ(ui.Positions(wait::kPointsBar), (std::vector<std::int64_t>{0, 1, 2}));
}

}  // namespace
}  // namespace pavio
