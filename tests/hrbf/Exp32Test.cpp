#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "hrbf/Exp32.h"
#include "hrbf/GaussKernels.h"

namespace pavio::hrbf {
namespace {

// Arguments the evaluations give it, from -110 up to 0: every 61st float, which
// passes through every binade and every part of the reduction.
TEST(Exp32Test, WithinOneUlpAndExactlyZeroFromMinus104) {
    double worst = 0.0;
    for (std::uint32_t bits = std::bit_cast<std::uint32_t>(-110.0f); bits >= 0x80000000u; bits -= 61) {
        const float x = std::bit_cast<float>(bits);
        const float e = Exp32(x);
        if (x <= kExpZeroAtOrBelow) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(e), 0u) << x;
            continue;
        }
        const double exact = std::exp(static_cast<double>(x));
        if (exact < 1.2e-38) continue;  // subnormal results: absolute error only
        const double ulp = std::nextafter(static_cast<float>(exact), INFINITY) - static_cast<float>(exact);
        worst = std::max(worst, std::fabs(e - exact) / ulp);
    }
    EXPECT_LT(worst, 1.0);
    EXPECT_EQ(Exp32(0.0f), 1.0f);
    EXPECT_EQ(Exp32(-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_TRUE(std::isnan(Exp32(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(Exp32(100.0f), std::numeric_limits<float>::infinity());
    EXPECT_NEAR(Exp32(10.0f), std::exp(10.0), std::exp(10.0) * 2e-7);
}

// The vector loops against the scalar expression they stand for, on both paths.
TEST(GaussKernelsTest, VectorLanesGiveTheScalarBits) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d2(0.0f, 400.0f), coef(-5.0f, 5.0f);
    for (bool portable : {false, true}) {
        kernels::UsePortableLoops(portable);
        for (std::size_t n : {1u, 7u, 8u, 9u, 31u, 64u}) {
            std::vector<float> dx2(n), dy2(n), c(n), acc(n, 0.25f), expected(n, 0.25f), terms(n);
            for (std::size_t i = 0; i < n; ++i) {
                dx2[i] = d2(rng);
                dy2[i] = d2(rng);
                c[i] = i % 5 == 0 ? 0.0f : coef(rng);
            }
            const float s2 = 3.7f;
            kernels::AccumulateCentres(acc.data(), dx2.data(), n, c.data(), dy2.data(), n, s2);
            for (std::size_t q = 0; q < n; ++q) {
                if (c[q] == 0.0f) continue;
                for (std::size_t i = 0; i < n; ++i) expected[i] += c[q] * Exp32(-((dx2[i] + dy2[q]) / s2));
            }
            EXPECT_EQ(std::memcmp(acc.data(), expected.data(), n * sizeof(float)), 0) << n << portable;
            kernels::GaussTerms(terms.data(), c.data(), dy2.data(), n, dx2[0], s2);
            for (std::size_t q = 0; q < n; ++q) {
                const float t = c[q] * Exp32(-((dx2[0] + dy2[q]) / s2));
                EXPECT_EQ(std::bit_cast<std::uint32_t>(terms[q]), std::bit_cast<std::uint32_t>(t)) << q;
            }
        }
    }
    kernels::UsePortableLoops(false);
}

}  // namespace
}  // namespace pavio::hrbf
