/*
 * Holds the hand-written six-decimal conversions to the C library's results. Each float goes
 * through both helpers, one calling snprintf and one FormatFixed6, and the two texts must be
 * equal, sign of zero included. FixedSixValue skips the text, so its double is checked against
 * strtod of the printf text instead. Fixed seeds repeat the same bit patterns on every run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "textio/Numbers.h"

namespace pavio {
namespace {

std::string Printf(float v) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(v));
    return buffer;
}

std::string Fast(float v) {
    char buffer[512];
    return std::string(buffer, textio::FormatFixed6(v, buffer));
}

TEST(FormatFixed6Test, EqualsPrintfOnEdgeValues) {
    // The float 0.0000005f lies just below half a millionth and must print as 0.000000, its
    // negative as -0.000000. 0.9999995f rounds up to 1.000000, a carry through every decimal into
    // the whole part.
    const float values[] = {0.0f,
                            -0.0f,
                            1.5f,
                            -2.0f,
                            0.0000005f,
                            -0.0000005f,
                            0.0000015f,
                            0.0000025f,
                            1e-7f,
                            -1e-7f,
                            0.1f,
                            123.456789f,
                            16777216.0f,
                            274877906944.0f,
                            3.4e38f,
                            -3.4e38f,
                            1e-45f,
                            999999.9999f,
                            0.9999995f,
                            4.0000005f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float v : values) EXPECT_EQ(Fast(v), Printf(v)) << v;
}

TEST(FormatFixed6Test, EqualsPrintfOnRandomBitPatterns) {
    std::mt19937 rng(7);
    for (int i = 0; i < 300000; ++i) {
        std::uint32_t bits = rng();
        // The mask keeps sign and mantissa, and the exponent field becomes 100 to 159, that is
        // 2^-27 up to just under 2^33. Purely random exponents would seldom fall where the six
        // decimals matter.
        if (i % 3 == 0) bits = (bits & 0x807FFFFFu) | ((100u + rng() % 60u) << 23);  // |v| near 1e-7 .. 1e9
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isnan(v)) continue;
        ASSERT_EQ(Fast(v), Printf(v)) << bits;
    }
}

// The value "%lf" reads back from the "%f" text, made without the text.
TEST(FormatFixed6Test, ValueWithoutTheTextEqualsReadingTheText) {
    std::mt19937 rng(11);
    for (int i = 0; i < 300000; ++i) {
        std::uint32_t bits = rng();
        if (i % 2 == 0) bits = (bits & 0x807FFFFFu) | ((90u + rng() % 80u) << 23);  // |v| near 1e-12 .. 1e12
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isnan(v)) continue;
        const double expected = std::strtod(Printf(v).c_str(), nullptr);
        const double got = textio::FixedSixValue(v);
        // Comparing bytes also tells -0 from 0, which a tiny negative value such as -1e-7 depends
        // on.
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << bits << " " << Printf(v);
    }
}

}  // namespace
}  // namespace pavio
