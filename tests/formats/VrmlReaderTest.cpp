// The VRML line reader: on small texts (header, keywords, list layouts, every
// way a file can fail), its line scans against the C library's sscanf, long
// lists against an sscanf loop, and the import command through the document.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "formats/VrmlReader.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/TempDir.h"
#include "textio/AtomicTextWriter.h"
#include "textio/RecordReader.h"

namespace pavio::testing {
namespace {

using Triple = std::vector<float>;

// Turns the points into plain float lists, so that a test can write the expected points as brace
// lists. EXPECT_EQ then compares exactly, with no tolerance, so expected values must be the very
// floats the reader yields.
std::vector<Triple> PointsOf(const VrmlModel& m) {
    std::vector<Triple> out;
    for (const ModelPoint& p : m.points) out.push_back({p.x, p.y, p.z});
    return out;
}

// Each triangle becomes {vertexA, vertexB, vertexC} in stored order, so a face with the same
// corners in another order counts as a difference.
std::vector<std::vector<int>> TrianglesOf(const VrmlModel& m) {
    std::vector<std::vector<int>> out;
    for (const ModelTriangle& t : m.triangles) out.push_back({t.vertexA, t.vertexB, t.vertexC});
    return out;
}

// Returns the content of a fixture file, for the tests that pass text to ReadVrml. The import
// tests need the path instead and take it from FixturePath.
std::string Fixture(const char* name) { return testing::ReadWholeFile(std::string(PAVIO_TEST_DATA) + "/vrml/" + name); }

// A shape both versions read: "point [" and "coordIndex [" on their own lines.
const std::string kBody =
    "Coordinate3 {\n"
    "point [\n"
    "0 0 0,\n"
    "1 0 0,\n"
    "0 1 0,\n"
    "]\n"
    "}\n"
    "IndexedFaceSet {\n"
    "coordIndex [\n"
    "0, 1, 2, -1,\n"
    "]\n"
    "}\n";

// Every case puts a different first line before the same body, which either version can read, so
// the outcome depends on the header alone. "#VRML V1.0" has exactly ten characters and is enough,
// while "#VRML V2." has nine and is rejected.
TEST(VrmlReader, HeaderDecidesTheVersionOnItsFirstTenCharacters) {
    struct Case {
        const char* header;
        int version;  // 0: rejected
    } cases[] = {
        {"#VRML V2.0 utf8", 2},
        {"#vrml v2.0", 2},
        {"#VrMl v1.0 ascii and more", 1},
        {"#VRML V1.0", 1},
        {"  #VRML V2.0 utf8", 0},  // not trimmed
        {"#VRML V3.0 utf8", 0},
        {"#VRML V2.", 0},
        {"VRML V2.0 utf8", 0},
        {"", 0},
        {"\xEF\xBB\xBF#VRML V2.0 utf8", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // An empty header still leaves a line end here, so that case is a file with an empty first
        // line. The file with no text at all is tested after the loop, as it has its own message.
        const std::string text = std::string(c.header) + "\n" + kBody;
        if (c.version) {
            EXPECT_EQ(ReadVrml(text, "t.wrl").version, c.version);
        } else {
            // ADD_FAILURE is reached only when ReadVrml returns instead of throwing. An exception
            // of another type passes the catch and fails the test through the framework.
            try {
                ReadVrml(text, "t.wrl");
                ADD_FAILURE() << "read";
            } catch (const textio::TextFileError& e) {
                // What was found is shown, a byte order mark too.
                const std::string header = c.header;
                // The end of the message has three forms: an empty line is described in words, a
                // byte order mark is spelled out as <U+FEFF>, and other text is quoted as it
                // stands.
                const std::string found = header.empty()        ? ", trovata una riga vuota"
                                          : header[0] == '\xEF' ? ", trovato \"<U+FEFF>#VRML V2.0 utf8\""
                                                                : ", trovato \"" + header + "\"";
                const std::string expected =
                    "Errore!! Il file t.wrl non è un file VRML 1.0 o 2.0: la prima riga non "
                    "inizia con \"#VRML V1.0\" né con \"#VRML V2.0\"" +
                    found;
                // rfind with start 0 can match only at the beginning, so this is a prefix test:
                // the message may go on after the expected text.
                EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
            }
        }
    }
    try {
        ReadVrml("", "t.wrl");
        ADD_FAILURE() << "read";
    } catch (const textio::TextFileError& e) {
        EXPECT_NE(std::string(e.what()).find(": il file è vuoto"), std::string::npos) << e.what();
    }
}

// Leading spaces before a keyword are accepted but a leading tab is not, and a trailing blank or
// anything else on the line also prevents the match. Letter case is ignored.
TEST(VrmlReader, KeywordsMatchInAnyCaseOnlyAloneOnTheirLine) {
    // A decoy list before the real one; the decoy's points are read only when its keyword line matches.
    struct Case {
        // The forms without a bracket bring their own "[" line, because a bare keyword makes the
        // reader skip the line after it. Without that line a matching decoy would lose its point
        // "9 9 9".
        const char* decoy;
        bool matches;
    } cases[] = {
        {"POINT\n[", true},        {"   PoInT\n[", true},    {"point \n[", false}, {"\tpoint\n[", false},
        {"point 9 9 9\n[", false}, {"points\n[", false},     {"#point\n[", false}, {"point [ \n[", false},
        {"\tpoint [", false},      {"point [ 9 9 9", false}, {"point[", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decoy);
        // Both lists hold one point, so the face 0, 0, 0 is in range whichever list is read. For
        // "POINT\n[" the result is 9 9 9; for "points\n[" the search goes on to the later "point"
        // and gives 1 2 3.
        const std::string text = std::string("#VRML V2.0 utf8\n") + c.decoy +
                                 "\n9 9 9,\n]\n"
                                 "point\n[\n1 2 3,\n]\n"
                                 "coordIndex\n[\n0, 0, 0, -1,\n]\n";
        const VrmlModel m = ReadVrml(text, "t.wrl");
        EXPECT_EQ(PointsOf(m), (std::vector<Triple>{c.matches ? Triple{9, 9, 9} : Triple{1, 2, 3}}));
    }
}

// After a bare keyword the next line is dropped whatever it holds, and the list starts on the line
// after that.
TEST(VrmlReader, Version2KeywordLinesSkipTheLineAfterThem) {
    // Read from a CR LF file; the skipped lines hold text, not "[".
    const VrmlModel m = ReadVrml(Fixture("v2_keyword_lines.wrl"), "v2_keyword_lines.wrl");
    EXPECT_EQ(m.version, 2);
    EXPECT_EQ(PointsOf(m), (std::vector<Triple>{{-1.5f, 20, 0.25f}, {3, -4, 0.1f}, {0.5f, 0.5f, 0.5f}}));
    EXPECT_EQ(TrianglesOf(m), (std::vector<std::vector<int>>{{0, 1, 2}, {2, 1, 0}}));

    // The skipped line is skipped even when it closes the list.
    const VrmlModel closed = ReadVrml("#VRML V2.0\npoint\n]\n1 2 3,\n]\ncoordindex\n]\n0,0,0,-1\n]\n", "t.wrl");
    // The first "]" stands right after "point" and is dropped as the skipped line, so "1 2 3," is
    // still read and the second "]" ends the list. The same happens after "coordindex".
    EXPECT_EQ(PointsOf(closed), (std::vector<Triple>{{1, 2, 3}}));
    EXPECT_EQ(TrianglesOf(closed), (std::vector<std::vector<int>>{{0, 0, 0}}));
}

// A version 2 file may hold lists in both layouts. When the bare keyword lines give a complete
// model, that model wins, even if the "point [" lists before it are complete too; otherwise the
// single-line lists are used.
TEST(VrmlReader, SingleLineKeywordsGiveWayWhereTheKeywordLineLayoutReadsTheFile) {
    const std::string v2 = "#VRML V2.0 utf8\n";
    // Two points, against one in the "point [" lists. The faces 1, 0, 1 and 1, 1, 1 are therefore
    // valid only with this list, so points of one layout mixed with faces of the other would fail
    // the range check.
    const std::string bare = "point\n[\n1 2 3,\n4 5 6,\n]\n";
    struct Case {
        std::string text;
        std::vector<Triple> points;
        std::vector<std::vector<int>> triangles;
    } cases[] = {
        // Pavio's own layout alone.
        {v2 + "point [\n9 9 9,\n]\ncoordIndex [\n0, 0, 0, -1,\n]\n", {{9, 9, 9}}, {{0, 0, 0}}},
        // A "point" list after a "point [" one: the original layout reads the later one.
        {v2 + "point [\n9 9 9,\n]\n" + bare + "coordIndex\n[\n0, 0, 0, -1,\n]\n", {{1, 2, 3}, {4, 5, 6}}, {{0, 0, 0}}},
        // ... also when it stands inside the "point [" list, or after everything that list's shape holds.
        {v2 + "point [\n" + bare + "coordIndex\n[\n1, 0, 1, -1,\n]\n", {{1, 2, 3}, {4, 5, 6}}, {{1, 0, 1}}},
        {v2 + "point [\n9 9 9,\n]\ncoordIndex [\n0, 0, 0, -1,\n]\n" + bare + "coordIndex\n[\n1, 1, 1, -1,\n]\n",
         {{1, 2, 3}, {4, 5, 6}},
         {{1, 1, 1}}},
        // A "coordIndex" list after a "coordIndex [" one.
        {v2 + bare + "coordIndex [\n0, 0, 0, -1,\n]\ncoordIndex\n[\n1, 1, 1, -1,\n]\n",
         {{1, 2, 3}, {4, 5, 6}},
         {{1, 1, 1}}},
        // The later "point" list is never closed: the original layout does not read the file, Pavio's does.
        {v2 + "point [\n9 9 9,\n]\ncoordIndex [\n0, 0, 0, -1,\n]\npoint\n[\n1 2 3,\n", {{9, 9, 9}}, {{0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const VrmlModel m = ReadVrml(c.text, "t.wrl");
        EXPECT_EQ(PointsOf(m), c.points);
        EXPECT_EQ(TrianglesOf(m), c.triangles);
    }
}

// The points span 0 to 2 in x, 0 to 4 in y and 0 to 1 in z, which gives the three bounds checked
// at the end. The values are exact in binary, so plain equality is enough.
TEST(VrmlReader, Version1NeedsTheFaceSetBeforeItsIndexListAndReadsOnlyTheFirstShape) {
    const VrmlModel m = ReadVrml(Fixture("v1_faceset.wrl"), "v1_faceset.wrl");
    EXPECT_EQ(m.version, 1);
    EXPECT_EQ(PointsOf(m), (std::vector<Triple>{{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {2, 4, 1}}));
    EXPECT_EQ(TrianglesOf(m), (std::vector<std::vector<int>>{{0, 1, 2}, {1, 3, 2}, {0, 1, 3}}));
    EXPECT_EQ(m.bounds.minX, 0);
    EXPECT_EQ(m.bounds.maxY, 4);
    EXPECT_EQ(m.bounds.maxZ, 1);
}

// A line needs only its first three numbers. What follows them is ignored, and so is a missing
// comma after a point. Four points are read, which makes index 3 in the last two faces valid.
TEST(VrmlReader, PointAndFaceLinesInTheFormsFilesUse) {
    const std::string text =
        "#VRML V2.0 utf8\n"
        "point [\n"
        "         1.500000 -2.000000 0.125000,\n"
        "1e2 -2.5E-1 +3e+0\n"
        "4 5 6, 7 8 9,\n"  // two points on a line: the first
        "\t.5 5. -.5\n"
        "   ]\n"  // leading spaces are trimmed
        "coordIndex [\n"
        "        0, 1, 2, -1,\n"
        "0,1,2,-1,\n"
        "3, 2, 1, 0, -1,\n"  // four vertices: the first three
        "1, 2, 3 , -1,\n"    // a blank before the last comma ends the scan after the triangle
        "]\n";
    const VrmlModel m = ReadVrml(text, "t.wrl");
    EXPECT_EQ(PointsOf(m), (std::vector<Triple>{{1.5f, -2, 0.125f}, {100, -0.25f, 3}, {4, 5, 6}, {0.5f, 5, -0.5f}}));
    EXPECT_EQ(TrianglesOf(m), (std::vector<std::vector<int>>{{0, 1, 2}, {0, 1, 2}, {3, 2, 1}, {1, 2, 3}}));
}

// The long lines carry a real point and a real face, followed by three million blanks. If work is
// split by size, a share can begin and end inside such a line, and its numbers must still be read
// exactly once.
TEST(VrmlReader, OverlongLinesAnywhereInAList) {
    // Lines longer than a thread's share of the text, at the start and at the very end of what is read.
    std::string text = "#VRML V2.0 utf8\npoint [\n1 2 3," + std::string(3000000, ' ') + "\n";
    for (int i = 0; i < 1000; ++i) text += "4 5 6,\n";
    text += "]\ncoordIndex [\n";
    for (int i = 0; i < 1000; ++i) text += "0, 1, 2, -1,\n";
    text += "2, 1, 0, -1," + std::string(3000000, ' ') + "\n]\n";
    const VrmlModel m = ReadVrml(text, "t.wrl");
    // One point on the long line plus 1000 short ones. The triangles add up the same way, with the
    // long line last, so back() must be 2, 1, 0.
    ASSERT_EQ(m.points.size(), 1001u);
    EXPECT_EQ(m.points[0], (ModelPoint{1, 2, 3}));
    ASSERT_EQ(m.triangles.size(), 1001u);
    EXPECT_EQ(m.triangles.back(), (ModelTriangle{2, 1, 0}));
}

// With no points the minimum stays at kStart and the maximum at -kStart, so the box is inverted.
// Code that uses the bounds must expect a minimum greater than the maximum.
TEST(VrmlReader, EmptyListsLeaveTheBoundsAtTheirStart) {
    const VrmlModel m = ReadVrml("#VRML V2.0 utf8\npoint [\n]\ncoordIndex [\n]\n", "t.wrl");
    EXPECT_TRUE(m.points.empty());
    EXPECT_TRUE(m.triangles.empty());
    EXPECT_EQ(m.bounds.minX, BoundsTracker::kStart);
    EXPECT_EQ(m.bounds.maxZ, -BoundsTracker::kStart);
}

// Here the whole message is compared, line number included. Some messages depend on the version:
// version 1 names only "point [" as the start of the list, version 2 names "point" as well.
TEST(VrmlReader, FailuresNameTheFileAndWhatWasMissing) {
    const std::string v1 = "#VRML V1.0 ascii\n";
    const std::string v2 = "#VRML V2.0 utf8\n";
    const std::string points = "point [\n0 0 0,\n1 0 0,\n0 1 0,\n]\n";
    auto ended = [](int line) {
        return "Errore!! Il file t.wrl è terminato alla riga " + std::to_string(line) + ", prima ";
    };
    // Quoted text in these messages is limited: of 60 characters the first 40 are shown and then
    // "...". A tab appears as \x09.
    const std::string invalid = "Errore!! Il file t.wrl non è valido alla riga ";
    struct Case {
        // A closing line may have spaces before the bracket but nothing after it. "] " and a tab
        // followed by "]" are therefore taken as point lines and fail for lack of coordinates.
        std::string text;
        std::string message;
    } cases[] = {
        {v1 + "point\n[\n1 2 3,\n]\n", ended(5) + "dell'inizio della lista dei punti (una riga \"point [\")"},
        {v2 + "Coordinate {\n", ended(2) + "dell'inizio della lista dei punti (una riga \"point\" o \"point [\")"},
        {v2 + "point", ended(2) + "della fine della lista dei punti (una riga \"]\")"},
        {v2 + "point [\n1 2 3,\n", ended(3) + "della fine della lista dei punti (una riga \"]\")"},
        {v1 + points + "coordIndex [\n0, 1, 2, -1,\n]\n",
         ended(9) + "dell'insieme di facce (una riga \"IndexedFaceSet {\")"},
        {v1 + points + "IndexedFaceSet {\ncoordIndex\n",
         ended(8) + "dell'inizio della lista degli indici (una riga \"coordIndex [\")"},
        {v2 + points + "colorIndex [\n]\n",
         ended(8) + "dell'inizio della lista degli indici (una riga \"coordIndex\" o \"coordIndex [\")"},
        {v2 + points + "coordIndex\n", ended(7) + "della fine della lista degli indici (una riga \"]\")"},
        {v2 + points + "coordIndex [\n0, 1, 2, -1,", ended(8) + "della fine della lista degli indici (una riga \"]\")"},
        // Lines that do not supply their numbers: the first of a list, and one after a good line.
        {v2 + "point [\n1 2\n]\n", invalid + "3: attese le tre coordinate di un punto, trovato \"1 2\""},
        {v2 + "point [\n1 2 3,\n4,5,6\n]\n", invalid + "4: attese le tre coordinate di un punto, trovato \"4,5,6\""},
        {v2 + "point [\n1 2 3,\n\n]\n", invalid + "4: attese le tre coordinate di un punto, trovata una riga vuota"},
        {v2 + "point [\n1 2 3,\n] \n]\n", invalid + "4: attese le tre coordinate di un punto, trovato \"] \""},
        {v2 + "point [\n1 2 3,\n\t]\n]\n", invalid + "4: attese le tre coordinate di un punto, trovato \"\\x09]\""},
        {v2 + points + "coordIndex [\n0 , 1, 2, -1,\n]\n",
         invalid + "8: attesi tre indici di punto separati da virgole, trovato \"0 , 1, 2, -1,\""},
        {v2 + points + "coordIndex [\n0, 1, 2, -1,\n1, 2,\n]\n",
         invalid + "9: attesi tre indici di punto separati da virgole, trovato \"1, 2,\""},
        {v2 + "point [\n" + std::string(60, '7') + "\n]\n",
         invalid + "3: attese le tre coordinate di un punto, trovato \"" + std::string(40, '7') + "...\""},
        // Faces using points the file does not have.
        {v2 + points + "coordIndex [\n0, 1, 3, -1,\n]\n",
         invalid + "8: la faccia usa il punto 3, ma i punti letti sono 3"},
        {v2 + points + "coordIndex [\n-1, 0, 1, -1,\n]\n",
         invalid + "8: la faccia usa il punto -1, ma i punti letti sono 3"},
        {v2 + points + "coordIndex [\n4294967296, 1, 2, -1,\n]\n",  // would wrap to 0 as a 32-bit integer
         invalid + "8: la faccia usa il punto 4294967296, ma i punti letti sono 3"},
        {v2 + "point [\n]\ncoordIndex [\n0, 0, 0, -1,\n]\n",
         invalid + "5: la faccia usa il punto 0, ma i punti letti sono 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ReadVrml(c.text, "t.wrl");
            ADD_FAILURE() << "read";
        } catch (const textio::TextFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// ---- the line scans ----

std::uint32_t Bits(float f) {
    // Comparing bit patterns tells -0 from 0 and lets a NaN equal an identical NaN, neither of
    // which == on floats does. memcpy gets at the bits without breaking the aliasing rules.
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The expected results are not written down but taken from the C library at run time, so
// ScanPointLine has to agree with it on odd input too: incomplete exponents, hexadecimal numbers,
// infinities, NaN, overflow and underflow.
TEST(VrmlScan, PointLinesMatchFormattedInput) {
    const char* const lines[] = {
        "1 2 3",
        "1.5 -2 0,",
        "0.000000 0.000000 0.000000,",
        "1.500000 -2.000000 0.125000,",
        "1e5 2E-3 +4",
        "1.5e+2 -2.5E-1 +3e+0,",
        "1 2 3, 4 5 6,",  // two points: the first
        "1\t2\t3",
        "1\r2\v3\f",
        "1,2,3",  // the comma stops the second number
        "1, 2, 3,",
        "1 2",
        "",
        "   ",
        "abc",
        "1 2 3abc",
        ".5 5. -.5",
        ". 1 2",
        "-. 1 2",
        "+ 1 2",
        "+",
        "-",
        "1e 2 3",  // an exponent without digits is consumed, the number is 1
        "1e+ 2 3",
        "1E- 2 3",
        "1e5e5 2 3",
        "1.2.3 4 5",
        "1e5.3 4 5",
        ".e5 1 2",
        "e5 1 2",
        "00x5 1 2",
        "0x1p3 0X1.8P1 -0x.8",
        "0x 1 2",
        "0xg 1 2",
        "0x.p1 1 2",
        "0x1e 1 2",
        "-0 +0 -0.0",
        "inf -INFINITY +Inf",
        "nan -NaN NAN",
        "infx 1 2",
        "infi 1 2",
        "infinit 1 2",
        "nan(1) 2 3",
        "na 1 2",
        "3.4028235e38 3.4028236e38 3.5e38",  // the largest float, and past it
        "1e39 -1e39 1e-50",
        "-1e-50 1e-45 7e-46",                                     // underflow and the smallest subnormals
        "1.00000005960464477539 1.0000000596046447754 16777217",  // halfway cases
        "123456789012345678901234567890 0.1 0.2",
        // Decimals whose nearest double lies exactly halfway between two floats, on the side of the odd one.
        "72.78423690795898 39.04445457458496 43.07132148742676",
        "67.42407608032227 518.8923034667969 16777217",
        "0.000000000000000000000000000000000000000000000001 1 1",
        "  -12.75   8  -0.0625  ",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(std::string("line \"") + line + "\"");
        // Both arrays start at -7, so values that were not converted are compared as well. For
        // "1,2,3" the count is 1, and the second and third places must still hold -7 on both
        // sides.
        float expected[3] = {-7.0f, -7.0f, -7.0f};
        int expectedCount = std::sscanf(line, "%f %f %f", &expected[0], &expected[1], &expected[2]);
        // sscanf returns EOF, a negative number, when the text ends before the first conversion,
        // as with "" or "   ". ScanPointLine reports 0 there, so the two are brought into line.
        if (expectedCount < 0) expectedCount = 0;
        float got[3] = {-7.0f, -7.0f, -7.0f};
        EXPECT_EQ(ScanPointLine(line, got), expectedCount);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(Bits(got[k]), Bits(expected[k])) << "value " << k;
    }
}

// Adds 200000 generated lines to the fixed table. The seed is constant, so a failure comes back
// when the same build is run again.
TEST(VrmlScan, RandomDecimalsAndFloatTiesMatchFormattedInput) {
    std::mt19937_64 random(2401);
    std::uniform_int_distribution<int> length(1, 21);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> coin(0, 3);
    // Makes a number of 1 to 21 digits, negative about once in four. The point position runs from
    // -1 to the digit count: -1 gives no point, 0 gives ".407", 1 gives "4.07" and 3 gives "407."
    // for three digits.
    auto number = [&] {
        std::string text = coin(random) == 0 ? "-" : "";
        const int digits = length(random);
        const int point = std::uniform_int_distribution<int>(-1, digits)(random);
        for (int i = 0; i < digits; ++i) {
            if (i == point) text += '.';
            text += static_cast<char>('0' + digit(random));
        }
        // The loop ends before i reaches the digit count, so a point after the last digit has to
        // be added here.
        if (point == digits) text += '.';
        return text;
    };
    // Decimals of 15 to 17 digits next to a point halfway between two floats: their nearest double can be
    // that halfway point itself, where rounding through a double would go wrong.
    std::uniform_real_distribution<float> magnitude(1e-3f, 1e7f);
    // Takes a float and the next one above it and prints their midpoint, which a double holds
    // exactly. For 1 the midpoint is 1 + 2^-24, printed with 17 digits as 1.0000000596046448. That
    // text is slightly above the midpoint and must round up, yet its nearest double is the
    // midpoint itself.
    auto tie = [&] {
        const float f = magnitude(random);
        const double halfway = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2e7f))) / 2;
        char text[64];
        // The precision is 15, 16 or 17 digits. 17 are enough to give back the same double, while
        // fewer may land on a neighbouring one, so both sides of the tie are met.
        std::snprintf(text, sizeof text, "%.*g", 15 + static_cast<int>(random() % 3), halfway);
        return std::string(text);
    };
    for (int n = 0; n < 200000; ++n) {
        // Even rounds put a near tie in the first place and odd rounds a free decimal; the other
        // two numbers are always free decimals. The trailing comma matches the usual form of a
        // point line.
        const std::string line = (n % 2 == 0 ? tie() : number()) + " " + number() + " " + number() + ",";
        float expected[3] = {-7.0f, -7.0f, -7.0f};
        const int expectedCount = std::sscanf(line.c_str(), "%f %f %f", &expected[0], &expected[1], &expected[2]);
        float got[3] = {-7.0f, -7.0f, -7.0f};
        // ASSERT rather than EXPECT, so the first difference stops the test instead of being
        // repeated for many of the lines.
        ASSERT_EQ(ScanPointLine(line, got), expectedCount) << line;
        for (int k = 0; k < 3; ++k) ASSERT_EQ(Bits(got[k]), Bits(expected[k])) << line << " value " << k;
    }
}

// In the format a comma must follow the number directly, while blanks before a number are skipped.
// "0, 1 , 2, -1" therefore gives 2 values, and "0, 1, 2 , -1" gives 3, which is still enough for a
// triangle.
TEST(VrmlScan, FaceLinesMatchFormattedInput) {
    const char* const lines[] = {
        "0, 1, 2, -1,",
        "0,1,2,-1,",
        "0, 1, 2, 3, -1,",  // four vertices: the first three make the triangle
        "0 ,1,2,-1",        // a blank before a comma stops the scan
        "0, 1 , 2, -1",
        "0, 1, 2 , -1",
        "0, 1, 2",
        "0, 1, 2,",
        "0, 1",
        "",
        "  ",
        "-1",
        "+3,+4,-5,6",
        "1,,2,3",
        "1, x",
        " 7,\t8,\v9,\r10",
        "1e3,2,3,4",
        "0x10,1,2,3",
        "- 1,2,3,4",
        "+,1,2,3",
        "1 2 3 4",
        "1;2;3;4",
        "0012,0,0,0",
        "2147483648,1,2,3",
        "99999999999999999999,1,2,-99999999999999999999",
        "4294967296, 1, 2, -1,",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(std::string("line \"") + line + "\"");
        // The comparison needs a long of 64 bits. 2147483648 and 4294967296 must arrive unwrapped
        // on both sides, since ReadVrml relies on the full value to reject an index that would
        // become 0 in 32 bits.
        long expected[4] = {-7, -7, -7, -7};
        int expectedCount =
            std::sscanf(line, "%ld,%ld,%ld,%ld", &expected[0], &expected[1], &expected[2], &expected[3]);
        if (expectedCount < 0) expectedCount = 0;
        std::int64_t got[4] = {-7, -7, -7, -7};
        EXPECT_EQ(ScanFaceLine(line, got), expectedCount);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], expected[k]) << "value " << k;
    }
}

// ---- long lists, read on several threads ----

constexpr int kPoints = 70000;
// More triangles than points, so the index i % kPoints starts again at 0 after 70000 faces.
constexpr int kTriangles = 90000;

// The lists are long enough to be divided among threads. The result must not depend on the
// division: order is kept, the first bad line is the one reported, and the first "]" ends the
// list.
TEST(VrmlLarge, ImportEqualsAnSscanfLoopAndReportsTheFirstBadLine) {
    // Point lines in varied forms, read one by one with sscanf for the expected values.
    std::mt19937 random(62);
    // The forms mix separators, precision, exponents and signs, and the third leaves extra text
    // after the point. Each line is built from one form with its own three coordinates.
    const char* const forms[] = {"%.9g %.9g %.9g,", "  %f\t%f %f", "%.3e %.2f %.12g , 9", "+%.1f -%.0f %.5e"};
    std::string text = "#VRML V2.0 utf8\npoint [\n";
    std::vector<ModelPoint> expected;
    // The range starts at 0 because the last form writes its own signs: a negative value would
    // give "+-" or "--" and no longer be a number.
    std::uniform_real_distribution<float> coordinate(0.0f, 3000.0f);
    for (int i = 0; i < kPoints; ++i) {
        char line[256];
        // The order in which the three random values are drawn is up to the compiler. This does no
        // harm, as the expected point is read back from the finished line, with the rounding of
        // its format included.
        std::snprintf(line, sizeof line, forms[i % 4], coordinate(random), coordinate(random), coordinate(random));
        float x, y, z;
        ASSERT_EQ(std::sscanf(line, "%f %f %f", &x, &y, &z), 3) << line;
        expected.push_back({x, y, z});
        // The indent cycles through 0, 1 and 2 spaces while the forms cycle through four, so each
        // form meets each indent.
        text += std::string(i % 3, ' ') + line + "\n";
    }
    text += "]\ncoordIndex [\n";
    std::vector<ModelTriangle> triangles;
    for (int i = 0; i < kTriangles; ++i) {
        // The remainders keep every index between 0 and 69999. The largest product, 89999 * 13 =
        // 1169987, is far within an int.
        const ModelTriangle t{i % kPoints, (i * 7) % kPoints, (i * 13) % kPoints};
        triangles.push_back(t);
        // Odd faces are written tightly and without a final comma, even ones with an indent,
        // blanks and a final comma.
        text += (i % 2 ? std::to_string(t.vertexA) + "," + std::to_string(t.vertexB) + "," + std::to_string(t.vertexC) +
                             ",-1"
                       : "    " + std::to_string(t.vertexA) + ", " + std::to_string(t.vertexB) + ", " +
                             std::to_string(t.vertexC) + ", -1,") +
                "\n";
    }
    text += "]\n";

    const VrmlModel m = ReadVrml(text, "big.wrl");
    ASSERT_EQ(m.points.size(), expected.size());
    EXPECT_TRUE(m.points == expected);
    EXPECT_TRUE(m.triangles == triangles);

    // The same through the file, read in buffers of several sizes, also with CR LF line ends and with
    // lines longer than the buffer (a comment before the points, blanks after a point).
    testing::ScopedTempDir dir;
    std::string crlf;
    // Only the line ends change, so the expected points and triangles stay the same for this
    // variant.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string longLines = text;
    // The comment goes in directly after the header line, as the header must remain the first
    // line.
    longLines.insert(longLines.find('\n') + 1, "#" + std::string(300000, 'x') + "\n");
    // "point [" has 7 characters, so adding 8 also passes its line end and lands on the first
    // point line. The search then finds the end of that line, where the blanks go in after the
    // point.
    const std::size_t second = longLines.find('\n', longLines.find("point [") + 8);
    longLines.insert(second, std::string(200000, ' '));
    // A long rest after the lists, which is looked through for the other layout's keyword lines.
    std::string tail = "colorIndex [\n";
    for (int i = 0; i < kTriangles; ++i) tail += "        1, 2, 3, -1,\n";
    tail += "]\n";
    const std::string withTail = text + tail;
    // With bare keyword lists behind the tail the other layout reads the whole file, so the result
    // becomes one point and one triangle in place of the long lists.
    const std::string withOtherLayout = withTail + "point\n[\n1 2 3,\n]\ncoordIndex\n[\n0, 0, 0, -1,\n]\n";
    for (const std::string* variant :
         std::vector<const std::string*>{&text, &crlf, &longLines, &withTail, &withOtherLayout}) {
        testing::WriteWholeFile(dir.File("big.wrl"), *variant);
        // Compares addresses, not contents: the list holds pointers to the local strings
        // themselves, so this picks out the one variant with a different expected model.
        if (variant == &withOtherLayout) {
            for (std::size_t buffer : {std::size_t{4096}, std::size_t{8} << 20}) {
                const std::optional<VrmlModel> other = ReadVrml(*variant, "big.wrl", buffer);
                ASSERT_TRUE(other);
                EXPECT_EQ(other->points, (std::vector<ModelPoint>{{1, 2, 3}}));
                EXPECT_EQ(other->triangles, (std::vector<ModelTriangle>{{0, 0, 0}}));
            }
            continue;
        }
        // The sizes run from 4 KiB to 8 MiB. The comment line of 300000 characters and the 200000
        // blanks exceed the first two, so a single line has to be put together from several
        // buffers there.
        for (std::size_t buffer : {std::size_t{4096}, std::size_t{65536}, std::size_t{1} << 20, std::size_t{8} << 20}) {
            SCOPED_TRACE(buffer);
            const std::optional<VrmlModel> fromFile = ReadVrml(*variant, "big.wrl", buffer);
            ASSERT_TRUE(fromFile);
            EXPECT_TRUE(fromFile->points == expected);
            EXPECT_TRUE(fromFile->triangles == triangles);
        }
    }

    // Two bad lines far apart, the later one in an earlier-finishing slot: the first is named.
    auto lineStart = [&](const std::string& s, int number) {
        std::size_t pos = 0;
        for (int i = 1; i < number; ++i) pos = s.find('\n', pos) + 1;
        return pos;
    };
    // Replaces the content of a line and keeps its line end, so later lines keep their numbers and
    // calls can be nested in any order. The text is taken by value and the caller's copy stays
    // intact.
    auto breakLine = [&](std::string s, int number, const std::string& replacement) {
        const std::size_t begin = lineStart(s, number);
        return s.replace(begin, s.find('\n', begin) - begin, replacement);
    };
    // Checks the same message with and without an explicit buffer size, so the reported line
    // number cannot depend on how the text is cut into pieces.
    auto expectFailure = [&](const std::string& bad, const std::string& message) {
        try {
            ReadVrml(bad, "big.wrl");
            ADD_FAILURE() << "read";
        } catch (const textio::TextFileError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        testing::WriteWholeFile(dir.File("bad.wrl"), bad);
        try {
            ReadVrml(bad, "big.wrl", 65536);
            ADD_FAILURE() << "read";
        } catch (const textio::TextFileError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    };
    expectFailure(breakLine(breakLine(text, kPoints - 10, "1 2"), 40000, "7 8"),
                  "Errore!! Il file big.wrl non è valido alla riga 40000: attese le tre coordinate di un punto, "
                  "trovato \"7 8\"");
    const int beforeFaces = kPoints + 4;  // header, "point [", the points, "]", then the "coordIndex [" line
    expectFailure(
        breakLine(breakLine(text, beforeFaces + 80000, "0 , 1, 2, -1"), beforeFaces + 50000, "1, 2, 70000, -1,"),
        "Errore!! Il file big.wrl non è valido alla riga " + std::to_string(beforeFaces + 50000) +
            ": la faccia usa il punto 70000, ma i punti letti sono 70000");
    // The list ends at its first "]": a bad line after it, in a later slot, is never looked at.
    const VrmlModel ended =
        ReadVrml(breakLine(breakLine(text, beforeFaces + 80000, "garbage"), beforeFaces + 30000, "  ]"), "big.wrl");
    // The "]" took the place of face 30000, so the 29999 faces before it remain.
    EXPECT_TRUE(ended.triangles == std::vector<ModelTriangle>(triangles.begin(), triangles.begin() + 29999));
}

// ---- the import command ----

std::string FixturePath(const char* name) { return std::string(PAVIO_TEST_DATA) + "/vrml/" + name; }

// Adds nothing to VrmlFile; it gives the import tests a suite name of their own.
class VrmlImport : public VrmlFile {};

// A model is loaded first, so that a value the import failed to replace would show up as a
// leftover of the old one.
TEST_F(VrmlImport, ImportReplacesTheModelAndSetsTheFlagsOfEveryImport) {
    LoadPreviousModel();
    ui.AnswerOpen(FixturePath("v1_faceset.wrl"));
    ASSERT_TRUE(doc.OnImportVrml());

    EXPECT_EQ(ui.fileDialogs.at(0).defaultExtension, "wrl");
    EXPECT_EQ(ui.fileDialogs.at(0).initialName, "*.wrl");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(store.pointCount(), 4);
    EXPECT_EQ(store.points[3], (ModelPoint{2, 4, 1}));
    EXPECT_EQ(store.triangleCount(), 3);
    EXPECT_EQ(store.triangles[2], (ModelTriangle{0, 1, 3}));
    // The capacity equals the count: neither spare room nor the previous model's larger storage,
    // if any, is kept.
    EXPECT_EQ(store.points.capacity(), 4u);
    EXPECT_EQ(store.bboxMin, (Vec3f{0, 0, 0}));
    EXPECT_EQ(store.bboxMax, (Vec3f{2, 4, 1}));
    // The centre is the middle of the box, (0 + 2) / 2 = 1 in x and likewise 2 and 0.5. The scale
    // is 2 divided by the longest side, here 4 in y, which gives 0.5.
    EXPECT_EQ(store.centre, (Vec3f{1, 2, 0.5f}));
    EXPECT_EQ(store.scale, 0.5f);
    EXPECT_EQ(store.fileName, "v1_faceset.wrl");
    EXPECT_EQ(store.filePath, std::filesystem::absolute(FixturePath("v1_faceset.wrl")).string());
    EXPECT_FALSE(store.pointsOnly);
    EXPECT_FALSE(store.useFiltered);
    EXPECT_TRUE(store.modelChanged);
    EXPECT_TRUE(store.resetViewPending);
    EXPECT_TRUE(store.dataLoaded);

    // The wait cursor and the conversion dialog (no bar) span the reading.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"ChooseFileToOpen *.wrl", "BeginWaitCursor",
                                                "OpenWaitDialog CConvertWaitDlg", "EndWaitCursor"}));
    // The log records the opening of the dialog but has no entry for its closing, so the closing
    // is checked here. A cursor depth of 0 means that every begin had its end.
    ASSERT_EQ(ui.waitEvents.size(), 2u);
    EXPECT_EQ(ui.waitEvents[0].kind, WaitDialogKind::Convert);
    EXPECT_EQ(ui.waitEvents[1].op, testing::WaitEvent::Op::Close);
    EXPECT_EQ(ui.waitCursorDepth, 0);
}

// An import without points succeeds and still marks data as loaded, with the inverted start box in
// the store.
TEST_F(VrmlImport, EmptyPointListLeavesTheBoundsAtTheTrackersStart) {
    WriteWholeFile("empty.wrl", "#VRML V2.0 utf8\npoint [\n]\ncoordIndex [\n]\n");
    LoadPreviousModel();
    ui.AnswerOpen("empty.wrl");
    ASSERT_TRUE(doc.OnImportVrml());
    EXPECT_EQ(store.pointCount(), 0);
    EXPECT_EQ(store.triangleCount(), 0);
    EXPECT_EQ(store.bboxMin, (Vec3f{999999.875f, 999999.875f, 999999.875f}));
    EXPECT_EQ(store.bboxMax, (Vec3f{-999999.875f, -999999.875f, -999999.875f}));
    EXPECT_EQ(store.centre, (Vec3f{0, 0, 0}));
    // The side of the inverted box is -999999.875 - 999999.875 = -1999999.75, so the scale comes
    // out negative and tiny. It is not a division by zero, and the centre is still 0 because the
    // two ends cancel out.
    EXPECT_EQ(store.scale, 2.0f / -1999999.75f);
    EXPECT_TRUE(store.dataLoaded);
    EXPECT_FALSE(store.useFiltered);
}

// Covers failures on opening and failures on reading. In both, the command must return false, show
// exactly one message and leave the previous model in place.
TEST_F(VrmlImport, FailedImportShowsWhyAndKeepsTheWholeStore) {
    struct Case {
        const char* name;
        std::string text;  // empty: the file does not exist
        // Failures on opening give a fixed sentence, a line break, the full path and the reason.
        // Failures in the content give only the file name, within the reader's own message.
        std::string message;
    } cases[] = {
        {"missing.wrl", "",
         "Errore!! Impossibile aprire il file VRML richiesto\n" + dir.File("missing.wrl") +
             ": file o cartella inesistente"},
        {"folder.wrl", "",
         "Errore!! Impossibile aprire il file VRML richiesto\n" + dir.File("folder.wrl") + ": è una cartella"},
        {"bad_header.wrl", "#VRML V3.0\npoint [\n]\ncoordIndex [\n]\n",
         "Errore!! Il file bad_header.wrl non è un file VRML 1.0 o 2.0: la prima riga non inizia con \"#VRML "
         "V1.0\" né con \"#VRML V2.0\", trovato \"#VRML V3.0\""},
        {"cut.wrl", "#VRML V2.0 utf8\npoint [\n1 2 3,\n",
         "Errore!! Il file cut.wrl è terminato alla riga 3, prima della fine della lista dei punti (una riga \"]\")"},
        {"short_line.wrl", "#VRML V2.0 utf8\npoint [\n1 2 3,\n4 5\n]\ncoordIndex [\n]\n",
         "Errore!! Il file short_line.wrl non è valido alla riga 4: attese le tre coordinate di un punto, trovato "
         "\"4 5\""},
        {"range.wrl", "#VRML V2.0 utf8\npoint [\n1 2 3,\n]\ncoordIndex [\n0, 0, 1, -1,\n]\n",
         "Errore!! Il file range.wrl non è valido alla riga 6: la faccia usa il punto 1, ma i punti letti sono 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.text.empty()) WriteWholeFile(c.name, c.text);
        // The name is relative while the expected message has the path under dir, so the case
        // depends on dir being the current directory.
        if (std::string(c.name) == "folder.wrl") std::filesystem::create_directory(c.name);
        // The store and the interface are reset by assignment, so they stay the same objects for
        // doc, and messages or log entries of one case cannot reach the next. The reset must come
        // before LoadPreviousModel, or it would wipe the model that ExpectUnchanged looks for.
        store = ModelStore();
        ui = FakeUserInterface();
        LoadPreviousModel();
        ui.AnswerOpen(c.name);
        EXPECT_FALSE(doc.OnImportVrml());
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
        ExpectUnchanged();
        // The dialog and the cursor are gone before the message shows.
        EXPECT_EQ(ui.log.back(), "ShowMessage " + c.message);
    }
}

}  // namespace
}  // namespace pavio::testing
