/*
 * Runs the exchange-file writers on large generated sets and checks the result against references
 * made apart from them: printf text compared byte for byte, or numbers scanned back from the file.
 * Data goes from a seeded generator through a writer into out.txt by way of Written, which commits
 * the file before reading it. The seeds are fixed, so a failing index can be reproduced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "tess2d/ExchangeFiles.h"
#include "tests/support/TempDir.h"
#include "textio/Numbers.h"

namespace pavio {
namespace {

using testing::ReadWholeFile;
using testing::ScopedTempDir;

std::string Printf(const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// The expectations are non-fatal, so a failed open or commit marks the test as failed while the
// read still goes on.
template <typename Write>
std::string Written(Write write) {
    textio::AtomicTextWriter out("out.txt");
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
    std::vector<ModelPoint> vertices(n);
    std::vector<std::uint8_t> markers(n);
    // Three corners for each of 2n triangles: 300000 triangles take 900000 corner numbers.
    std::vector<int> corners(6 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // Coordinates as they come back from six-decimal text, plus a few extremes.
        vertices[i].x = std::strtof(Printf("%f", static_cast<double>(u(rng))).c_str(), nullptr);
        // Index 0 gives zero, 5000 to 15000 give subnormal floats (5000 * 2^-140 is about
        // 2^-127.7) and later multiples tiny normal ones, so %.20g is also compared in its
        // exponent form.
        vertices[i].y = i % 5000 == 0 ? std::ldexp(1.0f, -140) * static_cast<float>(i) : u(rng) / 3.0f;
        if (i % 7001 == 0) vertices[i].x = -3.4e38f;
        markers[i] = static_cast<std::uint8_t>(rng() % 2);
    }
    // Corners count from 1. Numbers above 9999 outgrow the minimum width of %4d, so padded and
    // unpadded columns both occur.
    for (auto& c : corners) c = static_cast<int>(1 + rng() % n);

    std::string text = Printf("%d  %d  %d  %d\n", static_cast<int>(n), 2, 0, 1);
    for (std::size_t i = 0; i < n; ++i)
        text += Printf("%4d    %.20g  %.20g", static_cast<int>(i + 1), static_cast<double>(vertices[i].x),
                       static_cast<double>(vertices[i].y)) +
                Printf("    %d\n", markers[i]);
    EXPECT_EQ(Written([&](textio::AtomicTextWriter& out) { tess2d::PutVertexFile(out, vertices, markers); }), text);
    // Written ahead with zeros, then given its markers in place.
    tess2d::VertexFileAhead ahead;
    EXPECT_EQ(Written([&](textio::AtomicTextWriter& out) {
                  ahead.Put(out, vertices);
                  out.Put("");  // more may be buffered after the file's text
                  EXPECT_TRUE(ahead.SetMarkers(out, markers));
              }),
              text);
    // A 2 is one digit wide like the zero it would replace, yet it must be refused. The text of
    // this file is ignored.
    markers[7] = 2;
    Written([&](textio::AtomicTextWriter& out) {
        ahead.Put(out, vertices);
        EXPECT_FALSE(ahead.SetMarkers(out, markers));
    });

    const std::size_t t = 2 * n;
    std::string elements = Printf("%d  %d  %d\n", static_cast<int>(t), 3, 0);
    for (std::size_t k = 0; k < t; ++k)
        elements += Printf("%4d    %4d  %4d  %4d\n", static_cast<int>(k + 1), corners[3 * k], corners[3 * k + 1],
                           corners[3 * k + 2]);
    const std::string written =
        Written([&](textio::AtomicTextWriter& out) { tess2d::PutElementFile(out, corners.data(), t); });
    EXPECT_EQ(written, elements);
}

// "tri.node" numbers its lines by the kept points' positions and holds x and y
// as six decimals, a record of the run; the triangulator is given the floats
// themselves, which those decimals would merge or flatten.
TEST(ExchangeFiles, NodeFileRecordsTheKeptPointsAndTheTriangulatorGetsTheirFloats) {
    ScopedTempDir dir;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-3000.0f, 3000.0f);
    // Spreads y over many magnitudes: 3000 * 2^-30 is about 3e-6 and 3000 * 2^40 about 3e15.
    std::uniform_int_distribution<int> exponent(-30, 40);
    const std::size_t n = 200000;
    std::vector<ModelPoint> points(n);
    std::vector<std::uint8_t> removed(n);
    for (std::size_t i = 0; i < n; ++i) {
        points[i] = {u(rng), std::ldexp(u(rng), exponent(rng)), u(rng)};
        removed[i] = rng() % 4 == 0;
    }
    // A signed zero, a value at the rounding edge of the sixth decimal, and one near the float
    // limit.
    points[9].x = -0.0f;
    points[10].y = 0.0000005f;
    points[11].x = 3e38f;
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered);
        const auto flags = filtered ? std::span<const std::uint8_t>(removed) : std::span<const std::uint8_t>();
        const std::vector<double> xy = tess2d::NodeCoordinates(points, flags);
        Written([&](textio::AtomicTextWriter& out) { tess2d::PutNodeFile(out, points, flags); });
        std::FILE* file = std::fopen("out.txt", "r");
        ASSERT_NE(file, nullptr);
        long count, dimensions, attributes, markers;
        ASSERT_EQ(std::fscanf(file, "%ld %ld %ld %ld", &count, &dimensions, &attributes, &markers), 4);
        ASSERT_EQ(static_cast<std::size_t>(count), xy.size() / 2);
        EXPECT_EQ(dimensions * 10 + attributes + markers, 20);
        std::size_t vertex = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Numbers and places part here: with point 1 removed the lines are numbered 0, 2, 3,
            // while their coordinates are pairs 0, 1, 2 of xy.
            if (filtered && removed[i]) continue;
            long number;
            double x, y;
            ASSERT_EQ(std::fscanf(file, "%ld %lf %lf", &number, &x, &y), 3);
            ASSERT_EQ(number, static_cast<long>(i));
            ASSERT_EQ(x, textio::FixedSixValue(points[i].x)) << i;
            ASSERT_EQ(y, textio::FixedSixValue(points[i].y)) << i;
            // Compared as bytes because == would take -0.0 for 0.0.
            const double wideX = points[i].x, wideY = points[i].y;
            ASSERT_EQ(std::memcmp(&wideX, &xy[2 * vertex], sizeof wideX), 0) << i;
            ASSERT_EQ(std::memcmp(&wideY, &xy[2 * vertex + 1], sizeof wideY), 0) << i;
            ++vertex;
        }
        EXPECT_EQ(vertex, xy.size() / 2);
        std::fclose(file);
    }
}

}  // namespace
}  // namespace pavio
