/*
 * Fits the heights of the points with layers of Gaussians, from coarse to fine, each layer working
 * on what the earlier ones left over. FitHrbfLayers checks the input, sizes the store, then for
 * each layer lets EstimateCentre average the residuals around every centre inside the hull, scales
 * and stores the results, and subtracts the layer's value at the points through EvaluateAtPoints.
 * One matrix serves all layers, and the residuals change only between the parallel passes, so the
 * workers read them without locks. Float sums keep a fixed order throughout, since their last bits
 * depend on it.
 */
#include "hrbf/LayerFitting.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

#include "hrbf/BucketGrid.h"
#include "hrbf/Exp32.h"
#include "hrbf/GaussKernels.h"
#include "hrbf/HrbfError.h"
#include "parallel/ParallelFor.h"

namespace pavio::hrbf {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Rings of cells the nearest-point search looks at before it asks the tree.
constexpr int kNearestRings = 6;

bool AllFinite(const HrbfBounds& b) {
    return std::isfinite(b.minX) && std::isfinite(b.maxX) && std::isfinite(b.minY) && std::isfinite(b.maxY) &&
           std::isfinite(b.minZ) && std::isfinite(b.maxZ);
}

[[noreturn]] void Invalid() {
    throw HrbfError(HrbfError::Kind::InvalidParameters, "Errore!! Parametri HRBF non validi");
}

// The layer's nonzero coefficients as the evaluation at the points adds them:
// (a (1/pi)) / sigma^2, and how far they reach.
struct LayerTerms {
    kernels::SparseRows rows;
    // Distance from a centre beyond which its term is exactly zero; infinity means that no centre
    // may be left out.
    double reach = kInfinity;
};

LayerTerms PointTerms(const LayerGeometry& layer, const FloatMatrix& a, float s2) {
    LayerTerms terms;
    const auto nX = static_cast<std::size_t>(layer.nX), nY = static_cast<std::size_t>(layer.nY);
    // Only the first nX by nY entries are read, as the matrix may be larger than the layer. The
    // factor is applied in 32-bit floats, in this order, because regrouping it could change the
    // last bit.
    const bool finite = terms.rows.Collect(
        nX, nY, [&](std::size_t p, std::size_t q) { return a[p][q]; },
        [&](float value) { return (value * kInvPiFloat) / s2; });
    terms.reach = kernels::ZeroBeyond(s2, finite);
    return terms;
}

// F at one point, visiting every centre with a coefficient, as the described loop does.
float EvaluateAtPointEverywhere(const LayerGeometry& layer, const LayerTerms& terms, float s2, float x, float y) {
    const kernels::SparseRows& rows = terms.rows;
    float f = 0.0f;
    for (std::size_t p = 0; p < static_cast<std::size_t>(layer.nX); ++p) {
        // Row p owns the entries from rowStart[p] up to, but not including, rowStart[p + 1], so
        // equal starts mean that it has none.
        if (rows.rowStart[p] == rows.rowStart[p + 1]) continue;  // a row of zeros
        const float dx = x - layer.gx[p];
        const float dx2 = dx * dx;
        for (std::size_t k = rows.rowStart[p]; k < rows.rowStart[p + 1]; ++k) {
            const float dy = y - layer.gy[static_cast<std::size_t>(rows.q[k])];
            const float dy2 = dy * dy;
            f += rows.coef[k] * Exp32(-((dx2 + dy2) / s2));
        }
    }
    return f;
}

// Spreads the low 21 bits of v to the even bits of a 64-bit key.
std::uint64_t SpreadBits(std::uint64_t v) {
    // The masks below move bit i to bit 3i, so 3 (binary 11) becomes 9 (binary 1001), and the
    // highest kept bit, 20, ends at bit 60. That leaves room for a second value shifted by one.
    v &= 0x1fffff;
    v = (v | v << 32) & 0x1f00000000ffffULL;
    v = (v | v << 16) & 0x1f0000ff0000ffULL;
    v = (v | v << 8) & 0x100f00f00f00f00fULL;
    v = (v | v << 4) & 0x10c30c30c30c30c3ULL;
    v = (v | v << 2) & 0x1249249249249249ULL;
    return v;
}

// The points with finite coordinates, in Z order of cells `cell` wide: eight
// consecutive ones lie close together, so they share most of their centres.
std::vector<std::int32_t> NearOrder(std::span<const ModelPoint> points, double cell) {
    // The smallest finite coordinates become the origin, so that cell numbers start at 0.
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    for (const ModelPoint& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y)) {
            minX = std::min(minX, static_cast<double>(p.x));
            minY = std::min(minY, static_cast<double>(p.y));
        }
    std::vector<std::pair<std::uint64_t, std::int32_t>> keyed;
    keyed.reserve(points.size());
    auto cellOf = [cell](double v, double origin) {
        const double c = std::floor((v - origin) / cell);
        // 2097151 is 2^21 - 1, the largest number SpreadBits keeps whole. Cells farther out share
        // the last one, which affects the grouping but not the sums.
        return static_cast<std::uint64_t>(std::clamp(c, 0.0, 2097151.0));
    };
    for (std::size_t k = 0; k < points.size(); ++k) {
        const ModelPoint& p = points[k];
        // A point left out here is missing from the order, and EvaluateAtPoints then sends it
        // through the loop over every centre.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        const std::uint64_t key = SpreadBits(cellOf(p.x, minX)) | SpreadBits(cellOf(p.y, minY)) << 1;
        keyed.emplace_back(key, static_cast<std::int32_t>(k));
    }
    // Points of the same cell have equal keys and are ordered by index, which makes the result
    // repeatable.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::int32_t> order(keyed.size());
    for (std::size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].second;
    return order;
}

// `order`: NearOrder of the points, at any cell size (it only decides which points share a vector).
std::vector<float> EvaluateAtPoints(const LayerGeometry& layer, const FloatMatrix& a,
                                    std::span<const ModelPoint> points, const std::vector<std::int32_t>* order,
                                    unsigned threads, parallel::Progress* progress) {
    std::vector<float> f(points.size(), 0.0f);
    if (layer.nX <= 0 || layer.nY <= 0) return f;
    const float s2 = layer.sigma * layer.sigma;
    const LayerTerms terms = PointTerms(layer, a, s2);
    const unsigned slotCount = parallel::ResolveThreads(threads);

    // Where the layer gives no reach, and at points without finite coordinates,
    // every centre is visited as the described loop visits them.
    std::vector<std::int32_t> grouped;
    // Without a finite reach this list stays empty and every point takes the slower path below.
    if (terms.reach != kInfinity) grouped = order ? *order : NearOrder(points, static_cast<double>(layer.dxc));
    // Each point ends up in exactly one of the two lists, so f[k] is written once and the workers
    // need no lock.
    std::vector<char> isGrouped(points.size(), 0);
    for (const std::int32_t k : grouped) isGrouped[static_cast<std::size_t>(k)] = 1;
    std::vector<std::int32_t> everywhere;
    for (std::size_t k = 0; k < points.size(); ++k)
        if (!isGrouped[k]) everywhere.push_back(static_cast<std::int32_t>(k));
    parallel::ParallelFor(
        everywhere.size(), 16, slotCount,
        [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t e = begin; e < end; ++e) {
                const auto k = static_cast<std::size_t>(everywhere[e]);
                f[k] = EvaluateAtPointEverywhere(layer, terms, s2, points[k].x, points[k].y);
            }
        },
        progress);

    // Up to 32 points at a time over the centres within reach of any of them:
    // for each point the others' extra centres give terms of exactly 0, which
    // change nothing, and its own come in the described order.
    constexpr std::size_t kAtOnce = kernels::kPointsAtOnce;
    // Rounded up: with 32 at a time, 70 points make 3 groups, the last holding 6.
    const std::size_t groups = (grouped.size() + kAtOnce - 1) / kAtOnce;
    parallel::ParallelFor(
        groups, 4, slotCount,
        [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t g = begin; g < end; ++g) {
                const std::size_t first = g * kAtOnce;
                const std::size_t count = std::min(kAtOnce, grouped.size() - first);
                float x[kAtOnce], y[kAtOnce], sum[kAtOnce] = {};
                double minX = kInfinity, maxX = -kInfinity, minY = kInfinity, maxY = -kInfinity;
                for (std::size_t l = 0; l < count; ++l) {
                    const ModelPoint& p = points[static_cast<std::size_t>(grouped[first + l])];
                    x[l] = p.x;
                    y[l] = p.y;
                    minX = std::min(minX, static_cast<double>(p.x));
                    maxX = std::max(maxX, static_cast<double>(p.x));
                    minY = std::min(minY, static_cast<double>(p.y));
                    maxY = std::max(maxY, static_cast<double>(p.y));
                }
                // The allowance grows with the coordinates to cover rounding at the window's
                // edges; at 5,000,000 it adds 0.000005. A window slightly too wide only adds zero
                // terms, while one too narrow could lose a real term.
                const double reachX = terms.reach + 1e-12 * std::max(std::fabs(minX), std::fabs(maxX));
                const double reachY = terms.reach + 1e-12 * std::max(std::fabs(minY), std::fabs(maxY));
                const auto [p0, p1] = kernels::IndexWindow(layer.gx, minX - reachX, maxX + reachX);
                const auto [q0, q1] = kernels::IndexWindow(layer.gy, minY - reachY, maxY + reachY);
                kernels::AccumulatePoints(sum, x, y, count, layer.gx.data(), layer.gy.data(), terms.rows, p0, p1, q0,
                                          q1, s2);
                // The sums come back in grouped order and are put under each point's own index.
                for (std::size_t l = 0; l < count; ++l) f[static_cast<std::size_t>(grouped[first + l])] = sum[l];
            }
        },
        progress);
    return f;
}

// What one centre's coefficient is computed from.
struct CentreScratch {
    // The vectors are reused from one centre to the next to save allocations. Each slot has its
    // own set, since EstimateCentre overwrites them.
    std::vector<Neighbour> field;
    std::vector<float> d2;
    std::vector<float> weights;
};

// The k-d tree, built the first time a centre far from every point needs it.
class LazyTree {
public:
    explicit LazyTree(std::span<const ModelPoint> points) : m_points(points) {}
    const PointTree& Get() {
        // Several workers may ask at the same moment: one builds the tree while the others wait,
        // and later calls return the same tree.
        std::call_once(m_once, [this] { m_tree = std::make_unique<PointTree>(m_points); });
        return *m_tree;
    }

private:
    // A view, not a copy: the points must outlive this object.
    std::span<const ModelPoint> m_points;
    std::once_flag m_once;
    std::unique_ptr<PointTree> m_tree;
};

// What all workers share while one layer is computed. It holds references, so it must not outlive
// the layer's pass; the tree is the one member that may change meanwhile, and it guards itself.
struct LayerContext {
    std::span<const ModelPoint> points;
    const std::vector<float>& residuals;
    const HrbfParameters& params;
    const LayerGeometry& layer;
    const BucketGrid& grid;
    LazyTree& tree;
};

// Returns the weighted mean of the residuals around (cx, cy), not yet scaled by the spacing. The
// result is 0 if no usable neighbours exist, the mean error is below the threshold or all weights
// vanish.
float EstimateCentre(const LayerContext& ctx, float cx, float cy, CentreScratch& scratch) {
    const LayerGeometry& layer = ctx.layer;
    const float r2 = layer.receptiveRadiusSquared;

    // The receptive field: d^2 < R^2, in increasing index order.
    std::vector<Neighbour>& field = scratch.field;
    field.clear();
    // An infinite half width makes the search cover all points. It stays so where the squared
    // radius is too small or not finite, and a computed box could not be relied on.
    double half = kInfinity;
    if (r2 >= 1e-30f && std::isfinite(r2))
        half = std::sqrt(static_cast<double>(r2)) * (1.0 + 1e-4) + 1e-12 * (std::fabs(cx) + std::fabs(cy));
    ctx.grid.ForEachNear(cx - half, cx + half, cy - half, cy + half, [&](std::int32_t k) {
        const ModelPoint& p = ctx.points[static_cast<std::size_t>(k)];
        const float d2 = SquaredDistance(p.x, p.y, cx, cy);
        // The box is slightly wider than the radius, so this test alone decides membership, with
        // the same rounding as a loop over all points.
        if (d2 < r2) field.push_back({d2, k});
    });
    // The grid hands points over cell by cell. Sorting by index restores the order in which a
    // plain loop would add them.
    std::sort(field.begin(), field.end(), [](const Neighbour& a, const Neighbour& b) { return a.index < b.index; });

    float width = layer.sigma;
    // Too few points within the radius: the field strategy decides whether to give up (0), take
    // the nearest point (1) or take the three nearest (2).
    if (field.size() < 3) {
        const int strategy = ctx.params.fieldStrategy;
        if (strategy == 0) return 0.0f;
        const int want = strategy == 1 ? 1 : 3;
        NearestList nearest(want);
        if (!ctx.grid.OfferNearest(ctx.points, cx, cy, kNearestRings, nearest)) {
            // The grid search could not settle the answer. The list starts afresh so that points
            // it already offered are not counted twice.
            nearest = NearestList(want);
            ctx.tree.Get().OfferNearest(cx, cy, nearest);
        }
        field.clear();
        for (int k = 0; k < nearest.count(); ++k) field.push_back(nearest[k]);
        if (field.empty()) return 0.0f;
        if (strategy == 2) {
            const float radius = 2.0f * layer.dxc;
            // The Gaussian widens in proportion to the distance of the last neighbour in the list:
            // at 4 dxc, twice the radius of 2 dxc, the width becomes 2 sigma. Without this, far
            // points would get weights near zero.
            width = (layer.sigma * std::sqrt(field.back().d2)) / radius;
        }
    }

    // Running sums in 32-bit floats, like the residuals and the weights.
    float sumAbs = 0.0f;
    for (const Neighbour& n : field) sumAbs += std::fabs(ctx.residuals[static_cast<std::size_t>(n.index)]);
    const float mean = sumAbs / static_cast<float>(field.size());
    // The threshold is compared with the square of the mean absolute residual. At 0.6, a mean of
    // 0.7 (0.49) gives no coefficient, while 0.8 (0.64) goes on.
    if (ctx.params.errorThreshold > mean * mean) return 0.0f;

    const float w2 = width * width;
    std::vector<float>& d2 = scratch.d2;
    std::vector<float>& g = scratch.weights;
    d2.resize(field.size());
    g.resize(field.size());
    for (std::size_t k = 0; k < field.size(); ++k) d2[k] = field[k].d2;
    kernels::ExpOfQuotients(g.data(), d2.data(), d2.size(), w2);  // g_k = Exp32(-(d2_k / w2))
    // The exponentials of distant points can all underflow to 0. Their total would then be 0 and
    // the division below would give NaN.
    bool allZero = true;
    for (const float v : g) allZero = allZero && v == 0.0f;
    if (allZero) return 0.0f;
    float total = 0.0f;
    for (const float v : g) total += v;
    float c = 0.0f;
    // Dividing by the total makes the weights add up to about 1: weights 1 and 0.5 with residuals
    // 3 and 6 give 2 + 2 = 4.
    for (std::size_t k = 0; k < field.size(); ++k)
        c += (g[k] / total) * ctx.residuals[static_cast<std::size_t>(field[k].index)];
    return c;
}

}  // namespace

double PhysicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    // With infinity, the size checks in AllocateMatrix refuse nothing, and only a failed
    // allocation stops the request.
    if (pages <= 0 || size <= 0) return std::numeric_limits<double>::infinity();
    return static_cast<double>(pages) * static_cast<double>(size);
}

FloatMatrix AllocateMatrix(std::int64_t rows, std::int64_t columns) {
    const double memory = PhysicalMemoryBytes();
    FloatMatrix matrix;
    try {
        // Sizes are multiplied as doubles, which cannot wrap around as integers would. A negative
        // count takes the same path as a failed allocation.
        if (rows < 0 || static_cast<double>(rows) * sizeof(std::vector<float>) > memory) throw std::bad_alloc();
        matrix.resize(static_cast<std::size_t>(rows));
    } catch (const std::bad_alloc&) {
        throw HrbfError(HrbfError::Kind::MatrixRows, kMatrixRowsMessage);
    } catch (const std::length_error&) {
        throw HrbfError(HrbfError::Kind::MatrixRows, kMatrixRowsMessage);
    }
    // Rows that each fit but not all together: one of them would fail.
    if (static_cast<double>(rows) * static_cast<double>(std::max<std::int64_t>(columns, 0)) * sizeof(float) > memory)
        throw HrbfError(HrbfError::Kind::MatrixRow, kMatrixRowMessage);
    // The rows are still empty here; this is where most of the memory is claimed, so each one can
    // fail on its own.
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
    // With no order given, the points are grouped by this layer's own spacing.
    return EvaluateAtPoints(layer, coefficients, points, nullptr, threads, nullptr);
}

CoefficientStore FitHrbfLayers(std::span<const ModelPoint> points, const HrbfBounds& bounds,
                               const HrbfParameters& params, const HullPolygon& hull, parallel::Progress* progress,
                               unsigned threads) {
    if (points.size() < 3) throw HrbfError(HrbfError::Kind::TooFewPoints, kTooFewPointsMessage);
    // Negating the comparison also refuses a NaN sigma max. The limit on the number of points is
    // there because their indices are stored as 32-bit integers.
    if (!(params.sigmaMax > 0.0f) || !std::isfinite(params.sigmaMax) || params.layerCount < 0 ||
        params.layerCount > kLayerCountMax || params.fieldStrategy < 0 || params.fieldStrategy > 2 ||
        !AllFinite(bounds) || points.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        Invalid();
    const std::int32_t layerCount = params.layerCount;
    const unsigned slotCount = parallel::ResolveThreads(threads);

    std::vector<LayerGeometry> layers;
    // Six values for the box, then four plus nX * nY for each layer: grids of 4 x 3 and 7 x 5 give
    // 6 + 16 + 39 = 61. The product is taken in 64 bits so that it cannot overflow.
    std::int64_t length = 6;
    for (std::int32_t l = 0; l < layerCount; ++l) {
        layers.push_back(FittingLayer(bounds, params.sigmaMax, l));
        length += static_cast<std::int64_t>(layers.back().nX) * layers.back().nY + 4;
    }
    if (progress) progress->Range(length);

    CoefficientStore store;
    store.values.assign(static_cast<std::size_t>(length), 0.0f);
    std::vector<float> residuals(points.size());
    FloatMatrix grid;
    // Sized for the last layer, the one with the finest spacing, and reused by the coarser ones,
    // which fill only a corner of it.
    if (layerCount > 0) grid = AllocateMatrix(layers.back().nX, layers.back().nY);
    // The first layer fits the heights above the lowest point; later layers see what is left of
    // them.
    for (std::size_t k = 0; k < points.size(); ++k) residuals[k] = points[k].z - bounds.minZ;

    float* out = store.values.data();
    out[0] = bounds.minX;
    out[1] = bounds.maxX;
    out[2] = bounds.minY;
    out[3] = bounds.maxY;
    out[4] = bounds.minZ;
    out[5] = bounds.maxZ;
    std::int64_t position = 6;
    if (progress) progress->AdvanceTo(position);

    LazyTree tree(points);
    // One order for every layer: Z order at the finest spacing keeps points that share a vector close at all of them.
    std::vector<std::int32_t> order;
    if (layerCount > 0) order = NearOrder(points, static_cast<double>(layers.back().dxc));

    for (std::int32_t l = 0; l < layerCount; ++l) {
        const LayerGeometry& layer = layers[static_cast<std::size_t>(l)];
        const auto nX = static_cast<std::size_t>(layer.nX), nY = static_cast<std::size_t>(layer.nY);
        // Cells of half the receptive radius: a field then spans about 5 x 5 of them.
        const BucketGrid cells(points, static_cast<double>(layer.dxc));
        const LayerContext ctx{points, residuals, params, layer, cells, tree};

        // Inside the hull or not, for all centres of a row of constant y at once.
        std::vector<RowCrossings> crossings(nY);
        // Computed before the workers start and only read by them. A row's crossings serve all nX
        // centres on it.
        for (std::size_t j = 0; j < nY; ++j) crossings[j].Compute(hull, layer.gy[j]);

        std::vector<CentreScratch> scratch(slotCount);
        parallel::ParallelFor(
            nX, 1, slotCount,
            [&](std::size_t slot, std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    // Each i has its own row of the matrix, so workers never write to the same
                    // one.
                    std::vector<float>& row = grid[i];
                    for (std::size_t j = 0; j < nY; ++j)
                        row[j] = crossings[j].Inside(layer.gx[i])
                                     ? EstimateCentre(ctx, layer.gx[i], layer.gy[j], scratch[slot])
                                     : 0.0f;
                }
            },
            progress);

        out[position] = layer.sigma;
        out[position + 1] = layer.dxc;
        out[position + 2] = static_cast<float>(layer.nX);
        out[position + 3] = static_cast<float>(layer.nY);
        position += 4;
        if (progress) progress->AdvanceTo(position);

        // A layer of zeros would leave the residuals as they are, so the fit ends there and later
        // layers keep the zeros the store was filled with.
        bool allZero = true;
        // The store runs through i fastest, unlike the matrix: with nX = 4, a(1, 2) is entry 2 * 4
        // + 1 = 9 of the layer's coefficients.
        for (std::size_t j = 0; j < nY; ++j) {
            for (std::size_t i = 0; i < nX; ++i) {
                const float a = (grid[i][j] * layer.dxc) * layer.dxc;
                // The scaled value replaces the mean, because the evaluation below reads its
                // coefficients from this matrix.
                grid[i][j] = a;
                out[position] = a;
                ++position;
                if (progress) progress->AdvanceTo(position);
                allZero = allZero && a == 0.0f;
            }
        }

        // The residuals feed the next layer only: after the last one nobody reads them.
        if (allZero || l + 1 == layerCount) break;
        const std::vector<float> f = EvaluateAtPoints(layer, grid, points, &order, slotCount, progress);
        // Must wait until the whole layer has been evaluated, and come before the next one, whose
        // centres average these remainders.
        for (std::size_t k = 0; k < points.size(); ++k) residuals[k] = residuals[k] - f[k];
    }
    return store;
}

}  // namespace pavio::hrbf
