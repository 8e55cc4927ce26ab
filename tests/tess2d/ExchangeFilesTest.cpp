#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "tess2d/ExchangeFiles.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

using testing::ReadWholeFile;
using testing::ScopedTempDir;

std::string Printf(const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

template <typename Write>
std::string Written(Write write) {
    AtomicTextWriter out("out.txt");
    EXPECT_TRUE(out.Open());
    write(out);
    EXPECT_TRUE(out.Commit());
    return ReadWholeFile("out.txt");
}

// Enough lines for the formatting to be split over several threads.
TEST(ExchangeFiles, OutputFilesEqualTheLibrarysPrintfFormats) {
    ScopedTempDir dir;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-2000.0f, 2000.0f);
    const std::size_t n = 150000;
    std::vector<double> xy(2 * n);
    std::vector<int> markers(n), corners(6 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // Coordinates as they come back from six-decimal text, plus a few extremes.
        xy[2 * i] = std::strtod(Printf("%f", static_cast<double>(u(rng))).c_str(), nullptr);
        xy[2 * i + 1] = i % 5000 == 0 ? 1e-300 * static_cast<double>(i) : static_cast<double>(u(rng)) / 3.0;
        markers[i] = static_cast<int>(rng() % 2);
    }
    for (auto& c : corners) c = static_cast<int>(1 + rng() % n);

    std::string vertices = Printf("%d  %d  %d  %d\n", static_cast<int>(n), 2, 0, 1);
    for (std::size_t i = 0; i < n; ++i)
        vertices += Printf("%4d    %.20g  %.20g", static_cast<int>(i + 1), xy[2 * i], xy[2 * i + 1]) +
                    Printf("    %d\n", markers[i]);
    EXPECT_EQ(Written([&](AtomicTextWriter& out) { tess2d::PutVertexFile(out, xy, markers.data()); }), vertices);
    tess2d::VertexFileText ahead(xy);
    ASSERT_TRUE(ahead.SetMarkers(markers.data()));
    EXPECT_EQ(Written([&](AtomicTextWriter& out) { ahead.Put(out); }), vertices);
    markers[7] = 2;
    EXPECT_FALSE(ahead.SetMarkers(markers.data()));

    const std::size_t t = 2 * n;
    std::string elements = Printf("%d  %d  %d\n", static_cast<int>(t), 3, 0);
    for (std::size_t k = 0; k < t; ++k)
        elements += Printf("%4d    %4d  %4d  %4d\n", static_cast<int>(k + 1), corners[3 * k], corners[3 * k + 1],
                           corners[3 * k + 2]);
    const std::string written =
        Written([&](AtomicTextWriter& out) { tess2d::PutElementFile(out, corners.data(), t); });
    EXPECT_EQ(written, elements);
    // And it reads back as written, split over threads too.
    auto triangles = tess2d::ParseElementFile(written, static_cast<std::int64_t>(n), "tri.1.ele");
    ASSERT_EQ(triangles.size(), t);
    for (std::size_t k = 0; k < t; k += 997)
        EXPECT_EQ(triangles[k], (ModelTriangle{corners[3 * k] - 1, corners[3 * k + 1] - 1, corners[3 * k + 2] - 1}));
}

TEST(ExchangeFiles, NodeFileReadsAsFormattedInputWhateverTheLayout) {
    // Numbers may be spread over lines and carry signs; attributes and markers are skipped.
    const std::string text = "3 2 1 1\n0 1.5 +2.25 9 1\n1\n-3e2 4 8 0 2 0.000001 -0.5\t7 1 # end\n";
    auto header = tess2d::ParseNodeHeader(text);
    EXPECT_EQ(header.count, 3);
    EXPECT_EQ(tess2d::ParseNodeVertices(text, header), (std::vector<double>{1.5, 2.25, -300, 4, 0.000001, -0.5}));

    EXPECT_THROW(tess2d::ParseNodeHeader("3 3 0 0\n"), tess2d::NodeFileError);
    try {
        const std::string bad = "2 2 0 0\n0 1 1\n1 1 x\n";
        tess2d::ParseNodeVertices(bad, tess2d::ParseNodeHeader(bad));
        FAIL();
    } catch (const tess2d::NodeFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Errore!! Il file tri.node non è valido alla riga 3: atteso un numero, trovato \"x\"");
    }

    // A large file, cut into chunks at blanks, reads the same as sscanf would.
    std::mt19937 rng(3);
    std::string big = "200000 2 0 0\n";
    std::vector<double> expected;
    for (int i = 0; i < 200000; ++i) {
        const double x = static_cast<double>(rng() % 100000) / 7.0, y = -static_cast<double>(rng() % 1000) / 3.0;
        big += std::to_string(i) + (i % 3 ? " " : "\n") + Printf("%f", x) + (i % 7 ? "  " : "\n\n") + Printf("%f\n", y);
        expected.push_back(std::strtod(Printf("%f", x).c_str(), nullptr));
        expected.push_back(std::strtod(Printf("%f", y).c_str(), nullptr));
    }
    EXPECT_EQ(tess2d::ParseNodeVertices(big, tess2d::ParseNodeHeader(big)), expected);
    big.resize(big.size() - 12);
    EXPECT_THROW(tess2d::ParseNodeVertices(big, tess2d::ParseNodeHeader(big)), tess2d::NodeFileError);
}

}  // namespace
}  // namespace pavio
