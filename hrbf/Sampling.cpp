/*
 * Evaluates a surface stored as layers of Gaussian terms on a regular grid and writes the samples
 * that lie inside a hull. SampleHrbfSurface sizes the grid, allocates, fills the coordinates,
 * finds the inside runs of each row, computes heights only between a row's first and last inside
 * sample, and then writes. The store is one flat float array: six leading values, then for each
 * layer sigma, dxc, nX and nY followed by nX * nY coefficients. Parallel loops split the work by
 * rows and give each slot its own scratch, so the shared height array needs no lock.
 */
#include "hrbf/Sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "hrbf/Exp32.h"
#include "hrbf/GaussKernels.h"
#include "hrbf/HrbfError.h"
#include "hrbf/SampleFile.h"
#include "parallel/ParallelFor.h"

namespace pavio::hrbf {
namespace {

[[noreturn]] void BadStore() {
    throw HrbfError(HrbfError::Kind::InvalidStore, "Errore!! Coefficienti HRBF non validi");
}

// The conversion to long long is defined only within that type's range, so counts of 1e15 and
// more, infinity included, are shown as text instead.
[[noreturn]] void TooLarge(double nx, double ny) {
    auto shown = [](double v) {
        return v < 1e15 ? std::to_string(static_cast<long long>(v)) : std::string("oltre 10^15");
    };
    throw HrbfError(HrbfError::Kind::SamplingGridTooLarge,
                    "Errore!! La griglia di campionamento di " + shown(nx) + " x " + shown(ny) +
                        " punti è troppo grande: aumentare il passo di campionamento");
}

// (end - start) / step + 1 for end = start + ceil((max - start) / step) step, in 32-bit floats.
double AxisCount(float start, float max, float step) {
    // Rounding up lets the last sample reach or pass max: start 0, max 10 and step 3 give end 12,
    // quotient 4 and 5 samples, at 0, 3, 6, 9 and 12.
    const float end = start + std::ceil((max - start) / step) * step;
    const float quotient = (end - start) / step;
    // The negated test catches NaN as well as a negative quotient, and the caller reports either
    // as an invalid store. An infinite quotient passes here and is stopped by the sample limit.
    if (!(quotient >= 0.0f)) return std::numeric_limits<double>::quiet_NaN();
    return std::floor(static_cast<double>(quotient) + 0.5) + 1.0;
}

// A layer's nonzero terms a (1/sigma^2), row p by row p, and how far they reach.
struct SampleTerms {
    kernels::SparseRows rows;
    // Distance from a centre beyond which its term adds exactly 0; AccumulateLayer cuts its
    // windows of centres and samples with it.
    double reach = 0.0;
};

// Turns the stored order into rows by p: with nX = 3, the coefficient for p = 1, q = 2 is a[7].
// The factor 1/s2 is multiplied in here once, so the inner loop need not repeat it for each
// sample.
SampleTerms TermsOf(const float* a, const LayerGeometry& layer, float s2) {
    SampleTerms terms;
    const auto nX = static_cast<std::size_t>(layer.nX), nY = static_cast<std::size_t>(layer.nY);
    const float inverse = 1.0f / s2;
    // Stored with q outer, p inner.
    const bool finite = terms.rows.Collect(
        nX, nY, [&](std::size_t p, std::size_t q) { return a[q * nX + p]; },
        [&](float value) { return value * inverse; });
    terms.reach = kernels::ZeroBeyond(s2, finite);
    return terms;
}

// The columns of each row whose heights are needed: all of them, or from the
// first sample inside the hull to the last.
struct RowSpan {
    std::size_t begin = 0, end = 0;
};

// Adds one layer to the running sums without clearing them, so layers build up over successive
// calls. Row j starts at sums + j * nx and is written only by the worker that holds j. `spans` is
// either empty or has one entry per row.
void AccumulateLayer(std::span<const float> xs, std::span<const float> ys, const LayerGeometry& layer,
                     const SampleTerms& terms, float s2, std::span<const RowSpan> spans, float* sums, unsigned threads,
                     parallel::Progress* progress) {
    const std::size_t nx = xs.size(), ny = ys.size();
    const unsigned slotCount = parallel::ResolveThreads(threads);
    // One buffer pair per slot, kept between rows so that a resize seldom allocates.
    std::vector<std::vector<float>> dx2Of(slotCount), dy2Of(slotCount);
    // Aims at 16 blocks per slot, because rows differ in cost: 1000 rows on 4 slots give blocks of
    // 15. The lower bound of 1 matters when there are fewer rows than blocks.
    const std::size_t grain = std::max<std::size_t>(1, ny / (static_cast<std::size_t>(slotCount) * 16));
    parallel::ParallelFor(
        ny, grain, slotCount,
        [&](std::size_t slot, std::size_t rowBegin, std::size_t rowEnd) {
            std::vector<float>& dx2 = dx2Of[slot];
            std::vector<float>& dy2 = dy2Of[slot];
            for (std::size_t j = rowBegin; j < rowEnd; ++j) {
                // A default span is empty, so a row without inside samples is skipped and its sums
                // stay 0.
                const RowSpan span = spans.empty() ? RowSpan{0, nx} : spans[j];
                if (span.begin >= span.end) continue;
                const float y = ys[j];
                // Only the centres within reach of the row: every other term is exactly 0.
                const double reachY = terms.reach + 1e-12 * std::fabs(y);
                // The 1e-12 share of the coordinate is far above double rounding error, so a
                // centre right at the limit is not lost. A window slightly too wide costs only
                // time.
                const auto [q0, q1] = kernels::IndexWindow(layer.gy, y - reachY, y + reachY);
                if (q0 >= q1) continue;
                dy2.resize(q1 - q0);
                for (std::size_t q = q0; q < q1; ++q) {
                    const float dy = y - layer.gy[q];
                    dy2[q - q0] = dy * dy;
                }
                // The span is not empty here, so span.end - 1 is a valid column.
                const float left = xs[span.begin], right = xs[span.end - 1];
                const double reachX = terms.reach + 1e-12 * std::max(std::fabs(left), std::fabs(right));
                const auto [p0, p1] = kernels::IndexWindow(layer.gx, left - reachX, right + reachX);
                float* row = sums + j * nx;
                for (std::size_t p = p0; p < p1; ++p) {
                    const auto [k0, k1] = terms.rows.Entries(p, q0, q1);
                    if (k0 >= k1) continue;
                    const float gx = layer.gx[p];
                    const double reach = terms.reach + 1e-12 * std::fabs(gx);
                    auto [ia, ib] = kernels::IndexWindow(xs, gx - reach, gx + reach);
                    // The reach of a centre may go past the columns wanted in this row, so the
                    // window is clipped to the span.
                    ia = std::max(ia, span.begin);
                    ib = std::min(ib, span.end);
                    if (ia >= ib) continue;
                    // The x part once per centre abscissa, as the described loop computes it.
                    dx2.resize(ib - ia);
                    for (std::size_t i = ia; i < ib; ++i) {
                        const float dx = xs[i] - gx;
                        dx2[i - ia] = dx * dx;
                    }
                    // The output pointer and dx2 both start at column ia, while dy2 starts at q0,
                    // which is why q0 is passed along. Float addition depends on order, so p must
                    // keep ascending for the sums to stay the same.
                    kernels::AccumulateCentres(row + ia, dx2.data(), ib - ia, terms.rows, k0, k1, dy2.data(), q0, s2);
                }
            }
        },
        progress);
}

// EvaluateSurfaceOnGrid into `heights`, computing only the columns of `spans` when given.
void EvaluateSurface(std::span<const float> xs, std::span<const float> ys, const CoefficientStore& store,
                     std::int32_t layerCount, std::span<float> heights, std::span<const RowSpan> spans,
                     unsigned threads, parallel::Progress* progress) {
    const std::vector<float>& v = store.values;
    if (v.size() < 6) BadStore();
    const float minX = v[0], maxX = v[1], minY = v[2], maxY = v[3], minZ = v[4];
    // The output doubles as the running sum, so it must start from 0 whatever the caller left in
    // it.
    std::fill(heights.begin(), heights.end(), 0.0f);
    std::size_t position = 6;
    for (std::int32_t l = 0; l < layerCount; ++l) {
        // The header must fit before it is read; asking for more layers than the values can supply
        // ends here.
        if (position + 4 > v.size()) BadStore();
        const float sigma = v[position], dxc = v[position + 1];
        const float countX = v[position + 2], countY = v[position + 3];
        // Checked before the casts, since converting NaN or an out-of-range float to an integer is
        // undefined; the negated form also rejects NaN. The bound keeps the product of both counts
        // within 64 bits.
        if (!(countX >= 0.0f && countX <= 16777216.0f && countY >= 0.0f && countY <= 16777216.0f)) BadStore();
        const auto nX = static_cast<std::int32_t>(countX), nY = static_cast<std::int32_t>(countY);
        const std::size_t centres = static_cast<std::size_t>(nX) * static_cast<std::size_t>(nY);
        if (position + 4 + centres > v.size()) BadStore();
        if (centres > 0) {
            const LayerGeometry layer = StoredLayer(minX, maxX, minY, maxY, sigma, dxc, nX, nY);
            const float s2 = sigma * sigma;
            const SampleTerms terms = TermsOf(v.data() + position + 4, layer, s2);
            AccumulateLayer(xs, ys, layer, terms, s2, spans, heights.data(), threads, progress);
        }
        // A layer without centres still takes its four header values; one of 3 by 2 centres takes
        // 10.
        position += centres + 4;
    }
    // Applied to the whole grid, so columns outside the spans end up as minZ and are not surface
    // heights.
    for (float& h : heights) h = static_cast<float>(static_cast<double>(h) * kInvPiDouble + static_cast<double>(minZ));
}

}  // namespace

SamplingGridSize SamplingGridOf(float minX, float maxX, float minY, float maxY, float step) {
    // The negated test also refuses a NaN step. An infinite step gets past it, but makes the axis
    // count NaN and is refused below.
    if (!(step > 0.0f) || !std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY))
        BadStore();
    const double nx = AxisCount(minX, maxX, step);
    const double ny = AxisCount(minY, maxY, step);
    if (std::isnan(nx) || std::isnan(ny)) BadStore();
    const double samples = nx * ny;
    if (samples > static_cast<double>(kMaxSamples)) TooLarge(nx, ny);
    // The heights, the coordinates and the runs of each row, against what the machine has.
    const double bytes = samples * sizeof(float) + (nx + ny) * sizeof(float) + ny * 4 * sizeof(std::int64_t);
    // For 1000 by 1000 samples this is 4,000,000 + 8,000 + 32,000 bytes, or 4,040,000.
    if (bytes > PhysicalMemoryBytes()) TooLarge(nx, ny);
    return {static_cast<std::int64_t>(nx), static_cast<std::int64_t>(ny)};
}

SamplingGridSize SamplingGridOf(const CoefficientStore& store, float step) {
    if (store.values.size() < 6) BadStore();
    const std::vector<float>& v = store.values;
    return SamplingGridOf(v[0], v[1], v[2], v[3], step);
}

// Each value comes from its own product rather than from repeated addition, so rounding errors do
// not pile up along the axis. `count` must not be negative.
std::vector<float> SampleCoordinates(float start, float step, std::int64_t count) {
    std::vector<float> values(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) values[static_cast<std::size_t>(i)] = start + static_cast<float>(i) * step;
    return values;
}

std::vector<float> EvaluateSurfaceOnGrid(std::span<const float> xs, std::span<const float> ys,
                                         const CoefficientStore& store, std::int32_t layerCount, unsigned threads) {
    std::vector<float> heights(xs.size() * ys.size());
    EvaluateSurface(xs, ys, store, layerCount, heights, {}, threads, nullptr);
    return heights;
}

// Each row fills its own vector in parallel; joining them afterwards in row order makes the result
// independent of how threads were scheduled.
InsideSamples SamplesInside(const HullPolygon& hull, std::span<const float> xs, std::span<const float> ys,
                            unsigned threads) {
    const std::size_t ny = ys.size();
    std::vector<std::vector<std::int64_t>> rows(ny);
    const unsigned slotCount = parallel::ResolveThreads(threads);
    std::vector<RowCrossings> crossings(slotCount);
    parallel::ParallelFor(ny, 16, slotCount, [&](std::size_t slot, std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j) {
            crossings[slot].Compute(hull, ys[j]);
            crossings[slot].InsideRuns(xs, rows[j]);
        }
    });
    InsideSamples inside;
    inside.rowStart.resize(ny + 1, 0);
    for (std::size_t j = 0; j < ny; ++j) {
        // Rows with 2, 0 and 4 entries give the offsets 0, 2, 2, 6; equal neighbours mark an empty
        // row.
        inside.rowStart[j + 1] = inside.rowStart[j] + rows[j].size();
        for (std::size_t r = 0; r < rows[j].size(); r += 2) inside.count += rows[j][r + 1] - rows[j][r];
    }
    inside.runs.reserve(inside.rowStart[ny]);
    for (const auto& row : rows) inside.runs.insert(inside.runs.end(), row.begin(), row.end());
    return inside;
}

std::int32_t SampleHrbfSurface(const HullPolygon& hull, float samplingStep, const CoefficientStore& store,
                               std::int32_t layerCount, const std::string& path, parallel::Progress* progress,
                               unsigned threads) {
    const SamplingGridSize size = SamplingGridOf(store, samplingStep);
    const std::int64_t n = size.count();
    std::vector<float> xs, ys, heights;
    try {
        xs.resize(static_cast<std::size_t>(size.nx));
        ys.resize(static_cast<std::size_t>(size.ny));
        heights.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        // Memory can still run out after the size check, so the failure is told as the same grid
        // error.
        TooLarge(static_cast<double>(size.nx), static_cast<double>(size.ny));
    }

    std::int64_t position = 0;
    if (progress) {
        // A grid of 4 by 3 gives 43: 7 for the coordinates, 24 for recording and testing, 12 for
        // writing.
        progress->Range(3 * n + size.nx + size.ny);
        progress->AdvanceTo(position);
    }
    const float minX = store.values[0], minY = store.values[2];
    for (std::int64_t i = 0; i < size.nx; ++i) {
        xs[static_cast<std::size_t>(i)] = minX + static_cast<float>(i) * samplingStep;
        if (progress) progress->AdvanceTo(++position);
    }
    for (std::int64_t j = 0; j < size.ny; ++j) {
        ys[static_cast<std::size_t>(j)] = minY + static_cast<float>(j) * samplingStep;
        if (progress) progress->AdvanceTo(++position);
    }

    // Heights are needed only where samples are written.
    const InsideSamples inside = SamplesInside(hull, xs, ys, threads);
    std::vector<RowSpan> spans(static_cast<std::size_t>(size.ny));
    for (std::size_t j = 0; j < spans.size(); ++j) {
        // Runs 2-5 and 7-8 give the span 2 to 8, so columns 5 and 6 are computed too, though they
        // are not written.
        const std::size_t first = inside.rowStart[j], last = inside.rowStart[j + 1];
        if (first < last)
            spans[j] = {static_cast<std::size_t>(inside.runs[first]), static_cast<std::size_t>(inside.runs[last - 1])};
    }
    EvaluateSurface(xs, ys, store, layerCount, heights, spans, threads, progress);

    // The positions as the described loops give them: every sample recorded, then tested against the hull.
    if (progress)
        for (std::int64_t k = 0; k < 2 * n; ++k) progress->AdvanceTo(++position);
    // `position` goes by reference and stands at nx + ny + 2n here; the writer's n steps bring it
    // to the end of the range.
    WriteSampleFile(path, xs, ys, heights, inside, progress, position);
    // The count cannot exceed the grid size, which kMaxSamples keeps within 32 bits.
    return static_cast<std::int32_t>(inside.count);
}

}  // namespace pavio::hrbf
