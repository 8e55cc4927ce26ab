// PCD: the three encodings, every field type and COUNT, organised clouds
// with their NaN points left out and counted, every kind of bad header and
// data refused with its message, the same result and first fault in any
// round size, and files the point-cloud library's own tools write.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <tuple>

#include "formats/PcdFile.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/formats/FormatTestSupport.h"
#include "tests/support/BinaryBuilder.h"
#include "tests/support/TempDir.h"
#include "textio/FloatText.h"
#include "textio/InputFile.h"

namespace pavio {
namespace {

using testing::Append;
using testing::HasProgram;
using testing::ReadWholeFile;
using testing::RecordingProgress;
using testing::RunTool;
using testing::ScopedTempDir;
using testing::WriteWholeFile;

using Points = std::vector<std::array<float, 3>>;

Points PointsOf(const ExchangeMesh& cloud) {
    Points out;
    for (const ModelPoint& p : cloud.points) out.push_back({p.x, p.y, p.z});
    return out;
}

ExchangeMesh Read(const std::string& content, std::size_t roundBytes = textio::kRoundBytes) {
    return ReadPcd(content, "a.pcd", nullptr, roundBytes);
}

std::string Refusal(const std::string& content, std::size_t roundBytes = textio::kRoundBytes) {
    try {
        Read(content, roundBytes);
    } catch (const textio::TextFileError& e) {
        return e.what();
    }
    return "";
}

// A header of the given lines between FIELDS and DATA.
std::string Header(const std::string& fields, const std::string& data) {
    return "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\n" + fields + "VIEWPOINT 0 0 0 1 0 0 0\nDATA " +
           data + "\n";
}

std::string Cloud(const std::string& fields, std::size_t width, std::size_t height) {
    return fields + "WIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) + "\nPOINTS " +
           std::to_string(width * height) + "\n";
}

const std::string kXyz = "FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\n";

// An LZF stream of runs alone: valid, if no smaller.
std::string RunsOnly(const std::string& bytes) {
    std::string stream;
    for (std::size_t at = 0; at < bytes.size(); at += 32) {
        const std::size_t n = std::min<std::size_t>(32, bytes.size() - at);
        stream += static_cast<char>(n - 1);
        stream += bytes.substr(at, n);
    }
    return stream;
}

std::string CompressedData(const std::string& stream, std::uint32_t stated) {
    std::string bytes;
    Append(bytes, static_cast<std::uint32_t>(stream.size()));
    Append(bytes, stated);
    return bytes + stream;
}

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// x F8, y I4, z U2 between fields to skip, one of them of three values; the page of zeros PCL pads with.
std::string BinaryMixed() {
    std::string bytes =
        Header(Cloud("FIELDS rgb x _ y z\nSIZE 4 8 1 4 2\nTYPE U F U I U\nCOUNT 1 1 3 1 1\n", 3, 1), "binary");
    const double xs[] = {0.5, -1e6, 3};
    const std::int32_t ys[] = {-7, 0, 2147483647};
    const std::uint16_t zs[] = {0, 65535, 9};
    for (int i = 0; i < 3; ++i) {
        Append(bytes, std::uint32_t{0xffffff});
        Append(bytes, xs[i]);
        bytes += "\x01\x02\x03";
        Append(bytes, ys[i]);
        Append(bytes, zs[i]);
    }
    return bytes + std::string(4096, '\0');
}

// 3 x 2 organised, the second and fifth pixels without a point.
const float kOrganised[6][3] = {{1, 2, 3}, {kNan, kNan, kNan}, {4, 5, 6}, {7, 8, 9}, {10, kNan, 12}, {13, 14, 15}};
const Points kOrganisedPoints = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {13, 14, 15}};

std::string OrganisedBinary() {
    std::string bytes = Header(Cloud(kXyz, 3, 2), "binary");
    for (const auto& p : kOrganised)
        for (float v : p) Append(bytes, v);
    return bytes;
}

// Field after field, as the library compresses them: all x, then all y, then all z.
std::string OrganisedCompressed() {
    std::string raw;
    for (int axis = 0; axis < 3; ++axis)
        for (const auto& p : kOrganised) Append(raw, p[axis]);
    return Header(Cloud(kXyz, 3, 2), "binary_compressed") + CompressedData(RunsOnly(raw), 72);
}

struct GoodCase {
    const char* name;
    std::string (*content)();
    Points points;
    std::uint64_t skipped;
};

class PcdGoodTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(PcdGoodTest, ReadsToTheKnownPoints) {
    const GoodCase& c = GetParam();
    ExchangeMesh cloud;
    ASSERT_NO_THROW(cloud = Read(c.content()));
    EXPECT_EQ(PointsOf(cloud), c.points);
    EXPECT_EQ(cloud.skippedPoints, c.skipped);
    EXPECT_TRUE(cloud.triangles.empty());
    BoundsTracker bounds;
    for (const auto& p : c.points) bounds.Add(p[0], p[1], p[2]);
    EXPECT_EQ(cloud.bounds.minY, bounds.minY);
    EXPECT_EQ(cloud.bounds.maxX, bounds.maxX);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, PcdGoodTest,
    ::testing::Values(
        GoodCase{"AsciiWithFieldsToSkip",
                 [] {
                     return std::string(
                         "\xEF\xBB\xBF# made by hand\r\nVERSION .7\r\nFIELDS rgb x y z normal\r\nSIZE 4 4 4 8 4\r\n"
                         "TYPE U F F F F\r\nCOUNT 1 1 1 1 3\r\nWIDTH 2\r\nHEIGHT 1\r\nPOINTS 2\r\nDATA ascii\r\n"
                         "4278190080 1 2 3 0 0 1\r\n\r\n0\t-1.5e2  0x1p-2 4 1 0 0\r\n");
                 },
                 {{1, 2, 3}, {-150, 0.25f, 4}},
                 0},
        GoodCase{"AsciiIntegers",
                 [] {
                     return Header(Cloud("FIELDS x y z\nSIZE 2 1 8\nTYPE I U I\n", 2, 1), "ascii") +
                            "-32768 255 -9007199254740993\n32767 0 12";
                 },
                 {{-32768, 255, -9007199254740992.0f}, {32767, 0, 12}},
                 0},
        GoodCase{"AsciiOrganisedWithNan",
                 [] {
                     return Header(Cloud(kXyz, 3, 2), "ascii") +
                            "1 2 3\nnan nan nan\n4 5 6\n7 8 9\n10 NaN 12\n13 14 15\nmore lines than points\n";
                 },
                 kOrganisedPoints, 2},
        GoodCase{"BinaryMixedTypes", BinaryMixed, {{0.5f, -7, 0}, {-1e6f, 0, 65535}, {3, 2147483647.0f, 9}}, 0},
        GoodCase{"BinaryOrganisedWithNan", OrganisedBinary, kOrganisedPoints, 2},
        GoodCase{"CompressedOrganisedWithNan", OrganisedCompressed, kOrganisedPoints, 2},
        GoodCase{"CompressedNoPoints",
                 [] { return Header(Cloud(kXyz, 0, 1), "binary_compressed") + CompressedData("", 0); },
                 {},
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    std::string (*content)();
    const char* expected;  // the message after "... a.pcd non è valido"
};

class PcdBadTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(PcdBadTest, IsRefusedWithItsMessage) {
    const BadCase& c = GetParam();
    EXPECT_EQ(Refusal(c.content()), std::string("Errore!! Il file a.pcd non è valido") + c.expected);
}

std::string ThreePoints(const std::string& data) { return Header(Cloud(kXyz, 3, 1), data); }

std::string Floats(std::initializer_list<float> values) {
    std::string bytes;
    for (float v : values) Append(bytes, v);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PcdBadTest,
    ::testing::Values(
        BadCase{"PointsNotWidthTimesHeight", [] { return Header(kXyz + "WIDTH 3\nHEIGHT 2\nPOINTS 5\n", "ascii"); },
                " alla riga 9: il numero dei punti (5) non è WIDTH × HEIGHT (3 × 2)"},
        BadCase{"FloatOfTwoBytes",
                [] { return Header(Cloud("FIELDS x y z\nSIZE 4 2 4\nTYPE F F F\n", 1, 1), "ascii") + "1 2 3\n"; },
                " alla riga 4: il campo \"y\" di tipo F ha dimensione 2, ma il tipo F vuole 4 o 8 byte, I e U 1, 2, 4 "
                "o 8"},
        BadCase{"IntegerOfThreeBytes",
                [] { return Header(Cloud("FIELDS x y z w\nSIZE 4 4 4 3\nTYPE F F F I\n", 1, 1), "binary"); },
                " alla riga 4: il campo \"w\" di tipo I ha dimensione 3, ma il tipo F vuole 4 o 8 byte, I e U 1, 2, 4 "
                "o 8"},
        BadCase{"UnknownType", [] { return Header(Cloud("FIELDS x y z\nSIZE 4 4 4\nTYPE F F D\n", 1, 1), "ascii"); },
                " alla riga 5: atteso il tipo di un campo (F, I o U), trovato \"D\""},
        BadCase{"SizesForTooFewFields",
                [] { return Header(Cloud("FIELDS x y z\nSIZE 4 4\nTYPE F F F\n", 1, 1), "ascii"); },
                " alla riga 4: attesi 3 valori dopo \"SIZE\", uno per campo, trovati 2"},
        BadCase{"NoZ", [] { return Header(Cloud("FIELDS x y w\nSIZE 4 4 4\nTYPE F F F\n", 1, 1), "ascii"); },
                " alla riga 3: manca il campo z dei punti"},
        BadCase{"NoPointsLine", [] { return Header(kXyz + "WIDTH 3\nHEIGHT 1\n", "ascii"); },
                " alla riga 10: manca la riga \"POINTS\" prima di \"DATA\""},
        BadCase{"RepeatedLine", [] { return Header(Cloud(kXyz, 1, 1) + "WIDTH 1\n", "ascii"); },
                " alla riga 10: la riga \"WIDTH\" è ripetuta"},
        BadCase{"UnknownLine", [] { return Header(Cloud(kXyz, 1, 1) + "DENSE 1\n", "ascii"); },
                " alla riga 10: attesa una riga dell'intestazione PCD (VERSION, FIELDS, SIZE, TYPE, COUNT, WIDTH, "
                "HEIGHT, VIEWPOINT, POINTS, DATA), trovato \"DENSE\""},
        BadCase{"OtherVersion", [] { return "VERSION 0.6\n" + Cloud(kXyz, 1, 1) + "DATA ascii\n1 2 3\n"; },
                " alla riga 1: è letta solo la versione PCD 0.7, trovato \"0.6\""},
        BadCase{"UnknownData", [] { return ThreePoints("binary_lz4"); },
                " alla riga 11: formato dei dati PCD sconosciuto \"binary_lz4\""},
        BadCase{"NoData", [] { return "VERSION 0.7\n" + Cloud(kXyz, 1, 1); },
                " alla riga 9: attesa la riga \"DATA\" dell'intestazione PCD, trovata la fine del file"},
        BadCase{"BinaryCountBeyondTheFile",
                [] {
                    return Header(Cloud(kXyz, 2000000000, 1), "binary") + Floats({1, 2, 3});
                },
                " alla riga 9: il numero dei punti (2000000000) è maggiore di quanto il file possa contenere"},
        BadCase{"AsciiCountBeyondTheFile", [] { return Header(Cloud(kXyz, 4, 1), "ascii") + "1 2 3\n4 5 6\n"; },
                " alla riga 9: il numero dei punti (4) è maggiore di quanto il file possa contenere"},
        BadCase{"CompressedSizeBeyondTheFile",
                [] {
                    std::string bytes =
                        ThreePoints("binary_compressed") + CompressedData(RunsOnly(std::string(36, 'a')), 36);
                    bytes.resize(bytes.size() - 5);
                    return bytes;
                },
                ": la dimensione dei dati compressi (38 byte) è maggiore di quanto il file possa contenere (33 byte "
                "dopo l'intestazione)"},
        BadCase{"StatedSizeNotThatOfThePoints",
                [] { return ThreePoints("binary_compressed") + CompressedData(RunsOnly(std::string(24, 'a')), 24); },
                ": la dimensione dei dati decompressi (24 byte) non è quella dei 3 punti da 12 byte"},
        BadCase{
            "StatedSizeBeyondTheStream",
            [] {
                return Header(Cloud(kXyz, 1000000, 1), "binary_compressed") +
                       CompressedData(std::string("\x00z", 2), 12000000);
            },
            ": la dimensione dei dati decompressi (12000000 byte) è maggiore di quanto 2 byte compressi LZF possano "
            "dare"},
        BadCase{"StreamOverrunsItsStatedSize",
                [] { return ThreePoints("binary_compressed") + CompressedData(RunsOnly(std::string(40, 'a')), 36); },
                ": i dati compressi LZF danno più dei 36 byte dichiarati (al byte 33 dei dati compressi)"},
        BadCase{"StreamGivesLess",
                [] { return ThreePoints("binary_compressed") + CompressedData(RunsOnly(std::string(30, 'a')), 36); },
                ": i dati compressi LZF danno 30 byte invece dei 36 dichiarati"},
        BadCase{"StreamReachesBeforeItsStart",
                [] { return ThreePoints("binary_compressed") + CompressedData(std::string("\x00z\x20\x05", 4), 36); },
                ": i dati compressi LZF rimandano a prima del loro inizio (al byte 2 dei dati compressi)"},
        BadCase{"CompressedSizesMissing", [] { return ThreePoints("binary_compressed") + "abc"; },
                ": il file finisce prima delle dimensioni dei dati compressi"},
        BadCase{
            "BinaryInfinity",
            [] {
                return ThreePoints("binary") + Floats({1, 2, 3, std::numeric_limits<float>::infinity(), 5, 6, 7, 8, 9});
            },
            ": la coordinata x del punto 1 non è un numero finito a 32 bit"},
        BadCase{"BinaryDoubleBeyondAFloat",
                [] {
                    std::string bytes = Header(Cloud("FIELDS x y z\nSIZE 4 4 8\nTYPE F F F\n", 1, 1), "binary");
                    Append(bytes, 1.0f);
                    Append(bytes, 2.0f);
                    Append(bytes, 1e300);
                    return bytes;
                },
                ": la coordinata z del punto 0 non è un numero finito a 32 bit"},
        BadCase{"AsciiInfinity", [] { return ThreePoints("ascii") + "1 2 3\n4 inf 6\n7 8 9\n"; },
                " alla riga 13: atteso la coordinata y di un punto (un numero finito), trovato \"inf\""},
        BadCase{"AsciiWord", [] { return ThreePoints("ascii") + "1 2 3\n4 5 six\n7 8 9\n"; },
                " alla riga 13: atteso la coordinata z di un punto (un numero), trovato \"six\""},
        BadCase{"AsciiIntegerBeyondItsType",
                [] { return Header(Cloud("FIELDS x y z\nSIZE 4 1 4\nTYPE F U F\n", 1, 1), "ascii") + "1 256 3\n"; },
                " alla riga 11: atteso la coordinata y di un punto (un numero intero del suo tipo), trovato \"256\""},
        BadCase{"AsciiShortLine", [] { return ThreePoints("ascii") + "1 2 3\n4 5\n7 8 9\n\n\n"; },
                " alla riga 13: atteso la coordinata z di un punto, trovata la fine della riga"},
        BadCase{"AsciiShortOfAValueToSkip",
                [] {
                    return Header(Cloud("FIELDS x y z normal\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 3\n", 1, 1),
                                  "ascii") +
                           "1 2 3 0 1\n\n\n";
                },
                " alla riga 12: atteso il campo \"normal\" (valore 3 di 3), trovata la fine della riga"},
        BadCase{"AsciiLongLine", [] { return ThreePoints("ascii") + "1 2 3 4\n4 5 6\n7 8 9\n"; },
                " alla riga 12: attesa la fine della riga, trovato \"4\""},
        BadCase{"AsciiMissingPoint", [] { return ThreePoints("ascii") + "1.5 2.5 3.5\n\n\n\n4.5 5.5 6.5\n"; },
                " alla riga 17: atteso il punto 3 di 3, trovata la fine del file"}),
    [](const auto& info) { return std::string(info.param.name); });

std::string LongAscii(std::size_t width, std::size_t height, std::size_t faultAt = SIZE_MAX) {
    std::ostringstream text;
    text << Header(Cloud("FIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\n", width, height), "ascii");
    for (std::size_t i = 0; i < width * height; ++i) {
        if (i == faultAt) text << "1 2 3 4 5\n";
        else if (i % 7 == 3) text << "nan nan nan 0\n";
        else text << i * 0.5 << " " << -static_cast<double>(i) << " " << i % 100 << " " << i << "\n";
    }
    return text.str();
}

TEST(PcdRounds, GiveTheSameCloudAndTheSameFirstFaultInAnySize) {
    const std::string text = LongAscii(2000, 30);
    const ExchangeMesh whole = Read(text);
    ASSERT_EQ(whole.points.size() + whole.skippedPoints, 60000u);
    EXPECT_EQ(whole.skippedPoints, 8571u);
    // Whole, it is read in pieces on several threads; in small rounds, a piece at a time.
    for (std::size_t round : {std::size_t{512}, std::size_t{600000}}) {
        const ExchangeMesh cloud = Read(text, round);
        EXPECT_EQ(PointsOf(cloud), PointsOf(whole)) << round;
        EXPECT_EQ(cloud.skippedPoints, whole.skippedPoints) << round;
    }
    std::string faulty = LongAscii(2000, 30, 40000);
    faulty.replace(faulty.rfind('\n', faulty.size() - 2) + 1, std::string::npos, "1 2\n");
    const std::string first = Refusal(faulty);
    EXPECT_NE(first.find("attesa la fine della riga, trovato \"5\""), std::string::npos) << first;
    for (std::size_t round : {std::size_t{512}, std::size_t{600000}}) EXPECT_EQ(Refusal(faulty, round), first);
}

TEST(PcdProgress, TheBarRunsOverThePoints) {
    for (const std::string& content : {LongAscii(50, 2), OrganisedCompressed()}) {
        RecordingProgress progress;
        const ExchangeMesh cloud = ReadPcd(content, "a.pcd", &progress, 256);
        const std::int64_t points = static_cast<std::int64_t>(cloud.points.size() + cloud.skippedPoints);
        EXPECT_EQ(progress.range, points);
        ASSERT_FALSE(progress.positions.empty());
        EXPECT_EQ(progress.positions.back(), points - 1);
    }
}

TEST(PcdNote, SaysHowManyPointsWereLeftOut) {
    EXPECT_EQ(SkippedPointsNote(0), "");
    EXPECT_EQ(SkippedPointsNote(1), "tralasciato 1 punto senza coordinate (NaN)");
    EXPECT_EQ(SkippedPointsNote(12), "tralasciati 12 punti senza coordinate (NaN)");
}

// ---- files the point-cloud library writes ----

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

void ExpectSameBits(const ExchangeMesh& cloud, const Points& expected, const std::string& what) {
    ASSERT_EQ(cloud.points.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ModelPoint& p = cloud.points[i];
        EXPECT_TRUE(Bits(p.x) == Bits(expected[i][0]) && Bits(p.y) == Bits(expected[i][1]) &&
                    Bits(p.z) == Bits(expected[i][2]))
            << what << ": point " << i;
    }
}

ExchangeMesh ReadFile(const std::string& path) {
    textio::InputFile file;
    if (!file.Open(path)) throw textio::TextFileError(path + ": " + file.reason());
    return ReadPcd(file.text(), path, nullptr);
}

TEST(PcdLibraryTools, FilesConvertedFromAPlyInEveryEncodingReadToItsPoints) {
    if (!HasProgram("pcl_ply2pcd") || !HasProgram("pcl_convert_pcd_ascii_binary"))
        GTEST_SKIP() << "pcl-tools is not installed (scripts/setup.sh installs it)";
    ScopedTempDir dir;
    // Coordinates that need all of a float's digits, and the extremes; normals and colours to skip.
    Points points;
    for (int i = 0; i < 500; ++i)
        points.push_back({1000.125f + static_cast<float>(i) * 0.3333333f, -20.0f + static_cast<float>(i % 17) * 1.7f,
                          std::sin(static_cast<float>(i)) * 1e-3f});
    points.push_back({std::numeric_limits<float>::max(), -std::numeric_limits<float>::min(), 7.03853069e-26f});
    std::string ply = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(points.size()) +
                      "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
                      "property float nz\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
    char number[32];
    for (const auto& p : points) {
        for (float v : p) ply.append(number, textio::FormatRoundTrip(v, number)).append(" ");
        ply += "0 0 1 200 100 50\n";
    }
    WriteWholeFile("cloud.ply", ply);
    auto [status, output] = RunTool("pcl_ply2pcd cloud.ply cloud.pcd");
    ASSERT_EQ(status, 0) << output;
    for (const char* mode : {"0", "1", "2"}) {
        const std::string file = std::string("cloud-") + mode + ".pcd";
        // ASCII with nine digits, which keep every float.
        std::tie(status, output) = RunTool(std::string("pcl_convert_pcd_ascii_binary cloud.pcd ") + file + " " + mode +
                                           (mode[0] == '0' ? " 9" : ""));
        ASSERT_EQ(status, 0) << output;
        const ExchangeMesh cloud = ReadFile(file);
        ExpectSameBits(cloud, points, file);
        EXPECT_EQ(cloud.skippedPoints, 0u);
    }
    // An organised cloud with holes, as the library keeps it in each encoding.
    std::string organised = Header(Cloud("FIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\n", 3, 2), "ascii");
    for (const auto& p : kOrganised) {
        for (float v : p) organised += std::isnan(v) ? "nan " : std::to_string(v) + " ";
        organised += "16711680\n";
    }
    WriteWholeFile("organised.pcd", organised);
    for (const char* mode : {"1", "2"}) {
        const std::string file = std::string("organised-") + mode + ".pcd";
        std::tie(status, output) =
            RunTool(std::string("pcl_convert_pcd_ascii_binary organised.pcd ") + file + " " + mode);
        ASSERT_EQ(status, 0) << output;
        const ExchangeMesh cloud = ReadFile(file);
        ExpectSameBits(cloud, kOrganisedPoints, file);
        EXPECT_EQ(cloud.skippedPoints, 2u) << file;
    }
}

TEST(PcdSamples, TheLibrarysThreeEncodingsOfOneCloudReadAlike) {
    const std::string data = std::string(PAVIO_TEST_DATA) + "/formats/pcd/";
    const ExchangeMesh ascii = ReadFile(data + "cloud-ascii.pcd");
    ASSERT_EQ(ascii.points.size(), 20u);
    EXPECT_EQ(ascii.points[1], (ModelPoint{1000.45831f, -18.2999992f, 0.00841470994f}));
    for (const char* file : {"cloud-binary.pcd", "cloud-compressed.pcd"})
        ExpectSameBits(ReadFile(data + file), PointsOf(ascii), file);
    const ExchangeMesh organised = ReadFile(data + "organised-compressed.pcd");
    ExpectSameBits(organised, kOrganisedPoints, "organised-compressed.pcd");
    EXPECT_EQ(organised.skippedPoints, 2u);
}

}  // namespace
}  // namespace pavio

// ---- through the document ----

namespace pavio::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(Pcd, GoodFileTest,
                         ::testing::Values(GoodCase{"Pcd",
                                                    "cloud.pcd",
                                                    [] {
                                                        return std::string(
                                                            "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\n"
                                                            "WIDTH 4\nHEIGHT 1\nPOINTS 4\nDATA ascii\n0 0 0\n1 0 0\n"
                                                            "1 1 0.5\n0 1 -0.25\n");
                                                    },
                                                    kSquare,
                                                    {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Points without coordinates are no fault of the file: read under the points dialog, told on the message line.
TEST_F(ExchangeTest, APcdsPointsLeftOutAreToldOnTheMessageLine) {
    const std::string head = "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nWIDTH 3\nHEIGHT 1\nPOINTS 3\n";
    ASSERT_TRUE(Import("scan.pcd", head + "DATA ascii\n1 2 3\nnan 0 0\n4 5 6\n"));
    EXPECT_EQ(PointsOf(store), (Points{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.statusLines, std::vector<std::string>{"scan.pcd: tralasciato 1 punto senza coordinate (NaN)"});
    ASSERT_FALSE(ui.waitEvents.empty());
    EXPECT_EQ(ui.waitEvents.front().kind, WaitDialogKind::PointsLoad);
    EXPECT_EQ(ui.Positions(wait::kPointsBar), (std::vector<std::int64_t>{0, 1, 2}));
    ASSERT_TRUE(Import("full.pcd", head + "DATA ascii\n1 2 3\n0 0 0\n4 5 6\n"));
    EXPECT_EQ(ui.statusLines.size(), 1u);
}

}  // namespace
}  // namespace pavio::testing
