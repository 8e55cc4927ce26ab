#include "hrbf/GaussKernels.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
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
static_assert(sizeof(Vec8) == kLanes * sizeof(float));

[[gnu::always_inline]] inline Vec8 Load(const float* p) {
    Vec8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void Store(float* p, Vec8 v) { std::memcpy(p, &v, sizeof v); }

// True when every lane of the mask is set.
[[gnu::always_inline]] inline bool AllLanes(Int8 m) {
    Int8 a = m & __builtin_shufflevector(m, m, 4, 5, 6, 7, 0, 1, 2, 3);
    a = a & __builtin_shufflevector(a, a, 2, 3, 0, 1, 6, 7, 4, 5);
    a = a & __builtin_shufflevector(a, a, 1, 0, 3, 2, 5, 4, 7, 6);
    return a[0] != 0;
}

// The lanes whose term coef * Exp32(-t) cannot change their running sum: an
// exponential of exactly 0, or a term below a quarter of the sum's last place.
// With F the biased exponents, |sum| >= 2^(Fs-127) and |coef| < 2^(Fc-126);
// t > (Fc - Fs + 30) ln 2 bounds the term (exponential within 1% of e^-t,
// rounding included) by 2^(Fs-153), an eighth of the sum's last place, so sum +
// term rounds back to sum whatever their signs. Sums near zero or beyond the
// normal range, and coefficients far larger than the sum, are never skipped.
[[gnu::always_inline]] inline Int8 NoChange(Vec8 t, Vec8 sum, float coef) {
    const Int8 fs = ((Int8)sum >> 23) & 0xff;
    const std::int32_t fc = static_cast<std::int32_t>((std::bit_cast<std::uint32_t>(coef) >> 23) & 0xff);
    const Vec8 limit = __builtin_convertvector((fc + 30) - fs, Vec8) * 0.69314718f + 0.01f;
    const Int8 smallTerm = (t > limit) & (fs >= 4) & (fs <= 254) & ((fc - 118) <= fs);
    return (t >= -kExpZeroAtOrBelow) | smallTerm;
}

// sum + coef * Exp32(-t) in every lane, as the scalar expression gives it; the
// lanes it cannot change are left alone without computing their exponential.
[[gnu::always_inline]] inline Vec8 AddTerm(Vec8 sum, Vec8 t, float coef) {
    const Int8 skip = NoChange(t, sum, coef);
    if (AllLanes(skip)) return sum;
    const Vec8 zero{};
    const Vec8 e = detail::Exp32Body<Vec8, Int8>(skip ? zero : -t);  // no subnormal work in lanes left alone
    return sum + (skip ? zero : coef * e);
}

// `count` samples of a row (at most C vectors of eight), each taking every entry
// in order. The C running sums do not depend on each other, so the processor
// works on them side by side instead of waiting on one sum's exponential.
template <std::size_t C>
[[gnu::always_inline]] inline void AccumulateCentresVectors(float* acc, const float* dx2, std::size_t count,
                                                            const SparseRows& rows, std::size_t k0, std::size_t k1,
                                                            const float* dy2, std::size_t qBase, float s2) {
    const std::int32_t* qs = rows.q.data();
    const float* coefs = rows.coef.data();
    // Spare lanes of the last vector are computed and dropped.
    float x2[kLanes * C] = {}, a[kLanes * C] = {};
    std::memcpy(x2, dx2, count * sizeof(float));
    std::memcpy(a, acc, count * sizeof(float));
    Vec8 d[C], sum[C];
    for (std::size_t c = 0; c < C; ++c) {
        d[c] = Load(x2 + c * kLanes);
        sum[c] = Load(a + c * kLanes);
    }
    for (std::size_t k = k0; k < k1; ++k) {
        const float y2 = dy2[static_cast<std::size_t>(qs[k]) - qBase];
        const float coef = coefs[k];
        for (std::size_t c = 0; c < C; ++c) sum[c] = AddTerm(sum[c], (d[c] + y2) / s2, coef);
    }
    for (std::size_t c = 0; c < C; ++c) Store(a + c * kLanes, sum[c]);
    std::memcpy(acc, a, count * sizeof(float));
}

[[gnu::always_inline]] inline void AccumulateCentresBody(float* acc, const float* dx2, std::size_t n,
                                                         const SparseRows& rows, std::size_t k0, std::size_t k1,
                                                         const float* dy2, std::size_t qBase, float s2) {
    constexpr std::size_t kBlock = 4 * kLanes;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        AccumulateCentresVectors<4>(acc + i, dx2 + i, kBlock, rows, k0, k1, dy2, qBase, s2);
    const std::size_t rest = n - i;
    if (rest > 3 * kLanes) AccumulateCentresVectors<4>(acc + i, dx2 + i, rest, rows, k0, k1, dy2, qBase, s2);
    else if (rest > 2 * kLanes) AccumulateCentresVectors<3>(acc + i, dx2 + i, rest, rows, k0, k1, dy2, qBase, s2);
    else if (rest > kLanes) AccumulateCentresVectors<2>(acc + i, dx2 + i, rest, rows, k0, k1, dy2, qBase, s2);
    else if (rest > 0) AccumulateCentresVectors<1>(acc + i, dx2 + i, rest, rows, k0, k1, dy2, qBase, s2);
}

// `count` points (at most C vectors of eight) at once over the window's entries;
// spare lanes repeat the last point, so they need no centre of their own, and
// are dropped. The C sums are independent chains, as in the samples' loop.
template <std::size_t C>
[[gnu::always_inline]] inline void AccumulatePointsVectors(float* f, const float* x, const float* y, std::size_t count,
                                                           const float* gx, const float* gy, const SparseRows& rows,
                                                           std::size_t p0, std::size_t p1, std::size_t q0,
                                                           std::size_t q1, float s2) {
    float xs[kLanes * C], ys[kLanes * C], fs[kLanes * C];
    for (std::size_t l = 0; l < kLanes * C; ++l) {
        const std::size_t from = std::min(l, count - 1);
        xs[l] = x[from];
        ys[l] = y[from];
        fs[l] = f[from];
    }
    Vec8 px[C], py[C], sum[C];
    for (std::size_t c = 0; c < C; ++c) {
        px[c] = Load(xs + c * kLanes);
        py[c] = Load(ys + c * kLanes);
        sum[c] = Load(fs + c * kLanes);
    }
    const std::int32_t* qs = rows.q.data();
    const float* coefs = rows.coef.data();
    for (std::size_t p = p0; p < p1; ++p) {
        const auto [k0, k1] = rows.Entries(p, q0, q1);
        if (k0 >= k1) continue;
        Vec8 dx2[C];
        for (std::size_t c = 0; c < C; ++c) {
            const Vec8 dx = px[c] - gx[p];
            dx2[c] = dx * dx;
        }
        for (std::size_t k = k0; k < k1; ++k) {
            const float gyq = gy[qs[k]];
            const float coef = coefs[k];
            for (std::size_t c = 0; c < C; ++c) {
                const Vec8 dy = py[c] - gyq;
                sum[c] = AddTerm(sum[c], (dx2[c] + dy * dy) / s2, coef);
            }
        }
    }
    for (std::size_t c = 0; c < C; ++c) Store(fs + c * kLanes, sum[c]);
    std::memcpy(f, fs, count * sizeof(float));
}

[[gnu::always_inline]] inline void AccumulatePointsBody(float* f, const float* x, const float* y, std::size_t count,
                                                        const float* gx, const float* gy, const SparseRows& rows,
                                                        std::size_t p0, std::size_t p1, std::size_t q0, std::size_t q1,
                                                        float s2) {
    if (count > 3 * kLanes) AccumulatePointsVectors<4>(f, x, y, count, gx, gy, rows, p0, p1, q0, q1, s2);
    else if (count > 2 * kLanes) AccumulatePointsVectors<3>(f, x, y, count, gx, gy, rows, p0, p1, q0, q1, s2);
    else if (count > kLanes) AccumulatePointsVectors<2>(f, x, y, count, gx, gy, rows, p0, p1, q0, q1, s2);
    else if (count > 0) AccumulatePointsVectors<1>(f, x, y, count, gx, gy, rows, p0, p1, q0, q1, s2);
}

[[gnu::always_inline]] inline void ExpOfQuotientsBody(float* out, const float* num, std::size_t n, float den) {
    for (std::size_t k = 0; k < n; k += kLanes) {
        const std::size_t lanes = std::min(kLanes, n - k);
        float v[kLanes] = {};
        std::memcpy(v, num + k, lanes * sizeof(float));
        Store(v, detail::Exp32Body<Vec8, Int8>(-(Load(v) / den)));
        std::memcpy(out + k, v, lanes * sizeof(float));
    }
}

[[gnu::target("avx2")]] void ExpOfQuotientsAvx2(float* out, const float* num, std::size_t n, float den) {
    ExpOfQuotientsBody(out, num, n, den);
}

void ExpOfQuotientsPortable(float* out, const float* num, std::size_t n, float den) {
    ExpOfQuotientsBody(out, num, n, den);
}

[[gnu::target("avx2")]] void AccumulateCentresAvx2(float* acc, const float* dx2, std::size_t n, const SparseRows& rows,
                                                   std::size_t k0, std::size_t k1, const float* dy2, std::size_t qBase,
                                                   float s2) {
    AccumulateCentresBody(acc, dx2, n, rows, k0, k1, dy2, qBase, s2);
}

void AccumulateCentresPortable(float* acc, const float* dx2, std::size_t n, const SparseRows& rows, std::size_t k0,
                               std::size_t k1, const float* dy2, std::size_t qBase, float s2) {
    AccumulateCentresBody(acc, dx2, n, rows, k0, k1, dy2, qBase, s2);
}

[[gnu::target("avx2")]] void AccumulatePointsAvx2(float* f, const float* x, const float* y, std::size_t count,
                                                  const float* gx, const float* gy, const SparseRows& rows,
                                                  std::size_t p0, std::size_t p1, std::size_t q0, std::size_t q1,
                                                  float s2) {
    AccumulatePointsBody(f, x, y, count, gx, gy, rows, p0, p1, q0, q1, s2);
}

void AccumulatePointsPortable(float* f, const float* x, const float* y, std::size_t count, const float* gx,
                              const float* gy, const SparseRows& rows, std::size_t p0, std::size_t p1, std::size_t q0,
                              std::size_t q1, float s2) {
    AccumulatePointsBody(f, x, y, count, gx, gy, rows, p0, p1, q0, q1, s2);
}

std::atomic<bool> g_portable{false};

bool UseAvx2() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available && !g_portable.load(std::memory_order_relaxed);
}

}  // namespace

double ZeroBeyond(float s2, bool finiteCoefficients) {
    if (!finiteCoefficients || !(s2 >= 1e-30f) || !std::isfinite(s2)) return std::numeric_limits<double>::infinity();
    // d > this means d^2 >= 104 s2 (1 + 2e-3), which three 32-bit roundings cannot bring to 104 s2.
    return std::sqrt(-static_cast<double>(kExpZeroAtOrBelow) * s2) * (1.0 + 1e-3);
}

std::pair<std::size_t, std::size_t> IndexWindow(std::span<const float> values, double low, double high) {
    const auto first = std::lower_bound(values.begin(), values.end(), low,
                                        [](float v, double key) { return static_cast<double>(v) < key; });
    const auto last =
        std::upper_bound(first, values.end(), high, [](double key, float v) { return key < static_cast<double>(v); });
    return {static_cast<std::size_t>(first - values.begin()), static_cast<std::size_t>(last - values.begin())};
}

std::pair<std::size_t, std::size_t> SparseRows::Entries(std::size_t p, std::size_t q0, std::size_t q1) const {
    const auto begin = q.begin() + static_cast<std::ptrdiff_t>(rowStart[p]);
    const auto end = q.begin() + static_cast<std::ptrdiff_t>(rowStart[p + 1]);
    const auto first = std::lower_bound(begin, end, static_cast<std::int32_t>(q0));
    const auto last = std::lower_bound(first, end, static_cast<std::int32_t>(q1));
    return {static_cast<std::size_t>(first - q.begin()), static_cast<std::size_t>(last - q.begin())};
}

void AccumulateCentres(float* acc, const float* dx2, std::size_t n, const SparseRows& rows, std::size_t k0,
                       std::size_t k1, const float* dy2, std::size_t qBase, float s2) {
    if (UseAvx2()) AccumulateCentresAvx2(acc, dx2, n, rows, k0, k1, dy2, qBase, s2);
    else AccumulateCentresPortable(acc, dx2, n, rows, k0, k1, dy2, qBase, s2);
}

void AccumulatePoints(float* f, const float* x, const float* y, std::size_t count, const float* gx, const float* gy,
                      const SparseRows& rows, std::size_t p0, std::size_t p1, std::size_t q0, std::size_t q1,
                      float s2) {
    if (UseAvx2()) AccumulatePointsAvx2(f, x, y, count, gx, gy, rows, p0, p1, q0, q1, s2);
    else AccumulatePointsPortable(f, x, y, count, gx, gy, rows, p0, p1, q0, q1, s2);
}

void ExpOfQuotients(float* out, const float* num, std::size_t n, float den) {
    if (UseAvx2()) ExpOfQuotientsAvx2(out, num, n, den);
    else ExpOfQuotientsPortable(out, num, n, den);
}

void UsePortableLoops(bool portable) { g_portable.store(portable, std::memory_order_relaxed); }

}  // namespace pavio::hrbf::kernels
