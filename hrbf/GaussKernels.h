// The inner loops of the HRBF evaluations, run on vectors of eight floats
// (AVX2 where the processor has it). Every lane computes exactly what the
// scalar expression computes, so results never depend on the path taken.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace pavio::hrbf::kernels {

inline constexpr std::size_t kLanes = 8;

// How far from a point or sample a centre of width^2 `s2` can lie and still give
// a nonzero exponential, with room to spare: beyond it d^2 / s2 >= 104 however
// the 32-bit steps round, so Exp32 gives exactly 0. Infinite (every pair counts)
// where the layer gives no such guarantee: a tiny width, or coefficients that
// are not finite (infinity times zero is not zero).
double ZeroBeyond(float s2, bool finiteCoefficients);

// The positions [first, last) of the ascending `values` that lie within [low, high].
std::pair<std::size_t, std::size_t> IndexWindow(std::span<const float> values, double low, double high);

// The nonzero terms of a layer, row by row: for row p, entries rowStart[p] …
// rowStart[p+1]-1 hold q ascending and the factor that multiplies the exponential.
struct SparseRows {
    std::vector<std::size_t> rowStart;
    std::vector<std::int32_t> q;
    std::vector<float> coef;
    // The entries of row p with q in [q0, q1).
    std::pair<std::size_t, std::size_t> Entries(std::size_t p, std::size_t q0, std::size_t q1) const;

    // The rows of an nX × nY grid of coefficients: the nonzero ones, each turned
    // into its factor by `factor`; whether every factor is finite.
    template <typename ValueAt, typename Factor>
    bool Collect(std::size_t nX, std::size_t nY, ValueAt valueAt, Factor factor) {
        rowStart.assign(nX + 1, 0);
        bool finite = true;
        for (std::size_t p = 0; p < nX; ++p) {
            for (std::size_t row = 0; row < nY; ++row) {
                const float value = valueAt(p, row);
                if (value == 0.0f) continue;
                const float c = factor(value);
                q.push_back(static_cast<std::int32_t>(row));
                coef.push_back(c);
                finite = finite && std::isfinite(c);
            }
            rowStart[p + 1] = q.size();
        }
        return finite;
    }
};

// For every entry k in [k0, k1), in order, and every i < n:
//   acc[i] += coef[k] * Exp32(-((dx2[i] + dy2[q[k] - qBase]) / s2)).
void AccumulateCentres(float* acc, const float* dx2, std::size_t n, const SparseRows& rows, std::size_t k0,
                       std::size_t k1, const float* dy2, std::size_t qBase, float s2);

inline constexpr std::size_t kPointsAtOnce = 4 * kLanes;

// For `count` points (x[l], y[l]), l < count <= kPointsAtOnce, at once, and
// every entry of rows p in [p0, p1) with q in [q0, q1), p outer and q inner:
//   f[l] += coef * Exp32(-((dx^2 + dy^2) / s2)).
void AccumulatePoints(float* f, const float* x, const float* y, std::size_t count, const float* gx, const float* gy,
                      const SparseRows& rows, std::size_t p0, std::size_t p1, std::size_t q0, std::size_t q1, float s2);

// For every k < n: out[k] = Exp32(-(num[k] / den)).
void ExpOfQuotients(float* out, const float* num, std::size_t n, float den);

// Test seam: run the portable loops even where AVX2 is available.
void UsePortableLoops(bool portable);

}  // namespace pavio::hrbf::kernels
