#include "hrbf/LayerFitting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "hrbf/BucketGrid.h"
#include "hrbf/Exp32.h"
#include "hrbf/GaussKernels.h"
#include "hrbf/HrbfError.h"
#include "hrbf/ParallelFor.h"

namespace pavio::hrbf {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Rings of cells the nearest-point search looks at before it asks the tree.
constexpr int kNearestRings = 3;

bool AllFinite(const HrbfBounds& b) {
    return std::isfinite(b.minX) && std::isfinite(b.maxX) && std::isfinite(b.minY) && std::isfinite(b.maxY) &&
           std::isfinite(b.minZ) && std::isfinite(b.maxZ);
}

[[noreturn]] void Invalid() {
    throw HrbfError(HrbfError::Kind::InvalidParameters, "Errore!! Parametri HRBF non validi");
}

// The coefficients of one layer in the form both evaluations add them.
struct LayerTerms {
    std::vector<float> coef;          // nX * nY, row p holding q = 0 … nY-1; 0 wherever a(p, q) is 0
    std::vector<std::int32_t> first;  // per row p, the first and one past the last q with a(p, q) != 0
    std::vector<std::int32_t> last;
    double reach = kInfinity;         // ZeroBeyond of the layer
};

// coef = (a (1/pi)) / sigma^2, as the evaluation at the points adds them.
LayerTerms PointTerms(const LayerGeometry& layer, const FloatMatrix& a, float s2) {
    LayerTerms terms;
    const auto nX = static_cast<std::size_t>(layer.nX), nY = static_cast<std::size_t>(layer.nY);
    terms.coef.assign(nX * nY, 0.0f);
    terms.first.assign(nX, 0);
    terms.last.assign(nX, 0);
    bool finite = true;
    for (std::size_t p = 0; p < nX; ++p) {
        std::int32_t first = -1, last = -1;
        for (std::size_t q = 0; q < nY; ++q) {
            const float value = a[p][q];
            if (value == 0.0f) continue;
            const float c = (value * kInvPiFloat) / s2;
            terms.coef[p * nY + q] = c;
            finite = finite && std::isfinite(c);
            if (first < 0) first = static_cast<std::int32_t>(q);
            last = static_cast<std::int32_t>(q) + 1;
        }
        terms.first[p] = std::max(first, 0);
        terms.last[p] = std::max(last, 0);
    }
    terms.reach = kernels::ZeroBeyond(s2, finite);
    return terms;
}

// F at one point, visiting every centre, as the loops over all centres do.
float EvaluateAtPointEverywhere(const LayerGeometry& layer, const FloatMatrix& a, const LayerTerms& terms, float s2,
                                float x, float y) {
    const auto nY = static_cast<std::size_t>(layer.nY);
    float f = 0.0f;
    for (std::size_t p = 0; p < static_cast<std::size_t>(layer.nX); ++p) {
        if (terms.first[p] >= terms.last[p]) continue;  // a row of zeros
        const float dx = x - layer.gx[p];
        const float dx2 = dx * dx;
        for (std::size_t q = 0; q < nY; ++q) {
            if (a[p][q] == 0.0f) continue;
            const float dy = y - layer.gy[q];
            const float dy2 = dy * dy;
            f += terms.coef[p * nY + q] * Exp32(-((dx2 + dy2) / s2));
        }
    }
    return f;
}

std::vector<float> EvaluateAtPoints(const LayerGeometry& layer, const FloatMatrix& a,
                                    std::span<const ModelPoint> points, unsigned threads, ProgressSink* progress) {
    std::vector<float> f(points.size(), 0.0f);
    if (layer.nX <= 0 || layer.nY <= 0) return f;
    const float s2 = layer.sigma * layer.sigma;
    const LayerTerms terms = PointTerms(layer, a, s2);
    const auto nY = static_cast<std::size_t>(layer.nY);
    const unsigned slots = ResolveThreads(threads);
    std::vector<std::vector<float>> dy2Of(slots), termsOf(slots);

    ParallelFor(points.size(), 256, slots, [&](std::size_t slot, std::size_t begin, std::size_t end) {
        std::vector<float>& dy2 = dy2Of[slot];
        std::vector<float>& out = termsOf[slot];
        for (std::size_t k = begin; k < end; ++k) {
            const float x = points[k].x, y = points[k].y;
            if (terms.reach == kInfinity || !std::isfinite(x) || !std::isfinite(y)) {
                f[k] = EvaluateAtPointEverywhere(layer, a, terms, s2, x, y);
                continue;
            }
            // Only the centres within reach: every other term is exactly 0 and adds nothing.
            const double slackX = terms.reach + 1e-12 * std::fabs(x);
            const double slackY = terms.reach + 1e-12 * std::fabs(y);
            const auto [p0, p1] = kernels::IndexWindow(layer.gx, x - slackX, x + slackX);
            const auto [q0, q1] = kernels::IndexWindow(layer.gy, y - slackY, y + slackY);
            dy2.resize(q1 - q0);
            out.resize(q1 - q0);
            for (std::size_t q = q0; q < q1; ++q) {
                const float dy = y - layer.gy[q];
                dy2[q - q0] = dy * dy;
            }
            float sum = 0.0f;
            for (std::size_t p = p0; p < p1; ++p) {
                const std::size_t qa = std::max(q0, static_cast<std::size_t>(terms.first[p]));
                const std::size_t qb = std::min(q1, static_cast<std::size_t>(terms.last[p]));
                if (qa >= qb) continue;
                const float dx = x - layer.gx[p];
                kernels::GaussTerms(out.data(), terms.coef.data() + p * nY + qa, dy2.data() + (qa - q0), qb - qa,
                                    dx * dx, s2);
                // In order, one after the other; a zero coefficient's term is +0 and changes nothing.
                for (std::size_t t = 0; t < qb - qa; ++t) sum += out[t];
            }
            f[k] = sum;
        }
    }, progress);
    return f;
}

// What one centre's coefficient is computed from.
struct CentreScratch {
    std::vector<Neighbour> field;
    std::vector<float> weights;
};

struct LayerContext {
    std::span<const ModelPoint> points;
    const std::vector<float>& residuals;
    const HrbfParameters& params;
    const LayerGeometry& layer;
    const BucketGrid& grid;
    const PointTree* tree;
};

float EstimateCentre(const LayerContext& ctx, float cx, float cy, CentreScratch& scratch) {
    const LayerGeometry& layer = ctx.layer;
    const float r2 = layer.receptiveRadiusSquared;

    // The receptive field: d^2 < R^2, in increasing index order.
    std::vector<Neighbour>& field = scratch.field;
    field.clear();
    double half = kInfinity;
    if (r2 >= 1e-30f && std::isfinite(r2))
        half = std::sqrt(static_cast<double>(r2)) * (1.0 + 1e-4) + 1e-12 * (std::fabs(cx) + std::fabs(cy));
    ctx.grid.ForEachNear(cx - half, cx + half, cy - half, cy + half, [&](std::int32_t k) {
        const ModelPoint& p = ctx.points[static_cast<std::size_t>(k)];
        const float d2 = SquaredDistance(p.x, p.y, cx, cy);
        if (d2 < r2) field.push_back({d2, k});
    });
    std::sort(field.begin(), field.end(), [](const Neighbour& a, const Neighbour& b) { return a.index < b.index; });

    float width = layer.sigma;
    if (field.size() < 3) {
        const int strategy = ctx.params.fieldStrategy;
        if (strategy == 0) return 0.0f;
        const int want = strategy == 1 ? 1 : 3;
        NearestList nearest(want);
        if (!ctx.grid.OfferNearest(ctx.points, cx, cy, kNearestRings, nearest)) {
            nearest = NearestList(want);
            ctx.tree->OfferNearest(cx, cy, nearest);
        }
        field.clear();
        for (int k = 0; k < nearest.count(); ++k) field.push_back(nearest[k]);
        if (field.empty()) return 0.0f;
        if (strategy == 2) {
            const float radius = 2.0f * layer.dxc;
            width = (layer.sigma * std::sqrt(field.back().d2)) / radius;
        }
    }

    // Running sums in 32-bit floats, like the residuals and the weights.
    float sumAbs = 0.0f;
    for (const Neighbour& n : field) sumAbs += std::fabs(ctx.residuals[static_cast<std::size_t>(n.index)]);
    const float mean = sumAbs / static_cast<float>(field.size());
    if (ctx.params.errorThreshold > mean * mean) return 0.0f;

    const float w2 = width * width;
    std::vector<float>& g = scratch.weights;
    g.resize(field.size());
    bool allZero = true;
    for (std::size_t k = 0; k < field.size(); ++k) {
        g[k] = Exp32(-(field[k].d2 / w2));
        allZero = allZero && g[k] == 0.0f;
    }
    if (allZero) return 0.0f;
    float total = 0.0f;
    for (const float v : g) total += v;
    float c = 0.0f;
    for (std::size_t k = 0; k < field.size(); ++k)
        c += (g[k] / total) * ctx.residuals[static_cast<std::size_t>(field[k].index)];
    return c;
}

}  // namespace

FloatMatrix AllocateMatrix(std::int64_t rows, std::int64_t columns) {
    FloatMatrix matrix;
    try {
        if (rows < 0) throw std::bad_alloc();
        matrix.resize(static_cast<std::size_t>(rows));
    } catch (const std::bad_alloc&) {
        throw HrbfError(HrbfError::Kind::MatrixRows, kMatrixRowsMessage);
    } catch (const std::length_error&) {
        throw HrbfError(HrbfError::Kind::MatrixRows, kMatrixRowsMessage);
    }
    for (auto& row : matrix) {
        try {
            if (columns < 0) throw std::bad_alloc();
            row.assign(static_cast<std::size_t>(columns), 0.0f);
        } catch (const std::bad_alloc&) {
            throw HrbfError(HrbfError::Kind::MatrixRow, kMatrixRowMessage);
        } catch (const std::length_error&) {
            throw HrbfError(HrbfError::Kind::MatrixRow, kMatrixRowMessage);
        }
    }
    return matrix;
}

std::vector<float> EvaluateLayerAtPoints(const LayerGeometry& layer, const FloatMatrix& coefficients,
                                         std::span<const ModelPoint> points, unsigned threads) {
    return EvaluateAtPoints(layer, coefficients, points, threads, nullptr);
}

CoefficientStore FitHrbfLayers(std::span<const ModelPoint> points, const HrbfBounds& bounds,
                               const HrbfParameters& params, const HullPolygon& hull, ProgressSink* progress,
                               unsigned threads) {
    if (points.size() < 3) throw HrbfError(HrbfError::Kind::TooFewPoints, kTooFewPointsMessage);
    if (!(params.sigmaMax > 0.0f) || !std::isfinite(params.sigmaMax) || params.layerCount < 0 ||
        params.layerCount > kLayerCountMax || params.fieldStrategy < 0 || params.fieldStrategy > 2 ||
        !AllFinite(bounds) || points.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        Invalid();
    const std::int32_t layerCount = params.layerCount;
    const unsigned slots = ResolveThreads(threads);

    std::vector<LayerGeometry> layers;
    std::int64_t length = 6;
    for (std::int32_t l = 0; l < layerCount; ++l) {
        layers.push_back(FittingLayer(bounds, params.sigmaMax, l));
        length += static_cast<std::int64_t>(layers.back().nX) * layers.back().nY + 4;
    }
    if (progress) progress->SetRange(length);

    CoefficientStore store;
    store.values.assign(static_cast<std::size_t>(length), 0.0f);
    std::vector<float> residuals(points.size());
    FloatMatrix grid;
    if (layerCount > 0) grid = AllocateMatrix(layers.back().nX, layers.back().nY);
    for (std::size_t k = 0; k < points.size(); ++k) residuals[k] = points[k].z - bounds.minZ;

    float* out = store.values.data();
    out[0] = bounds.minX;
    out[1] = bounds.maxX;
    out[2] = bounds.minY;
    out[3] = bounds.maxY;
    out[4] = bounds.minZ;
    out[5] = bounds.maxZ;
    std::int64_t position = 6;
    if (progress) progress->SetPos(position);

    std::unique_ptr<PointTree> tree;
    if (params.fieldStrategy != 0 && layerCount > 0) tree = std::make_unique<PointTree>(points);

    for (std::int32_t l = 0; l < layerCount; ++l) {
        const LayerGeometry& layer = layers[static_cast<std::size_t>(l)];
        const auto nX = static_cast<std::size_t>(layer.nX), nY = static_cast<std::size_t>(layer.nY);
        const BucketGrid cells(points, 2.0 * static_cast<double>(layer.dxc));
        const LayerContext ctx{points, residuals, params, layer, cells, tree.get()};

        // Inside the hull or not, for all centres of a row of constant y at once.
        std::vector<RowCrossings> crossings(nY);
        for (std::size_t j = 0; j < nY; ++j) crossings[j].Compute(hull, layer.gy[j]);

        std::vector<CentreScratch> scratch(slots);
        ParallelFor(nX, 1, slots, [&](std::size_t slot, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                std::vector<float>& row = grid[i];
                for (std::size_t j = 0; j < nY; ++j)
                    row[j] = crossings[j].Inside(layer.gx[i])
                                 ? EstimateCentre(ctx, layer.gx[i], layer.gy[j], scratch[slot])
                                 : 0.0f;
            }
        }, progress);

        out[position] = layer.sigma;
        out[position + 1] = layer.dxc;
        out[position + 2] = static_cast<float>(layer.nX);
        out[position + 3] = static_cast<float>(layer.nY);
        position += 4;
        if (progress) progress->SetPos(position);

        bool allZero = true;
        for (std::size_t j = 0; j < nY; ++j) {
            for (std::size_t i = 0; i < nX; ++i) {
                const float a = (grid[i][j] * layer.dxc) * layer.dxc;
                grid[i][j] = a;
                out[position] = a;
                ++position;
                if (progress) progress->SetPos(position);
                allZero = allZero && a == 0.0f;
            }
        }

        const std::vector<float> f = EvaluateAtPoints(layer, grid, points, slots, progress);
        for (std::size_t k = 0; k < points.size(); ++k) residuals[k] = residuals[k] - f[k];
        if (allZero) break;
    }
    return store;
}

}  // namespace pavio::hrbf
