// The fitting and the sampling held to the loops they replace, on ordinary and
// awkward point sets, at several thread counts: the coefficient store and the
// sample file must come out identical to the last bit and byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hrbf/GaussKernels.h"
#include "hrbf/SampleFile.h"
#include "hrbf/Sampling.h"
#include "reference/LiteralHrbf.h"
#include "tests/support/TempDir.h"

namespace pavio::hrbf {
namespace {

// One case of the comparison. The name labels a failure through SCOPED_TRACE, and params go
// unchanged to both the literal loops and the fast ones.
struct PointSet {
    std::string name;
    std::vector<ModelPoint> points;
    HrbfParameters params;
};

// The braces fill HrbfBounds by position, minimum before maximum for x, then y, then z, so the
// order here must follow that of its fields.
HrbfBounds BoundsOfPoints(const std::vector<ModelPoint>& points) {
    BoundsTracker t;
    for (const auto& p : points) t.Add(p.x, p.y, p.z);
    return {t.minX, t.maxX, t.minY, t.maxY, t.minZ, t.maxZ};
}

// A smooth surface with waves of height 20 and a slight rise along x, so that neighbouring points
// have related heights and the coarse layers have something to fit.
float Terrain(float x, float y) { return 20 * std::sin(x / 23) * std::cos(y / 31) + 0.05f * x; }

// Sets just the five values the cases vary; the other parameters, such as dxcMin and the grid
// counts, keep their defaults.
HrbfParameters With(float sigmaMax, int layers, int strategy, float error, float step) {
    HrbfParameters p;
    p.sigmaMax = sigmaMax;
    p.layerCount = layers;
    p.fieldStrategy = strategy;
    p.errorThreshold = error;
    p.samplingStep = step;
    return p;
}

// One seeded generator serves all sets in turn, so adding, removing or resizing a set changes the
// points of those after it. WholeGridHeights also picks its sets by index. A new set put at the
// end disturbs neither.
std::vector<PointSet> Sets() {
    std::vector<PointSet> sets;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> noise(0.0f, 0.4f);

    // Captures the generator and both distributions by reference, so two calls with the same
    // arguments give different points.
    auto randomSet = [&](int n, float w, float h) {
        std::vector<ModelPoint> points;
        for (int k = 0; k < n; ++k) {
            const float x = unit(rng) * w, y = unit(rng) * h;
            points.push_back({x, y, Terrain(x, y) + noise(rng)});
        }
        return points;
    };
    // The threshold of 0.6 lets centres with a small residual stay at zero, while the 0.001 used
    // in other sets makes nearly all residuals count and keeps the finer layers busy.
    sets.push_back({"random", randomSet(2500, 250, 250), With(12, 3, 2, 0.6f, 3)});
    sets.push_back({"random, nearest point", randomSet(800, 120, 80), With(12, 3, 1, 0.001f, 2)});
    sets.push_back({"random, unused sparse centres", randomSet(800, 120, 80), With(12, 3, 0, 0.6f, 2)});
    sets.push_back({"random, wide and deep", randomSet(600, 200, 60), With(24, 5, 2, 0.001f, 2.5f)});
    // Three is the smallest set here, one more than the two points that the fitting refuses. With
    // so few, a search for the three nearest has to take nearly the whole set.
    for (int n : {3, 4, 5})
        sets.push_back({"few points " + std::to_string(n), randomSet(n, 40, 30), With(6, 3, 2, 0.001f, 1)});

    // Collinear points give a hull without area, and the horizontal and vertical lines also give a
    // box with no extent along one axis.
    std::vector<ModelPoint> diagonal, horizontal, vertical;
    for (int k = 0; k < 60; ++k) {
        const float t = static_cast<float>(k) * 1.7f;
        diagonal.push_back({t, 0.5f * t + 3, noise(rng) * 10});
        horizontal.push_back({t, 7, noise(rng) * 10});
        vertical.push_back({2, t, noise(rng) * 10});
    }
    sets.push_back({"points on a line", diagonal, With(12, 3, 2, 0.001f, 1.5f)});
    sets.push_back({"points on a horizontal line", horizontal, With(12, 3, 2, 0.001f, 1.5f)});
    sets.push_back({"points on a vertical line", vertical, With(12, 3, 1, 0.001f, 1.5f)});

    auto flat = randomSet(400, 80, 80);
    // Overwrites the heights but leaves the random positions, so nothing remains above the lowest
    // height and the fitting has only zero residuals to work on.
    for (auto& p : flat) p.z = 3.25f;
    sets.push_back({"equal heights", flat, With(12, 3, 2, 0.6f, 2)});

    // Three tight clusters inside a wide hull: most centres are far from any point.
    std::vector<ModelPoint> clusters{{0, 0, 0}, {200, 0, 5}, {200, 200, 10}, {0, 200, 15}};
    // The four points already in the list are the corners that span the 200 x 200 hull. The
    // clusters spread by about 1.2 around these centres, since the noise of 0.4 is tripled.
    const float centres[3][2] = {{40, 50}, {150, 60}, {90, 170}};
    for (const auto& c : centres)
        for (int k = 0; k < 80; ++k) {
            const float x = c[0] + noise(rng) * 3, y = c[1] + noise(rng) * 3;
            clusters.push_back({x, y, Terrain(x, y) + noise(rng)});
        }
    sets.push_back({"clusters, three nearest", clusters, With(12, 3, 2, 0.001f, 4)});
    sets.push_back({"clusters, nearest point", clusters, With(12, 3, 1, 0.001f, 4)});

    // A lattice with duplicates: equal distances everywhere, ties in every search.
    std::vector<ModelPoint> lattice;
    // The remainders by 17 and 13 repeat together after 221 points, so the last 79 fall on places
    // already taken. Point 221 lies at (0, 0) like point 0 but has height 4 instead of 0, so which
    // of two tied points is chosen shows in the result.
    for (int k = 0; k < 300; ++k)
        lattice.push_back({static_cast<float>(k % 17) * 4, static_cast<float>(k % 13) * 4, static_cast<float>(k % 7)});
    sets.push_back({"lattice with duplicates", lattice, With(10, 3, 2, 0.001f, 2)});
    sets.push_back({"lattice, nearest point", lattice, With(10, 3, 1, 0.001f, 2)});

    // Heights so large that the coefficients overflow: infinity times zero must stay NaN.
    auto huge = randomSet(200, 60, 60);
    // The heights reach about 2e38 and stay finite below the float limit of about 3.4e38. A
    // coefficient is a height times the squared spacing, and that product passes the limit.
    for (auto& p : huge) p.z *= 1e37f;
    sets.push_back({"overflowing coefficients", huge, With(12, 2, 2, 0.6f, 2)});

    // An extent of 1e-13 with widths down to 2.5e-16: squares of widths below 1e-30.
    auto tiny = randomSet(150, 1, 1);
    // Shrinks the positions after the heights were computed, so the heights keep their ordinary
    // size. The step of 0.01 is then far larger than the whole box.
    for (auto& p : tiny) p.x *= 1e-13f, p.y *= 1e-13f;
    sets.push_back({"tiny extent and width", tiny, With(1e-15f, 3, 2, 0.001f, 0.01f)});

    // A point with no x among ordinary ones.
    auto withNan = randomSet(300, 60, 40);
    withNan[17].x = std::numeric_limits<float>::quiet_NaN();
    sets.push_back({"a NaN coordinate", withNan, With(12, 3, 2, 0.001f, 2)});

    // With no layer to sum, the store holds the box alone and the sampling must still write its
    // file.
    sets.push_back({"no layers", randomSet(50, 30, 30), With(12, 0, 2, 0.6f, 2)});
    return sets;
}

// Compares bits, not values: with == a NaN would differ from itself and 0 would equal -0. The
// sizes are compared first so that memcmp stays within both buffers.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// For the failure message: the first index whose bits differ, or the two lengths if the common
// part agrees. The values are printed with six decimals and can look alike when only their last
// bits differ, so the index is the surer clue.
std::string FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k)
        if (std::memcmp(&a[k], &b[k], sizeof(float)) != 0)
            return "at " + std::to_string(k) + ": " + std::to_string(a[k]) + " vs " + std::to_string(b[k]);
    return "lengths " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
}

// The literal store and file text are computed once per set and serve as the reference for four
// fast runs: 1, 3 and 8 threads with the default loops, and 3 threads with the portable ones.
TEST(FastVsLiteralTest, StoreAndSampleFileAreIdentical) {
    testing::ScopedTempDir dir;
    for (const PointSet& set : Sets()) {
        SCOPED_TRACE(set.name);
        const HrbfBounds bounds = BoundsOfPoints(set.points);
        const HullPolygon hull = HullOfPoints(set.points);
        const CoefficientStore expected = literal::FitLayers(set.points, bounds, set.params, hull);
        const std::string expectedFile = literal::SampleFileText(
            literal::SampleSurface(hull, set.params.samplingStep, expected, set.params.layerCount));
        for (const unsigned threads : {1u, 3u, 8u}) {
            for (const bool portable : {false, true}) {
                // The choice of loops and the number of threads are independent questions, so one
                // thread count is enough for the portable path.
                if (portable && threads != 3) continue;
                kernels::UsePortableLoops(portable);
                const CoefficientStore store = FitHrbfLayers(set.points, bounds, set.params, hull, nullptr, threads);
                // Stops here on a difference: the sampling below starts from this store, so a
                // mismatch in the file then points to the sampling and not to the fitting.
                ASSERT_TRUE(SameBits(store.values, expected.values))
                    << threads << " threads: " << FirstDifference(store.values, expected.values);
                const std::string path = dir.File(kSampleFileName);
                SampleHrbfSurface(hull, set.params.samplingStep, store, set.params.layerCount, path, nullptr, threads);
                ASSERT_EQ(testing::ReadWholeFile(path), expectedFile) << threads << " threads";
            }
        }
        // The switch outlives the call that set it, so it is put back before the next set.
        kernels::UsePortableLoops(false);
    }
}

// The heights of the whole grid, outside the hull too.
TEST(FastVsLiteralTest, WholeGridHeights) {
    const auto sets = Sets();
    // By position in Sets: the plain random set, the one with five layers, and the clusters fitted
    // with the three nearest points.
    for (const PointSet& set : {sets[0], sets[3], sets[11]}) {
        SCOPED_TRACE(set.name);
        const HrbfBounds bounds = BoundsOfPoints(set.points);
        const HullPolygon hull = HullOfPoints(set.points);
        const CoefficientStore store = FitHrbfLayers(set.points, bounds, set.params, hull, nullptr, 4);
        // The literal sampling gets the fast store, so this test compares the evaluation alone.
        // Its xs and ys are then passed on, which puts both results on the same grid.
        const literal::Samples samples =
            literal::SampleSurface(hull, set.params.samplingStep, store, set.params.layerCount);
        const std::vector<float> heights =
            EvaluateSurfaceOnGrid(samples.xs, samples.ys, store, set.params.layerCount, 4);
        ASSERT_TRUE(SameBits(heights, samples.heights)) << FirstDifference(heights, samples.heights);
    }
}

}  // namespace
}  // namespace pavio::hrbf
