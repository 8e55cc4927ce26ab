/*
 * Checks the coefficient store that the fitting fills and the progress it reports while doing so.
 * The store begins with six values for the box; each layer then adds a header of four and one
 * coefficient per centre, row by row. Most tests place points around a known centre, fit through
 * Fit, and compare the coefficient there with a value worked out by hand. The rest cover early
 * stopping, the hull, the threshold and the typed errors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hrbf/Exp32.h"
#include "hrbf/HrbfError.h"
#include "hrbf/LayerFitting.h"

namespace pavio::hrbf {
namespace {

HrbfBounds BoundsOfPoints(const std::vector<ModelPoint>& points) {
    BoundsTracker t;
    for (const auto& p : points) t.Add(p.x, p.y, p.z);
    return {t.minX, t.maxX, t.minY, t.maxY, t.minZ, t.maxZ};
}

// Takes box and hull from the same points, so a test that works out its own LayerGeometry must use
// a box with the same x and y limits. Two threads are used throughout.
CoefficientStore Fit(const std::vector<ModelPoint>& points, const HrbfParameters& params,
                     parallel::Progress* progress = nullptr) {
    return FitHrbfLayers(points, BoundsOfPoints(points), params, HullOfPoints(points), progress, 2);
}

// The corners of a 100 x 100 square at height 0: they fix the box, the hull and minZ.
std::vector<ModelPoint> Square() { return {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}; }

// The first layer's coefficient a(i, j) in the store.
float Coefficient(const CoefficientStore& store, const LayerGeometry& layer, int i, int j) {
    // The first coefficient sits at 10, after six values for the box and four for the header
    // (width, spacing, nX and nY). Within the layer, i runs fastest.
    return store.values[static_cast<std::size_t>(10 + j * layer.nX + i)];
}

// A range of -1 would show that ShowRange was never called. The list grows without a lock, so
// positions must be reported by one thread at a time even though the fitting runs on two.
struct Recorder : parallel::Progress {
    std::int64_t range = -1;
    std::vector<std::int64_t> positions;
    void ShowRange(std::int64_t count) override { range = count; }
    void ShowPosition(std::int64_t position) override { positions.push_back(position); }
};

TEST(LayerFittingTest, OneHeightEverywhereGivesOneLayerOfZerosAndStops) {
    std::vector<ModelPoint> points = Square();
    for (int k = 0; k < 200; ++k)
        points.push_back({static_cast<float>(k % 20) * 5, static_cast<float>(k / 20) * 10, 0});
    // Lifts the corners as well, so the lowest height is itself 7.5 and every residual is zero.
    for (auto& p : points) p.z = 7.5f;
    HrbfParameters params;
    Recorder progress;
    const CoefficientStore store = Fit(points, params, &progress);
    const HrbfBounds box = BoundsOfPoints(points);
    // The length is that of all three layers, although one is fitted: the store gets its full size
    // at the start.
    EXPECT_EQ(store.length(), CoefficientStoreLength(box, 12.0f, 3));
    const LayerGeometry first = FittingLayer(box, 12.0f, 0);
    const std::vector<float> head(store.values.begin(), store.values.begin() + 10);
    EXPECT_EQ(head, (std::vector<float>{0, 100, 0, 100, 7.5f, 7.5f, 12.0f, first.dxc, static_cast<float>(first.nX),
                                        static_cast<float>(first.nY)}));
    // Runs to the end of the store, so the headers of the two layers not reached must be zero too.
    for (std::size_t k = 10; k < store.values.size(); ++k) ASSERT_EQ(store.values[k], 0.0f) << k;

    // The bar: range E, the box, then the first layer's header and every coefficient.
    EXPECT_EQ(progress.range, store.length());
    // The box ends at 6 and the first header at 10. With 14 x 14 centres the positions then go on
    // to 206 and stop there, well short of the range of 3390.
    std::vector<std::int64_t> expected{6, 10};
    for (std::int64_t k = 11; k <= 10 + std::int64_t{first.nX} * first.nY; ++k) expected.push_back(k);
    EXPECT_EQ(progress.positions, expected);
}

// Every layer fitted: the bar passes through every write position of the store, one at a time,
// jumping by four over each header.
TEST(LayerFittingTest, TheBarFollowsTheWritePosition) {
    std::vector<ModelPoint> points = Square();
    for (int k = 0; k < 400; ++k) {
        const float x = static_cast<float>((k * 37) % 100), y = static_cast<float>((k * 61) % 100);
        points.push_back({x, y, 30 * std::sin(x / 9) * std::cos(y / 7) + 30});
    }
    HrbfParameters params;
    // Low enough that the residuals stay above it, so the fitting does not stop before the third
    // layer.
    params.errorThreshold = 0.001f;
    Recorder progress;
    const CoefficientStore store = Fit(points, params, &progress);
    EXPECT_EQ(progress.range, store.length());
    std::vector<std::int64_t> expected{6};
    std::int64_t at = 6;
    for (int l = 0; l < 3; ++l) {
        const LayerGeometry layer = FittingLayer(BoundsOfPoints(points), 12.0f, l);
        // The header's four values are reported as one step, the coefficients below one by one.
        expected.push_back(at += 4);
        for (std::int64_t k = 0; k < std::int64_t{layer.nX} * layer.nY; ++k) expected.push_back(++at);
    }
    EXPECT_EQ(at, store.length());
    EXPECT_EQ(progress.positions, expected);
}

TEST(LayerFittingTest, NoLayersLeavesTheBoxAlone) {
    HrbfParameters params;
    params.layerCount = 0;
    Recorder progress;
    const CoefficientStore store = Fit(Square(), params, &progress);
    EXPECT_EQ(store.values, (std::vector<float>{0, 100, 0, 100, 0, 0}));
    EXPECT_EQ(progress.range, 6);
    EXPECT_EQ(progress.positions, std::vector<std::int64_t>{6});
}

// A centre with two points in its receptive field, a third just outside.
TEST(LayerFittingTest, FieldStrategiesOnACentreWithTwoPoints) {
    const HrbfBounds box{0, 100, 0, 100, 0, 40};
    const LayerGeometry layer = FittingLayer(box, 12.0f, 0);
    // The middle of the grid, far enough from the corners that they are not among the three
    // nearest points.
    const int i = layer.nX / 2, j = layer.nY / 2;
    const float cx = layer.gx[static_cast<std::size_t>(i)], cy = layer.gy[static_cast<std::size_t>(j)];
    std::vector<ModelPoint> points = Square();
    points.push_back({cx + 3, cy, 10});
    points.push_back({cx, cy - 6, 20});
    points.push_back({cx + 20, cy, 40});
    // Confirms the set-up: the third point lies at distance 20 and the receptive radius is about
    // 16.4, while the others at 3 and 6 are inside.
    ASSERT_GT(400.0f, layer.receptiveRadiusSquared);

    HrbfParameters params;
    params.layerCount = 1;
    params.errorThreshold = 0.001f;
    const float dxc2 = layer.dxc;
    params.fieldStrategy = 0;
    // Two points in the field are too few for strategy 0, so the centre is left at zero.
    EXPECT_EQ(Coefficient(Fit(points, params), layer, i, j), 0.0f);

    params.fieldStrategy = 1;  // the nearer of the two alone
    // The height of the nearest point times the squared spacing, about 671. The product is formed
    // in this order because the comparison is exact and another grouping could round differently.
    EXPECT_EQ(Coefficient(Fit(points, params), layer, i, j), (10.0f * dxc2) * dxc2);

    params.fieldStrategy = 2;  // the three nearest of all, the width stretched to the farthest
    float d2[3];
    for (int k = 0; k < 3; ++k) {
        // Measured from the stored points, since cx + 3 is rounded and taking cx away again need
        // not give exactly 3. The first four points are the corners, hence the 4.
        const float dx = points[4 + k].x - cx, dy = points[4 + k].y - cy;
        d2[k] = dx * dx + dy * dy;
    }
    const float radius = 2.0f * layer.dxc;
    // The width grows in proportion to the farthest of the three: 12 x 20 / 16.38 is about 14.65.
    // The weights are then about 0.96, 0.85 and 0.16, and the mean height about 16.7.
    const float w = (12.0f * std::sqrt(d2[2])) / radius;
    const float g[3] = {Exp32(-(d2[0] / (w * w))), Exp32(-(d2[1] / (w * w))), Exp32(-(d2[2] / (w * w)))};
    const float total = g[0] + g[1] + g[2];
    const float c = (g[0] / total) * 10.0f + (g[1] / total) * 20.0f + (g[2] / total) * 40.0f;
    EXPECT_EQ(Coefficient(Fit(points, params), layer, i, j), (c * dxc2) * dxc2);
}

TEST(LayerFittingTest, ThresholdAgainstTheSquaredMeanResidual) {
    const HrbfBounds box{0, 100, 0, 100, 0, 4};
    const LayerGeometry layer = FittingLayer(box, 12.0f, 0);
    const int i = layer.nX / 2, j = layer.nY / 2;
    const float cx = layer.gx[static_cast<std::size_t>(i)], cy = layer.gy[static_cast<std::size_t>(j)];
    HrbfParameters params;
    params.layerCount = 1;
    params.errorThreshold = 10.0f;
    // All four points have the same height, so the mean residual is that height whatever the
    // weights. Its square decides: 9 stays below the threshold of 10 and leaves zero, while 16
    // exceeds it.
    for (const float residual : {3.0f, 4.0f}) {
        std::vector<ModelPoint> points = Square();
        for (int k = 0; k < 4; ++k) points.push_back({cx + static_cast<float>(k), cy + 1, residual});
        const float a = Coefficient(Fit(points, params), layer, i, j);
        if (residual == 3.0f) {
            EXPECT_EQ(a, 0.0f);  // 9 < 10
        } else {
            // A tolerance is needed here because the normalised weights are rounded and need not
            // add up to exactly 1.
            EXPECT_NEAR(a, 4.0f * layer.dxc * layer.dxc, 1e-3);
        }
    }
}

// The first column of centres lies at x = -3.24, outside the hull, yet has points well within its
// receptive radius. Only the hull can therefore be the reason for its zero; the next column, at
// about 4.95, is inside and gets a coefficient from the same points.
TEST(LayerFittingTest, CentresOutsideTheHullGetNothing) {
    std::vector<ModelPoint> points = Square();
    for (int k = 1; k < 100; ++k) points.push_back({0.5f, static_cast<float>(k), 50});  // along the left edge
    HrbfParameters params;
    params.layerCount = 1;
    const CoefficientStore store = Fit(points, params);
    const LayerGeometry layer = FittingLayer(BoundsOfPoints(points), 12.0f, 0);
    ASSERT_LT(layer.gx[0], 0.0f);
    const int j = layer.nY / 2;
    EXPECT_EQ(Coefficient(store, layer, 0, j), 0.0f);
    EXPECT_NE(Coefficient(store, layer, 1, j), 0.0f);
}

// FAIL returns from the test and is reached only when the call before it did not throw.
TEST(LayerFittingTest, RefusalsAreTyped) {
    HrbfParameters params;
    const std::vector<ModelPoint> two{{0, 0, 0}, {1, 1, 0}};
    try {
        FitHrbfLayers(two, BoundsOfPoints(two), params, HullOfPoints(two));
        FAIL();
    } catch (const HrbfError& e) {
        EXPECT_EQ(e.kind, HrbfError::Kind::TooFewPoints);
    }
    params.sigmaMax = 0.0f;
    try {
        Fit(Square(), params);
        FAIL();
    } catch (const HrbfError& e) {
        EXPECT_EQ(e.kind, HrbfError::Kind::InvalidParameters);
    }
    try {
        // So many rows that the table of rows itself cannot be allocated.
        AllocateMatrix(std::int64_t{1} << 62, 1);
        FAIL();
    } catch (const HrbfError& e) {
        EXPECT_EQ(e.kind, HrbfError::Kind::MatrixRows);
        EXPECT_STREQ(e.what(), "ERRORE!! Problemi nell'allocazione della matrice");
    }
    try {
        // Two rows are easily made, but one of 2^44 floats needs 64 TiB, so the failure comes from
        // a row. The two messages differ by one exclamation mark.
        AllocateMatrix(2, std::int64_t{1} << 44);
        FAIL();
    } catch (const HrbfError& e) {
        EXPECT_EQ(e.kind, HrbfError::Kind::MatrixRow);
        EXPECT_STREQ(e.what(), "ERRORE!!! Problemi nell'allocazione della matrice");
    }
    // Rows come first, then columns, and a new matrix is filled with zeros.
    const FloatMatrix m = AllocateMatrix(3, 2);
    EXPECT_EQ(m, (FloatMatrix{{0, 0}, {0, 0}, {0, 0}}));
}

}  // namespace
}  // namespace pavio::hrbf
