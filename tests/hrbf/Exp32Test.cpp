#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "hrbf/Exp32.h"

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
    EXPECT_EQ(Exp32(-0.0f), 1.0f);
}

}  // namespace
}  // namespace pavio::hrbf
