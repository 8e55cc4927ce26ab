// The VRML line reader on small texts: header, keywords, list layouts, and
// every way a file can fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/VrmlReader.h"
#include "tests/support/TempDir.h"
#include "textio/AtomicTextWriter.h"
#include "textio/RecordReader.h"

namespace pavio {
namespace {

using Triple = std::vector<float>;

std::vector<Triple> PointsOf(const VrmlModel& m) {
    std::vector<Triple> out;
    for (const ModelPoint& p : m.points) out.push_back({p.x, p.y, p.z});
    return out;
}

std::vector<std::vector<int>> TrianglesOf(const VrmlModel& m) {
    std::vector<std::vector<int>> out;
    for (const ModelTriangle& t : m.triangles) out.push_back({t.vertexA, t.vertexB, t.vertexC});
    return out;
}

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
        const std::string text = std::string(c.header) + "\n" + kBody;
        if (c.version) {
            EXPECT_EQ(ReadVrml(text, "t.wrl").version, c.version);
        } else {
            try {
                ReadVrml(text, "t.wrl");
                ADD_FAILURE() << "read";
            } catch (const textio::TextFileError& e) {
                // What was found is shown, a byte order mark too.
                const std::string header = c.header;
                const std::string found = header.empty()        ? ", trovata una riga vuota"
                                          : header[0] == '\xEF' ? ", trovato \"<U+FEFF>#VRML V2.0 utf8\""
                                                                : ", trovato \"" + header + "\"";
                const std::string expected =
                    "Errore!! Il file t.wrl non è un file VRML 1.0 o 2.0: la prima riga non "
                    "inizia con \"#VRML V1.0\" né con \"#VRML V2.0\"" +
                    found;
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

TEST(VrmlReader, KeywordsMatchInAnyCaseOnlyAloneOnTheirLine) {
    // A decoy list before the real one; the decoy's points are read only when its keyword line matches.
    struct Case {
        const char* decoy;
        bool matches;
    } cases[] = {
        {"POINT\n[", true},        {"   PoInT\n[", true},    {"point \n[", false}, {"\tpoint\n[", false},
        {"point 9 9 9\n[", false}, {"points\n[", false},     {"#point\n[", false}, {"point [ \n[", false},
        {"\tpoint [", false},      {"point [ 9 9 9", false}, {"point[", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decoy);
        const std::string text = std::string("#VRML V2.0 utf8\n") + c.decoy +
                                 "\n9 9 9,\n]\n"
                                 "point\n[\n1 2 3,\n]\n"
                                 "coordIndex\n[\n0, 0, 0, -1,\n]\n";
        const VrmlModel m = ReadVrml(text, "t.wrl");
        EXPECT_EQ(PointsOf(m), (std::vector<Triple>{c.matches ? Triple{9, 9, 9} : Triple{1, 2, 3}}));
    }
}

TEST(VrmlReader, Version2KeywordLinesSkipTheLineAfterThem) {
    // Read from a CR LF file; the skipped lines hold text, not "[".
    const VrmlModel m = ReadVrml(Fixture("v2_keyword_lines.wrl"), "v2_keyword_lines.wrl");
    EXPECT_EQ(m.version, 2);
    EXPECT_EQ(PointsOf(m), (std::vector<Triple>{{-1.5f, 20, 0.25f}, {3, -4, 0.1f}, {0.5f, 0.5f, 0.5f}}));
    EXPECT_EQ(TrianglesOf(m), (std::vector<std::vector<int>>{{0, 1, 2}, {2, 1, 0}}));

    // The skipped line is skipped even when it closes the list.
    const VrmlModel closed = ReadVrml("#VRML V2.0\npoint\n]\n1 2 3,\n]\ncoordindex\n]\n0,0,0,-1\n]\n", "t.wrl");
    EXPECT_EQ(PointsOf(closed), (std::vector<Triple>{{1, 2, 3}}));
    EXPECT_EQ(TrianglesOf(closed), (std::vector<std::vector<int>>{{0, 0, 0}}));
}

TEST(VrmlReader, SingleLineKeywordsGiveWayWhereTheKeywordLineLayoutReadsTheFile) {
    const std::string v2 = "#VRML V2.0 utf8\n";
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

TEST(VrmlReader, Version1NeedsTheFaceSetBeforeItsIndexListAndReadsOnlyTheFirstShape) {
    const VrmlModel m = ReadVrml(Fixture("v1_faceset.wrl"), "v1_faceset.wrl");
    EXPECT_EQ(m.version, 1);
    EXPECT_EQ(PointsOf(m), (std::vector<Triple>{{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {2, 4, 1}}));
    EXPECT_EQ(TrianglesOf(m), (std::vector<std::vector<int>>{{0, 1, 2}, {1, 3, 2}, {0, 1, 3}}));
    EXPECT_EQ(m.bounds.minX, 0);
    EXPECT_EQ(m.bounds.maxY, 4);
    EXPECT_EQ(m.bounds.maxZ, 1);
}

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

TEST(VrmlReader, OverlongLinesAnywhereInAList) {
    // Lines longer than a thread's share of the text, at the start and at the very end of what is read.
    std::string text = "#VRML V2.0 utf8\npoint [\n1 2 3," + std::string(3000000, ' ') + "\n";
    for (int i = 0; i < 1000; ++i) text += "4 5 6,\n";
    text += "]\ncoordIndex [\n";
    for (int i = 0; i < 1000; ++i) text += "0, 1, 2, -1,\n";
    text += "2, 1, 0, -1," + std::string(3000000, ' ') + "\n]\n";
    const VrmlModel m = ReadVrml(text, "t.wrl");
    ASSERT_EQ(m.points.size(), 1001u);
    EXPECT_EQ(m.points[0], (ModelPoint{1, 2, 3}));
    ASSERT_EQ(m.triangles.size(), 1001u);
    EXPECT_EQ(m.triangles.back(), (ModelTriangle{2, 1, 0}));
}

TEST(VrmlReader, EmptyListsLeaveTheBoundsAtTheirStart) {
    const VrmlModel m = ReadVrml("#VRML V2.0 utf8\npoint [\n]\ncoordIndex [\n]\n", "t.wrl");
    EXPECT_TRUE(m.points.empty());
    EXPECT_TRUE(m.triangles.empty());
    EXPECT_EQ(m.bounds.minX, BoundsTracker::kStart);
    EXPECT_EQ(m.bounds.maxZ, -BoundsTracker::kStart);
}

TEST(VrmlReader, FailuresNameTheFileAndWhatWasMissing) {
    const std::string v1 = "#VRML V1.0 ascii\n";
    const std::string v2 = "#VRML V2.0 utf8\n";
    const std::string points = "point [\n0 0 0,\n1 0 0,\n0 1 0,\n]\n";
    auto ended = [](int line) {
        return "Errore!! Il file t.wrl è terminato alla riga " + std::to_string(line) + ", prima ";
    };
    const std::string invalid = "Errore!! Il file t.wrl non è valido alla riga ";
    struct Case {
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

}  // namespace
}  // namespace pavio
