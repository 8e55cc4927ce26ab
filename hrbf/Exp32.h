// The exponential of every HRBF weight and Gaussian, e^x for x <= 0 (the
// arguments are always minus a squared distance over a squared width): a 32-bit
// exp within one unit in the last place, written in plain IEEE arithmetic so
// that the same code runs on one value or on a vector of them with the same bits.
#pragma once

#include <bit>
#include <cstdint>

namespace pavio::hrbf {

// Every argument at or below this gives exactly 0: the evaluations skip the pairs
// beyond it and add nothing they would have added.
inline constexpr float kExpZeroAtOrBelow = -104.0f;

namespace detail {

// One body for scalars (F = float, I = int32) and GCC vectors of them. The
// argument is split as k ln 2 + r with |r| <= ln 2 / 2 (Cody and Waite), e^r
// comes from a polynomial, and 2^k is applied as 2^(k+64) (exact) then 2^-64, so
// that results in the subnormal range round once. Positive arguments are taken
// as 0; NaN stays NaN.
template <class F, class I>
[[gnu::always_inline]] inline F Exp32Body(F x) {
    const F zero{};
    // Below -104 the result is replaced by 0 at the end; this keeps k in range.
    F xc = x < 0.0f ? x : zero;
    xc = xc > -104.5f ? xc : zero - 104.5f;
    const F shift = zero + 12582912.0f;  // 1.5 * 2^23: adding it rounds to an integer
    const F z = xc * 1.44269504088896341f + shift;
    const F kf = z - shift;
    I k;
    if constexpr (sizeof(F) == sizeof(float)) k = std::bit_cast<I>(z) - std::bit_cast<I>(12582912.0f);
    else k = (I)z - (I)shift;
    const F r = (xc - kf * 0.693359375f) - kf * -2.12194440e-4f;
    const F r2 = r * r;
    F p = zero + 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r2 + r + 1.0f;
    F scale;
    if constexpr (sizeof(F) == sizeof(float)) scale = std::bit_cast<F>((k + (127 + 64)) << 23);
    else scale = (F)((k + (127 + 64)) << 23);
    F v = (p * scale) * 5.42101086242752217e-20f;  // 2^-64
    v = x <= kExpZeroAtOrBelow ? zero : v;
    v = x != x ? x : v;
    return v;
}

}  // namespace detail

inline float Exp32(float x) { return detail::Exp32Body<float, std::int32_t>(x); }

}  // namespace pavio::hrbf
