#include "hrbf/GaussKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Eight-float vectors are passed only between inlined functions here, so the
// note that their calling convention differs without AVX concerns no real call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "hrbf/Exp32.h"

namespace pavio::hrbf::kernels {
namespace {

using Vec8 = float __attribute__((vector_size(32)));
using Int8 = std::int32_t __attribute__((vector_size(32)));
constexpr std::size_t kLanes = 8;

[[gnu::always_inline]] inline Vec8 Load(const float* p) {
    Vec8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void Store(float* p, Vec8 v) { std::memcpy(p, &v, sizeof v); }

[[gnu::always_inline]] inline void AccumulateBody(float* acc, const float* dx2, std::size_t n, const float* coef,
                                                  const float* dy2, std::size_t m, float s2) {
    for (std::size_t q = 0; q < m; ++q) {
        const float c = coef[q];
        if (c == 0.0f) continue;
        const float d = dy2[q];
        std::size_t i = 0;
        for (; i + kLanes <= n; i += kLanes) {
            const Vec8 t = (Load(dx2 + i) + d) / s2;
            Store(acc + i, Load(acc + i) + c * detail::Exp32Body<Vec8, Int8>(-t));
        }
        for (; i < n; ++i) acc[i] += c * Exp32(-((dx2[i] + d) / s2));
    }
}

[[gnu::always_inline]] inline void TermsBody(float* terms, const float* coef, const float* dy2, std::size_t m,
                                             float dx2, float s2) {
    std::size_t q = 0;
    for (; q + kLanes <= m; q += kLanes) {
        const Vec8 t = (dx2 + Load(dy2 + q)) / s2;
        Store(terms + q, Load(coef + q) * detail::Exp32Body<Vec8, Int8>(-t));
    }
    for (; q < m; ++q) terms[q] = coef[q] * Exp32(-((dx2 + dy2[q]) / s2));
}

[[gnu::target("avx2")]] void AccumulateAvx2(float* acc, const float* dx2, std::size_t n, const float* coef,
                                            const float* dy2, std::size_t m, float s2) {
    AccumulateBody(acc, dx2, n, coef, dy2, m, s2);
}

void AccumulatePortable(float* acc, const float* dx2, std::size_t n, const float* coef, const float* dy2,
                        std::size_t m, float s2) {
    AccumulateBody(acc, dx2, n, coef, dy2, m, s2);
}

[[gnu::target("avx2")]] void TermsAvx2(float* terms, const float* coef, const float* dy2, std::size_t m, float dx2,
                                       float s2) {
    TermsBody(terms, coef, dy2, m, dx2, s2);
}

void TermsPortable(float* terms, const float* coef, const float* dy2, std::size_t m, float dx2, float s2) {
    TermsBody(terms, coef, dy2, m, dx2, s2);
}

std::atomic<bool> g_portable{false};

bool UseAvx2() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available && !g_portable.load(std::memory_order_relaxed);
}

}  // namespace

void AccumulateCentres(float* acc, const float* dx2, std::size_t n, const float* coef, const float* dy2,
                       std::size_t m, float s2) {
    if (UseAvx2()) AccumulateAvx2(acc, dx2, n, coef, dy2, m, s2);
    else AccumulatePortable(acc, dx2, n, coef, dy2, m, s2);
}

void GaussTerms(float* terms, const float* coef, const float* dy2, std::size_t m, float dx2, float s2) {
    if (UseAvx2()) TermsAvx2(terms, coef, dy2, m, dx2, s2);
    else TermsPortable(terms, coef, dy2, m, dx2, s2);
}

double ZeroBeyond(float s2, bool finiteCoefficients) {
    if (!finiteCoefficients || !(s2 >= 1e-30f) || !std::isfinite(s2)) return std::numeric_limits<double>::infinity();
    // d > this means d^2 >= 104 s2 (1 + 2e-3), which three 32-bit roundings cannot bring to 104 s2.
    return std::sqrt(-static_cast<double>(kExpZeroAtOrBelow) * s2) * (1.0 + 1e-3);
}

std::pair<std::size_t, std::size_t> IndexWindow(std::span<const float> values, double low, double high) {
    const auto first = std::lower_bound(values.begin(), values.end(), low,
                                        [](float v, double key) { return static_cast<double>(v) < key; });
    const auto last = std::upper_bound(first, values.end(), high,
                                       [](double key, float v) { return key < static_cast<double>(v); });
    return {static_cast<std::size_t>(first - values.begin()), static_cast<std::size_t>(last - values.begin())};
}

void UsePortableLoops(bool portable) { g_portable.store(portable, std::memory_order_relaxed); }

}  // namespace pavio::hrbf::kernels
