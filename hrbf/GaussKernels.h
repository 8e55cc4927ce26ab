// The inner loops of the HRBF evaluations, run on vectors of eight floats
// (AVX2 where the processor has it). Lanes compute exactly what the scalar
// expressions compute, so the results never depend on the path taken.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

namespace pavio::hrbf::kernels {

// How far from a point or sample a centre of width^2 `s2` can lie and still give
// a nonzero exponential, with room to spare: beyond it d^2 / s2 >= 104 however
// the 32-bit steps round, so Exp32 gives exactly 0. Infinite (every pair counts)
// where the layer gives no such guarantee: a tiny width, or coefficients that
// are not finite (infinity times zero is not zero).
double ZeroBeyond(float s2, bool finiteCoefficients);

// The positions [first, last) of the ascending `values` that lie within [low, high].
std::pair<std::size_t, std::size_t> IndexWindow(std::span<const float> values, double low, double high);

// For every q < m with coef[q] != 0, in order, and every i < n:
//   acc[i] += coef[q] * Exp32(-((dx2[i] + dy2[q]) / s2)).
void AccumulateCentres(float* acc, const float* dx2, std::size_t n, const float* coef, const float* dy2,
                       std::size_t m, float s2);

// For every q < m: terms[q] = coef[q] * Exp32(-((dx2 + dy2[q]) / s2)).
void GaussTerms(float* terms, const float* coef, const float* dy2, std::size_t m, float dx2, float s2);

// Test seam: run the portable loops even where AVX2 is available.
void UsePortableLoops(bool portable);

}  // namespace pavio::hrbf::kernels
