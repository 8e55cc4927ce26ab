/*
 * Checks the parser of tetrahedra text: a count, then four point indices per tetrahedron, with
 * each index checked against the number of points. Small literal texts pin down the accepted
 * number forms and the exact Italian messages, and a generated text of several megabytes checks
 * that long input gives the same tetrahedra, progress calls and line numbers. The last test goes
 * through a file on disk, where a missing file is an empty result and a malformed one an
 * exception. Expected messages are compared as text, so rewording one in the parser breaks these
 * tests.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tess3d/TetrahedraFile.h"
#include "tests/support/TempDir.h"
#include "textio/TextFileError.h"

namespace pavio::tess3d {
namespace {

// Turns the outcome of a parse into text that can be searched: the error's message, or a fixed
// marker when the text was accepted, so that a fault that goes unnoticed fails the comparison.
// Exceptions of another type pass through and fail the test.
std::string MessageOf(const std::string& text, std::int32_t pointCount) {
    try {
        ParseTetrahedra(text, "result.ttr", pointCount, nullptr);
    } catch (const textio::TextFileError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(TetrahedraFile, ReadsWholeDecimalNumbersWithAnyBlanks) {
    EXPECT_EQ(ParseTetrahedra("2\n0 1 2 3\n1 2 3 4\n", "result.ttr", 5, nullptr),
              (std::vector<Tetrahedron>{{0, 1, 2, 3}, {1, 2, 3, 4}}));
    EXPECT_EQ(ParseTetrahedra("  1\r\n\t4\n3   2 1", "result.ttr", 5, nullptr),
              (std::vector<Tetrahedron>{{4, 3, 2, 1}}));
    EXPECT_TRUE(ParseTetrahedra("0\n", "result.ttr", 0, nullptr).empty());
    // Seven digits and more, and leading zeros, are plain decimal.
    EXPECT_EQ(ParseTetrahedra("1\n1234567 0010 2 1000000\n", "result.ttr", 1234568, nullptr),
              (std::vector<Tetrahedron>{{1234567, 10, 2, 1000000}}));
    // What follows the last tetrahedron is not read.
    EXPECT_EQ(ParseTetrahedra("1\n0 1 2 3\nrest", "result.ttr", 4, nullptr), (std::vector<Tetrahedron>{{0, 1, 2, 3}}));
}

TEST(TetrahedraFile, NamesTheLineOfTheFirstFault) {
    struct Case {
        const char* text;
        std::int32_t points;
        const char* message;
    };
    const Case cases[] = {
        {"", 5,
         "Errore!! Il file result.ttr non è valido alla riga 1: atteso il numero dei tetraedri, trovata la fine del file"},
        {"-1\n", 5, "riga 1: atteso un numero di tetraedri non negativo, trovato -1"},
        {"x\n", 5, "riga 1: atteso il numero dei tetraedri (un numero intero), trovato \"x\""},
        {"2\n0 1 2 3\n", 5, "riga 1: il numero dei tetraedri (2) è maggiore di quanto il file possa contenere"},
        {"2\n0 1 2 3\n4 3 2\n", 5, "riga 4: atteso il quarto vertice di un tetraedro, trovata la fine del file"},
        {"1\n0 1 2 9\n", 5, "riga 2: atteso un indice di punto compreso tra 0 e 4, trovato 9"},
        {"1\n0 -1 2 3\n", 5, "riga 2: atteso un indice di punto compreso tra 0 e 4, trovato -1"},
        {"2\n0 1 2 3\n\n0 1 0x2 3\n", 5,
         "riga 4: atteso il terzo vertice di un tetraedro (un numero intero), trovato \"0x2\""},
        {"1\n0 1 2 3.0\n", 5, "riga 2: atteso il quarto vertice di un tetraedro (un numero intero), trovato \"3.0\""},
        {"1\n0 1 2 3\n", 0, "riga 2: atteso nessun indice (il dataset non ha punti), trovato 0"},
    };
    for (const Case& c : cases) {
        const std::string message = MessageOf(c.text, c.points);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << "\n  got: " << message;
    }
}

// Writes one tetrahedron per line after the count, so the one at position k, from 0, is on line k
// + 2. The fault test relies on this.
std::string TetrahedraText(const std::vector<Tetrahedron>& tetrahedra) {
    std::string text = std::to_string(tetrahedra.size()) + "\n";
    for (const auto& t : tetrahedra)
        text += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + " " +
                std::to_string(t[3]) + "\n";
    return text;
}

// Long files are parsed on several threads: the same tetrahedra, the same
// positions reported, and a fault deep inside still named by its line.
TEST(TetrahedraFile, LongFilesReadInParallelAsOneByOne) {
    std::mt19937 rng(2);
    std::uniform_int_distribution<std::int32_t> index(0, 2'999'999);
    std::vector<Tetrahedron> tetrahedra(300'000);
    for (auto& t : tetrahedra) t = {index(rng), index(rng), index(rng), index(rng)};
    const std::string text = TetrahedraText(tetrahedra);
    ASSERT_GT(text.size(), std::size_t{4} << 20);

    // Expects positions 0, 1, 2 and so on without gaps. The counter advances even after a
    // mismatch, so at the end it also tells how many calls came. The fields have no lock: calls
    // must not overlap.
    struct Recorder : parallel::Progress {
        std::int64_t next = 0;
        bool inOrder = true;
        void ShowRange(std::int64_t) override {}
        void ShowPosition(std::int64_t position) override {
            inOrder &= position == next;
            ++next;
        }
    } recorder;
    EXPECT_EQ(ParseTetrahedra(text, "result.ttr", 3'000'000, &recorder), tetrahedra);
    EXPECT_TRUE(recorder.inOrder);
    EXPECT_EQ(recorder.next, 300'000);

    for (const auto& [replace, message] :
         {std::pair<std::string, std::string>{"3000000", "compreso tra 0 e 2999999, trovato 3000000"},
          {"12x", "(un numero intero), trovato \"12x\""}}) {
        const std::vector<Tetrahedron>& copy = tetrahedra;
        std::string faulty = TetrahedraText(std::vector<Tetrahedron>(copy.begin(), copy.begin() + 250'000));
        faulty.replace(0, faulty.find('\n'), "300000");
        faulty += replace + " 1 2 3\n";
        const std::string rest = TetrahedraText(std::vector<Tetrahedron>(copy.begin() + 250'001, copy.end()));
        faulty += rest.substr(rest.find('\n') + 1);
        const std::string got = MessageOf(faulty, 3'000'000);
        EXPECT_NE(got.find("riga 250002: atteso"), std::string::npos) << got;
        EXPECT_NE(got.find(message), std::string::npos) << got;
    }
}

TEST(TetrahedraFile, ReadsAFileByPathAndNamesItByItsName) {
    testing::ScopedTempDir dir;
    // Nothing has been written yet: a missing file gives no value instead of an exception.
    EXPECT_FALSE(ReadTetrahedraFile(dir.File("result.ttr"), 5, nullptr).has_value());
    testing::WriteWholeFile(dir.File("result.ttr"), "1\n0 1 2 3\n");
    EXPECT_EQ(ReadTetrahedraFile(dir.File("result.ttr"), 5, nullptr), (std::vector<Tetrahedron>{{0, 1, 2, 3}}));
    testing::WriteWholeFile(dir.File("result.ttr"), "1\n0 1 2\n");
    try {
        ReadTetrahedraFile(dir.File("result.ttr"), 5, nullptr);
        FAIL() << "no error";
    } catch (const textio::TextFileError& error) {
        EXPECT_EQ(std::string(error.what()).find("Errore!! Il file result.ttr non è valido alla riga 3"), 0u)
            << error.what();
    }
}

}  // namespace
}  // namespace pavio::tess3d
