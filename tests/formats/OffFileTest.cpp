// OFF: the header variants read to known points and triangles, every kind
// of bad input refused with its line, the same result and first fault in any
// round size, the export's exact text and its bit-exact round trip, and both
// directions against meshio and Assimp.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "formats/FileCommands.h"
#include "formats/OffFile.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/formats/FormatTestSupport.h"
#include "tests/support/TempDir.h"
#include "textio/InputFile.h"

namespace pavio {
namespace {

using testing::ReadWholeFile;
using testing::RecordingProgress;
using testing::RunTool;
using testing::ScopedTempDir;
using testing::WriteWholeFile;

using Points = std::vector<std::array<float, 3>>;
using Triangles = std::vector<std::array<int, 3>>;

Points PointsOf(const ExchangeMesh& mesh) {
    Points out;
    for (const ModelPoint& p : mesh.points) out.push_back({p.x, p.y, p.z});
    return out;
}
Triangles TrianglesOf(const ExchangeMesh& mesh) {
    Triangles out;
    for (const ModelTriangle& t : mesh.triangles) out.push_back({t.vertexA, t.vertexB, t.vertexC});
    return out;
}

ExchangeMesh Read(const std::string& text, std::size_t roundBytes = textio::kRoundBytes) {
    return ReadOff(text, "a.off", nullptr, roundBytes);
}

// The message of a refused file, or "" when it was read.
std::string Refusal(const std::string& text, std::size_t roundBytes = textio::kRoundBytes) {
    try {
        Read(text, roundBytes);
    } catch (const textio::TextFileError& e) {
        return e.what();
    }
    return "";
}

const Points kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, -0.25f}};
const Triangles kSquareFan = {{0, 1, 2}, {0, 2, 3}};

struct GoodCase {
    const char* name;
    std::string text;
    Points points;
    Triangles triangles;
};

class OffGoodTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(OffGoodTest, ReadsToTheKnownPointsAndTriangles) {
    const GoodCase& c = GetParam();
    ExchangeMesh mesh;
    ASSERT_NO_THROW(mesh = Read(c.text));
    EXPECT_EQ(PointsOf(mesh), c.points);
    EXPECT_EQ(TrianglesOf(mesh), c.triangles);
    BoundsTracker bounds;
    for (const auto& p : c.points) bounds.Add(p[0], p[1], p[2]);
    EXPECT_EQ(mesh.bounds.minX, bounds.minX);
    EXPECT_EQ(mesh.bounds.maxZ, bounds.maxZ);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, OffGoodTest,
    ::testing::Values(
        GoodCase{"PlainWithCommentsAndCountsOnTheNextLine",
                 "# made by hand\nOFF\n\n# counts follow\n4 1 4\n0 0 0\n1 0 0 # a comment\n\n  1\t1 0.5\n"
                 "0 1 -0.25\n# the face\n4 0 1 2 3\n",
                 kSquare, kSquareFan},
        GoodCase{"CountsOnTheKeywordLineAndNoEdgeCount", "OFF 4 1\n0 0 0\n1 0 0\n1 1 0.5\n0 1 -0.25\n4 0 1 2 3",
                 kSquare, kSquareFan},
        GoodCase{"CountsGluedToTheKeyword", "OFF4 2 0\n0 0 0\n1 0 0\n1 1 0.5\n0 1 -0.25\n3 0 1 2\n3 0 2 3\n", kSquare,
                 kSquareFan},
        GoodCase{"ColoursOnPointsAndFaces",
                 "COFF\n4 2 0\n0 0 0 255 0 0 255\n1 0 0 0 255 0 255\n1 1 0.5 0 0 255 255\n0 1 -0.25 1 1 1 1\n"
                 "3 0 1 2 255 0 0\n3 0 2 3 0.5 0.5 0.5 1\n",
                 kSquare, kSquareFan},
        GoodCase{"NormalsAndColours",
                 "CNOFF\n4 1 0\n0 0 0 0 0 1 1 0 0 1\n1 0 0 0 0 1 1 0 0 1\n1 1 0.5 0 0 1 1 0 0 1\n"
                 "0 1 -0.25 0 0 1 1 0 0 1\n4 0 1 2 3 7\n",
                 kSquare, kSquareFan},
        GoodCase{"TextureCoordinatesCrLfAndABom",
                 "\xEF\xBB\xBFSTOFF\r\n4 1 0\r\n0 0 0 0 0\r\n1 0 0 1 0\r\n1 1 0.5 1 1\r\n0 1 -0.25 0 1\r\n"
                 "4 0 1 2 3\r\n",
                 kSquare, kSquareFan},
        GoodCase{"CrOnlyLineEnds", "NOFF\r4 1 0\r0 0 0 0 0 1\r1 0 0 0 0 1\r1 1 0.5 0 0 1\r0 1 -0.25 0 0 1\r4 0 1 2 3\r",
                 kSquare, kSquareFan},
        GoodCase{"PointsOnlyWithTextAfterTheCounts",
                 "OFF\n2 0 0\n1.25 2 3\n4 5 6\nwhatever follows\n",
                 {{1.25f, 2, 3}, {4, 5, 6}},
                 {}},
        GoodCase{"Empty", "OFF\n0 0 0\n", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    std::string text;
    const char* expected;  // the message after the file's name
};

class OffBadTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(OffBadTest, IsRefusedNamingTheFileTheLineAndTheFault) {
    const BadCase& c = GetParam();
    EXPECT_EQ(Refusal(c.text), std::string("Errore!! Il file a.off non è valido alla riga ") + c.expected);
}

const std::string kTriangle = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, OffBadTest,
    ::testing::Values(
        BadCase{"PointCountBeyondTheFile", "OFF\n2000000000 0 0\n0 0 0\n",
                "2: il numero dei punti (2000000000) è maggiore di quanto il file possa contenere"},
        BadCase{"FaceCountBeyondTheFile", "OFF 3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
                "1: il numero delle facce (2) è maggiore di quanto il file possa contenere"},
        BadCase{"NegativeCount", "OFF\n-3 1 0\n",
                "2: atteso il numero dei punti (un numero intero non negativo), "
                "trovato \"-3\""},
        BadCase{"NoFaceCount", "OFF\n3\n", "2: atteso il numero delle facce, trovata la fine della riga"},
        BadCase{"NoCounts", "OFF\n# nothing\n", "3: atteso il numero dei punti, trovata la fine del file"},
        BadCase{"FourCounts", "OFF 3 1 0 9\n", "1: attesa la fine della riga, trovato \"9\""},
        BadCase{"FaceOfTwo", kTriangle + "2 0 1\n# a face short\n",
                "6: attesa una faccia di almeno tre vertici, trovati 2"},
        BadCase{"IndexOutOfRange", kTriangle + "3 0 1 3\n",
                "6: atteso un indice di punto compreso tra 0 e 2, trovato 3"},
        BadCase{"NegativeIndex", kTriangle + "3 0 -1 2\n",
                "6: atteso un indice di punto compreso tra 0 e 2, trovato -1"},
        BadCase{"FaceWithoutPoints", "OFF\n0 1 0\n3 0 0 0\n", "3: una faccia in un file senza punti"},
        BadCase{"ShortFace", kTriangle + "4 0 1 2\n", "6: atteso un indice di punto, trovata la fine della riga"},
        BadCase{"WordForAnIndex", kTriangle + "3 0 one 2\n",
                "6: atteso un indice di punto (un numero intero), trovato \"one\""},
        BadCase{"MissingFace", kTriangle + "# no face\n", "7: attesa la faccia 1 di 1, trovata la fine del file"},
        BadCase{"MissingPoint", "OFF\n3 0 0\n0 0 0\n1 0 0\n# one short\n",
                "6: atteso il punto 3 di 3, trovata la fine del file"},
        BadCase{"ShortPoint", "OFF\n2 0 0\n0 0 0\n1 0\n# one short\n",
                "4: atteso la coordinata z di un punto, trovata la fine della riga"},
        BadCase{"Nan", "OFF\n2 0 0\n0 0 0\n1 nan 0\n",
                "4: atteso la coordinata y di un punto (un numero finito), trovato \"nan\""},
        BadCase{"Infinity", "OFF\n2 0 0\n-inf 0 0\n1 0 0\n",
                "3: atteso la coordinata x di un punto (un numero finito), trovato \"-inf\""},
        BadCase{"BeyondAFloat", "OFF\n1 0 0\n0 0 1e39\n",
                "3: atteso la coordinata z di un punto (un numero finito), trovato \"1e39\""},
        BadCase{"NulInACoordinate", std::string("OFF\n1 0 0\n0 0\0 0\n", 17),
                "3: atteso la coordinata y di un punto (un numero finito), trovato \"0\\x00\""},
        BadCase{"FourDimensions", "4OFF\n1 0 0\n0 0 0 1\n",
                "1: \"4OFF\": sono letti solo i file OFF in 3D, non quelli in 4 o in n dimensioni"},
        BadCase{"DimensionOfItsOwn", "# n\nCnOFF\n3\n1 0 0\n0 0 0\n",
                "2: \"CnOFF\": sono letti solo i file OFF in 3D, non quelli in 4 o in n dimensioni"},
        BadCase{"Binary", "OFF BINARY\n", "1: il formato OFF binario non è letto, solo quello di testo"},
        BadCase{"NotOff", "ply\nformat ascii 1.0\n",
                "1: attesa la parola \"OFF\" (o COFF, NOFF, STOFF, ...) in testa al file, trovato \"ply\""},
        BadCase{"Nothing", "\n# only a comment\n",
                "3: attesa la parola \"OFF\" in testa al file, trovata la fine del "
                "file"}),
    [](const auto& info) { return std::string(info.param.name); });

// A mesh of every kind of line, long enough to be split into many pieces.
std::string LongOff(std::size_t points, const std::string& fault = "", std::size_t faultAt = 0) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    std::ostringstream text;
    text << "COFF\n# a long one\n" << points << " " << points - 2 << " 0\n";
    for (std::size_t i = 0; i < points; ++i) {
        if (i == faultAt && !fault.empty()) text << fault << "\n";
        else text << coordinate(rng) << " " << coordinate(rng) << " " << coordinate(rng) << " 0.5 0.5 0.5 1\n";
        if (i % 97 == 0) text << "\n# between\n";
    }
    for (std::size_t i = 0; i + 2 < points; i += 2) text << "4 " << i << " " << i + 1 << " " << i + 2 << " 0\n";
    for (std::size_t i = 0; i + 2 < points; i += 2) text << "  3\t" << i << " " << i + 2 << " " << i + 1 << "\n";
    return text.str();
}

TEST(OffRounds, GiveTheSameMeshAndTheSameFirstFaultInAnySize) {
    const std::string text = LongOff(40000);
    const ExchangeMesh whole = Read(text);
    ASSERT_EQ(whole.points.size(), 40000u);
    ASSERT_EQ(whole.triangles.size(), 2 * 19999u + 19999u);
    // Whole, it is read in pieces on several threads; in small rounds, a piece at a time.
    for (std::size_t round : {std::size_t{512}, std::size_t{4096}, std::size_t{600000}}) {
        const ExchangeMesh mesh = Read(text, round);
        EXPECT_EQ(PointsOf(mesh), PointsOf(whole)) << round;
        EXPECT_EQ(TrianglesOf(mesh), TrianglesOf(whole)) << round;
    }
    // Two faults: the earlier one is told, however the text is cut.
    std::string faulty = LongOff(40000, "1 2 x", 30000);
    faulty.replace(faulty.rfind("  3\t"), 4, "  2\t");
    const std::string first = Refusal(faulty);
    EXPECT_NE(first.find("trovato \"x\""), std::string::npos) << first;
    for (std::size_t round : {std::size_t{512}, std::size_t{600000}}) EXPECT_EQ(Refusal(faulty, round), first);
}

TEST(OffRounds, MoveTheBarOncePerRoundWithinItsRange) {
    const std::string text = LongOff(3000);
    RecordingProgress rounds;
    ReadOff(text, "a.off", &rounds, 4096);
    const auto& positions = rounds.positions;
    ASSERT_FALSE(positions.empty());
    EXPECT_GE(positions.size(), text.size() / 4096 / 2);
    for (std::size_t k = 0; k < positions.size(); ++k) EXPECT_EQ(positions[k], static_cast<std::int64_t>(k));
    EXPECT_LE(positions.back(), rounds.range);
}

// ---- writing ----

void Export(const std::string& path, const std::vector<ModelPoint>& points, const std::vector<ModelTriangle>& triangles,
            MeshProgress progress = {}) {
    textio::AtomicTextWriter out(path);
    ASSERT_TRUE(out.Open()) << out.failure();
    WriteOff(out, points, triangles, progress);
    ASSERT_TRUE(out.Commit()) << out.failure();
}

TEST(OffExport, WritesTheCountsPointsAndTrianglesInNineDigits) {
    ScopedTempDir dir;
    RecordingProgress points, triangles;
    Export("mesh.off", {{0, 0, 0}, {1000.125f, -20.3333321f, 1e-5f}, {0.1f, 16777216.0f, -0.0f}},
           {{0, 1, 2}, {2, 1, 0}}, {&points, &triangles});
    EXPECT_EQ(ReadWholeFile("mesh.off"),
              "OFF\n3 2 0\n0 0 0\n1000.125 -20.3333321 1e-05\n0.100000001 16777216 -0\n3 0 1 2\n3 2 1 0\n");
    EXPECT_EQ(points.range, 3);
    EXPECT_EQ(triangles.positions, (std::vector<std::int64_t>{0, 1}));
    Export("points.off", {{1, 2, 3}}, {});
    EXPECT_EQ(ReadWholeFile("points.off"), "OFF\n1 0 0\n1 2 3\n");
}

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(OffExport, ReadsBackToTheVeryFloatsAndTriangles) {
    ScopedTempDir dir;
    // Random bit patterns, and the floats nearest the edges of what text and
    // a double in between may round wrongly.
    std::mt19937 rng(3);
    std::vector<ModelPoint> points;
    std::vector<float> values = {std::bit_cast<float>(0x15ae43fdu),
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -0.0f,
                                 16777217.0f,
                                 0.1f};
    while (values.size() < 30000) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (std::isfinite(f)) values.push_back(f);
    }
    for (std::size_t i = 0; i + 2 < values.size(); i += 3) points.push_back({values[i], values[i + 1], values[i + 2]});
    std::vector<ModelTriangle> triangles;
    for (std::int32_t i = 0; i + 2 < static_cast<std::int32_t>(points.size()); ++i)
        triangles.push_back({i, i + 2, i + 1});
    Export("round.off", points, triangles);
    const ExchangeMesh back = Read(ReadWholeFile("round.off"));
    ASSERT_EQ(back.points.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        ASSERT_EQ(Bits(back.points[i].x), Bits(points[i].x)) << i;
        ASSERT_EQ(Bits(back.points[i].y), Bits(points[i].y)) << i;
        ASSERT_EQ(Bits(back.points[i].z), Bits(points[i].z)) << i;
    }
    EXPECT_TRUE(back.triangles == triangles);
}

// ---- against meshio and Assimp ----

constexpr const char* kPython = "/usr/bin/python3";

// A wavy grid whose coordinates need all of a float's digits, and a quad.
struct Reference {
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
};

Reference ReferenceMesh() {
    Reference mesh;
    const int columns = 6, rows = 4;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            mesh.points.push_back({1000.125f + static_cast<float>(c) * 0.3333333f,
                                   -20.0f + static_cast<float>(r) * 1.7f,
                                   std::sin(static_cast<float>(c * 7 + r)) * 0.01f});
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            const int i = r * columns + c;
            mesh.triangles.push_back({i, i + 1, i + columns});
            mesh.triangles.push_back({i + 1, i + columns + 1, i + columns});
        }
    return mesh;
}

class OffTools : public ::testing::Test {
protected:
    void SetUp() override {
        if (RunTool(std::string(kPython) + " -c 'import meshio'").first != 0)
            GTEST_SKIP() << "python3-meshio is not installed (scripts/setup.sh installs it)";
        if (RunTool("assimp version").first != 0)
            GTEST_SKIP() << "assimp-utils is not installed (scripts/setup.sh installs it)";
    }
    ScopedTempDir dir;
    Reference reference = ReferenceMesh();
};

bool Near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

TEST_F(OffTools, MeshioAndAssimpReadTheExportWithItsCountsAndCoordinates) {
    Export("out.off", reference.points, reference.triangles);
    WriteWholeFile("read.py",
                   "import sys, meshio\nm = meshio.read(sys.argv[1])\nprint(len(m.points))\n"
                   "for p in m.points: print(repr(float(p[0])), repr(float(p[1])), repr(float(p[2])))\n"
                   "for b in m.cells:\n    for t in b.data: print('T', *[int(v) for v in t])\n");
    const auto [status, output] = RunTool(std::string(kPython) + " read.py out.off");
    ASSERT_EQ(status, 0) << output;
    std::istringstream in(output);
    std::size_t n = 0;
    in >> n;
    ASSERT_EQ(n, reference.points.size()) << output;
    for (const ModelPoint& p : reference.points) {
        double x, y, z;
        in >> x >> y >> z;
        EXPECT_EQ(static_cast<float>(x), p.x);
        EXPECT_EQ(static_cast<float>(y), p.y);
        EXPECT_EQ(static_cast<float>(z), p.z);
    }
    for (const ModelTriangle& t : reference.triangles) {
        std::string tag;
        int a, b, c;
        in >> tag >> a >> b >> c;
        EXPECT_EQ(tag, "T");
        EXPECT_TRUE((ModelTriangle{a, b, c}) == t);
    }

    const auto [infoStatus, info] = RunTool("assimp info out.off");
    ASSERT_EQ(infoStatus, 0) << info;
    const std::size_t facesAt = info.find("\nFaces:");
    ASSERT_NE(facesAt, std::string::npos) << info;
    EXPECT_EQ(std::stoul(info.substr(facesAt + 7)), reference.triangles.size()) << info;
    // Assimp gives each face corners of its own; its OBJ copy has the coordinates.
    const auto [copyStatus, copyText] = RunTool("assimp export out.off copy.obj -fobj");
    ASSERT_EQ(copyStatus, 0) << copyText;
    std::istringstream obj(ReadWholeFile("copy.obj"));
    std::vector<std::array<double, 3>> corners;
    std::string line;
    std::size_t faces = 0;
    while (std::getline(obj, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "v") {
            std::array<double, 3> v{};
            words >> v[0] >> v[1] >> v[2];
            corners.push_back(v);
        } else if (tag == "f") {
            for (int k = 0; k < 3; ++k) {
                std::string token;
                words >> token;
                const auto& v = corners.at(static_cast<std::size_t>(std::stoi(token.substr(0, token.find('/'))) - 1));
                const ModelTriangle& t = reference.triangles.at(faces);
                const ModelPoint& p = reference.points[static_cast<std::size_t>(k == 0   ? t.vertexA
                                                                                : k == 1 ? t.vertexB
                                                                                         : t.vertexC)];
                EXPECT_TRUE(Near(v[0], p.x) && Near(v[1], p.y) && Near(v[2], p.z))
                    << "face " << faces << " corner " << k;
            }
            ++faces;
        }
    }
    EXPECT_EQ(faces, reference.triangles.size());
}

TEST_F(OffTools, AnOffThatMeshioWritesImportsToTheSamePointsAndFaces) {
    // Assimp writes no OFF; meshio does, with a comment and blank lines.
    std::ostringstream script;
    script.precision(9);
    script << "import numpy, meshio\npoints = numpy.array([";
    for (const ModelPoint& p : reference.points) script << "[" << p.x << "," << p.y << "," << p.z << "],";
    script << "])\ncells = numpy.array([";
    for (const ModelTriangle& t : reference.triangles)
        script << "[" << t.vertexA << "," << t.vertexB << "," << t.vertexC << "],";
    script << "])\nmeshio.write('meshio.off', meshio.Mesh(points, [('triangle', cells)]))\n";
    WriteWholeFile("write.py", script.str());
    const auto [status, output] = RunTool(std::string(kPython) + " write.py");
    ASSERT_EQ(status, 0) << output;
    const ExchangeMesh mesh = Read(ReadWholeFile("meshio.off"));
    ASSERT_EQ(mesh.points.size(), reference.points.size());
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        EXPECT_TRUE(Near(mesh.points[i].x, reference.points[i].x)) << i;
        EXPECT_TRUE(Near(mesh.points[i].y, reference.points[i].y)) << i;
        EXPECT_TRUE(Near(mesh.points[i].z, reference.points[i].z)) << i;
    }
    EXPECT_TRUE(mesh.triangles == reference.triangles);
}

// ---- the committed samples ----

TEST(OffSamples, ReadToTheirKnownCounts) {
    struct Sample {
        const char* file;
        std::size_t points, triangles;
    } samples[] = {{"cube-colours.off", 8, 12}, {"points.off", 5, 0}, {"glued-counts.off", 4, 2}};
    for (const Sample& s : samples) {
        textio::InputFile file;
        ASSERT_TRUE(file.Open(std::string(PAVIO_TEST_DATA) + "/formats/off/" + s.file)) << s.file;
        const ExchangeMesh mesh = ReadOff(file.text(), s.file, nullptr);
        EXPECT_EQ(mesh.points.size(), s.points) << s.file;
        EXPECT_EQ(mesh.triangles.size(), s.triangles) << s.file;
    }
}

}  // namespace
}  // namespace pavio

// ---- through the document ----

namespace pavio::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(
    Off, GoodFileTest,
    ::testing::Values(GoodCase{"Off", "square.off",
                               [] { return std::string("OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0.5\n0 1 -0.25\n4 0 1 2 3\n"); },
                               kSquare, kSquareFan},
                      GoodCase{"OffPointsOnly",
                               "points.OFF",
                               [] { return std::string("OFF 2 0 0\n1 2 3\n4 5 6\n"); },
                               {{1, 2, 3}, {4, 5, 6}},
                               {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Read under the model's waiting dialog, its points bar counting rounds of text.
TEST_F(ExchangeTest, AnOffIsReadUnderTheModelDialogAndAPointsOnlyModelExportsWithNoFaces) {
    ASSERT_TRUE(Import("cloud.off", "OFF\n2 0 0\n1 2 3\n4 5 6\n"));
    ASSERT_FALSE(ui.waitEvents.empty());
    EXPECT_EQ(ui.waitEvents.front().kind, WaitDialogKind::ModelLoad);
    EXPECT_EQ(ui.Positions(wait::kModelPointsBar), (std::vector<std::int64_t>{0}));
    EXPECT_TRUE(store.pointsOnly);
    ui.AnswerSave("again.off");
    ASSERT_TRUE(ExportExchange(doc, DocumentCommand::ExportOff));
    EXPECT_EQ(ReadWholeFile("again.off"), "OFF\n2 0 0\n1 2 3\n4 5 6\n");
    EXPECT_EQ(ui.messages, std::vector<std::string>{SavedMessage(dir.File("again.off"))});
}

}  // namespace
}  // namespace pavio::testing
