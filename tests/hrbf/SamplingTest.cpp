/*
 * Checks the way from fitted layers to a text file of surface points: the columns and rows that a
 * box and a step give, the heights computed on them, and the lines written for samples inside the
 * hull. The coefficient stores are written out by hand, box first and layers after it, so that the
 * heights can be worked out beforehand; one test runs the real fitting instead. Refusals are told
 * apart by the kind of HrbfError, and a grid that is too large must be refused before progress is
 * shown or a file created.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "hrbf/Exp32.h"
#include "hrbf/HrbfError.h"
#include "hrbf/SampleFile.h"
#include "hrbf/Sampling.h"
#include "tests/support/TempDir.h"

namespace pavio::hrbf {
namespace {

using testing::ReadWholeFile;
using testing::ScopedTempDir;

// Keeps what the sampling reports. The range starts at -1, which is no count, so a test can tell
// that ShowRange was not called.
struct Recorder : parallel::Progress {
    std::int64_t range = -1;
    std::vector<std::int64_t> positions;
    void ShowRange(std::int64_t count) override { range = count; }
    void ShowPosition(std::int64_t position) override { positions.push_back(position); }
};

// The x values come first, then the y values, counter-clockwise from (side, 0): for 4 the corners
// are (4,0), (4,4), (0,4) and (0,0).
HullPolygon Square(float side) { return {{side, side, 0, 0}, {0, side, side, 0}}; }

// With step 2 a box ending at 9 gets the same six columns as one ending at 10, because the last
// column must not fall short of maxX.
TEST(SamplingGridTest, StartsAtTheBoxAndMayEndOneStepBeyond) {
    for (const float maxX : {9.0f, 10.0f}) {
        const SamplingGridSize size = SamplingGridOf(0, maxX, 0, 4, 2);
        EXPECT_EQ(size.nx, 6);
        EXPECT_EQ(size.ny, 3);
        EXPECT_EQ(SampleCoordinates(0, 2, size.nx), (std::vector<float>{0, 2, 4, 6, 8, 10}));
    }
    // (xEnd - minX) / s comes out a hair below 784 in 32-bit floats: rounding
    // keeps the column at xEnd, where truncating would stop short of maxX.
    const float minX = 0.1f, maxX = 0.1f + 47 * 0.5f, step = 0.03f;
    const SamplingGridSize size = SamplingGridOf(minX, maxX, 0, 1, step);
    // 23.5 / 0.03 is about 783.3, so 784 steps are needed to reach maxX, and they have 785
    // columns.
    EXPECT_EQ(size.nx, 785);
    EXPECT_GE(SampleCoordinates(minX, step, size.nx).back(), maxX);
    // A box without extent still has one column and one row.
    EXPECT_EQ(SamplingGridOf(5, 5, 5, 5, 0.5f).count(), 1);
}

// 100001 squared is about ten thousand million, while SampleHrbfSurface returns its count in 32
// bits.
TEST(SamplingGridTest, GridsTheSampleFileCannotCountAreRefused) {
    try {
        SamplingGridOf(0, 1000, 0, 1000, 0.01f);  // 100001 x 100001 samples
        FAIL();
    } catch (const HrbfError& e) {
        EXPECT_EQ(e.kind, HrbfError::Kind::SamplingGridTooLarge);
        EXPECT_NE(std::string(e.what()).find("100001 x 100001"), std::string::npos) << e.what();
    }

    ScopedTempDir dir;
    CoefficientStore store{{0, 1000, 0, 1000, 0, 0}};
    Recorder progress;
    EXPECT_THROW(SampleHrbfSurface(Square(1000), 0.01f, store, 0, dir.File(kSampleFileName), &progress), HrbfError);
    EXPECT_EQ(progress.range, -1);
    EXPECT_TRUE(progress.positions.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File(kSampleFileName)));
}

// One Gaussian at the box's corner: the terms a (1/sigma^2) exp(-d^2/sigma^2),
// the 64-bit 1/pi and minZ added last.
TEST(SurfaceTest, HeightsAreMinZPlusTheLayersSum) {
    // After the six numbers of the box comes one layer with sigma 2, a grid of 1 by 1 and the
    // coefficient 3.
    const CoefficientStore store{{0, 10, 0, 10, 5, 6, 2.0f, 10.0f, 1, 1, 3.0f}};
    const std::vector<float> xs{0, 2}, ys{0};
    const std::vector<float> heights = EvaluateSurfaceOnGrid(xs, ys, store, 1, 1);
    // The squared distances are 0 and 4 and sigma^2 is 4, so the exponents are 0 and -1. The terms
    // are formed in float and scaled in double; another order or width could change the last bit,
    // and the comparison is exact.
    const float term0 = 3.0f * (1.0f / 4.0f) * Exp32(-(0.0f / 4.0f));
    const float term1 = 3.0f * (1.0f / 4.0f) * Exp32(-(4.0f / 4.0f));
    EXPECT_EQ(heights, (std::vector<float>{static_cast<float>(term0 * kInvPiDouble + 5.0),
                                           static_cast<float>(term1 * kInvPiDouble + 5.0)}));
    // Without layers, or with the layer not read, the plane z = minZ.
    EXPECT_EQ(EvaluateSurfaceOnGrid(xs, ys, store, 0, 1), (std::vector<float>{5, 5}));
    // A layer of 0 by 0 coefficients adds nothing, even when one layer is asked for.
    const CoefficientStore unreached{{0, 10, 0, 10, 5, 6, 0, 0, 0, 0}};
    EXPECT_EQ(EvaluateSurfaceOnGrid(xs, ys, unreached, 1, 1), (std::vector<float>{5, 5}));
    // Announces 3 by 3 coefficients but holds one, which has to be refused.
    const CoefficientStore broken{{0, 10, 0, 10, 5, 6, 2.0f, 10.0f, 3, 3, 3.0f}};
    EXPECT_THROW(EvaluateSurfaceOnGrid(xs, ys, broken, 1, 1), HrbfError);
}

TEST(SampleFileTest, OnlySamplesInsideTheHullInSampleOrder) {
    ScopedTempDir dir;
    const CoefficientStore plane{{0, 4, 0, 4, 1.5f, 1.5f}};
    const HullPolygon triangle{{4, 0, 0}, {0, 4, 0}};  // (0,0) (4,0) (0,4), counter-clockwise from (4,0)
    Recorder progress;
    const std::string path = dir.File(kSampleFileName);
    // x runs fastest. Samples on the left and lower edges are written, but (4,0), (2,2) and (0,4)
    // on the slanting edge are not, which leaves three of nine.
    const std::int32_t written = SampleHrbfSurface(triangle, 2, plane, 0, path, &progress, 3);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(ReadWholeFile(path),
              "3\n"
              "0.000000 0.000000 1.500000\n"
              "2.000000 0.000000 1.500000\n"
              "0.000000 2.000000 1.500000\n");
    // 3 x 3 samples: the bar counts 3 x 9 + 3 + 3 steps, one at a time from 0.
    EXPECT_EQ(progress.range, 33);
    std::vector<std::int64_t> expected;
    for (std::int64_t k = 0; k <= 33; ++k) expected.push_back(k);
    EXPECT_EQ(progress.positions, expected);
}

// One height everywhere: the fitting stops after a layer of zeros and the samples lie on z = minZ.
TEST(SampleFileTest, OneHeightEverywhereSamplesThePlane) {
    ScopedTempDir dir;
    std::vector<ModelPoint> points;
    // 20 columns 3 apart and 15 rows 4 apart, reaching x = 57 and y = 56 as the box says.
    for (int k = 0; k < 300; ++k)
        points.push_back({static_cast<float>(k % 20) * 3, static_cast<float>(k / 20) * 4, 7.25f});
    const HrbfBounds box{0, 57, 0, 56, 7.25f, 7.25f};
    const HullPolygon hull = HullOfPoints(points);
    const HrbfParameters params;
    const CoefficientStore store = FitHrbfLayers(points, box, params, hull, nullptr, 2);
    const std::string path = dir.File(kSampleFileName);
    const std::int32_t written = SampleHrbfSurface(hull, params.samplingStep, store, params.layerCount, path);
    EXPECT_GT(written, 700);
    const std::string text = ReadWholeFile(path);
    std::size_t lines = 0;
    // Begins after the count and goes from newline to newline, taking what follows a line's last
    // space as the height. The last line needs its newline too: without it find returns npos, and
    // npos + 1 is 0, which starts the loop over.
    for (std::size_t at = text.find('\n') + 1; at < text.size(); at = text.find('\n', at) + 1) {
        const std::size_t end = text.find('\n', at);
        EXPECT_EQ(text.substr(text.rfind(' ', end) + 1, end - text.rfind(' ', end) - 1), "7.250000");
        ++lines;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(written));
    EXPECT_EQ(text.substr(0, text.find('\n')), std::to_string(written));
}

TEST(SampleFileTest, AFileThatCannotBeWrittenIsTyped) {
    ScopedTempDir dir;
    const CoefficientStore plane{{0, 4, 0, 4, 0, 0}};
    try {
        SampleHrbfSurface(Square(4), 2, plane, 0, dir.File("missing/temp1.pnt"));
        FAIL();
    } catch (const HrbfError& e) {
        EXPECT_EQ(e.kind, HrbfError::Kind::SampleFileNotOpened);
        EXPECT_EQ(e.what(), "Errore!! Il file dei punti campionati non può essere aperto\n" +
                                dir.File("missing/temp1.pnt") + ": file o cartella inesistente");
    }
}

}  // namespace
}  // namespace pavio::hrbf
