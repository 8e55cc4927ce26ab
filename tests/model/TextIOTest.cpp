/*
 * Holds the project's own number formatting and scanning against the C library. FormatFixed6 has
 * to give the same characters as printf with %f, and NumberScanner the same values as sscanf,
 * except that it throws a FileFormatError for a token that is not wholly a number.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "model/TextIO.h"

namespace pavio {
namespace {

std::string Printf(float v) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(v));
    return buffer;
}

// The text is built from the returned length, so no closing zero is needed. -3.4e38 takes 47
// characters: the sign, 39 digits, the point and six decimals.
std::string Fast(float v) {
    char buffer[512];
    return std::string(buffer, FormatFixed6(v, buffer));
}

TEST(FormatFixed6Test, EqualsPrintfOnEdgeValues) {
    const float values[] = {0.0f, -0.0f, 1.5f, -2.0f, 0.0000005f, -0.0000005f, 0.0000015f, 0.0000025f,
                            1e-7f, -1e-7f, 0.1f, 123.456789f, 16777216.0f, 274877906944.0f, 3.4e38f,
                            -3.4e38f, 1e-45f, 999999.9999f, 0.9999995f, 4.0000005f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float v : values) EXPECT_EQ(Fast(v), Printf(v)) << v;
}

TEST(FormatFixed6Test, EqualsPrintfOnRandomBitPatterns) {
    std::mt19937 rng(7);
    for (int i = 0; i < 300000; ++i) {
        std::uint32_t bits = rng();
        // Each third pattern keeps its sign and mantissa but gets an exponent field from 100 to
        // 159, so 2^-27 to 2^32; evenly drawn exponents would seldom fall there.
        if (i % 3 == 0) bits = (bits & 0x807FFFFFu) | ((100u + rng() % 60u) << 23);  // |v| near 1e-7 .. 1e9
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isnan(v)) continue;
        ASSERT_EQ(Fast(v), Printf(v)) << bits;
    }
}

TEST(NumberScannerTest, ReadsWhatFormattedInputReads) {
    const char* tokens[] = {"1", "-2.5", "+3", "1e3", "-1.5E-2", ".5", "5.", "0x", "1e40", "1e-50"};
    for (const char* t : tokens) {
        float expected = 0;
        int got = std::sscanf(t, "%f", &expected);
        std::string text = t;
        NumberScanner in(text, "f");
        if (std::string(t) == "0x") {
            EXPECT_THROW(in.Float("x"), FileFormatError);  // a token that is not wholly a number
            continue;
        }
        ASSERT_EQ(got, 1);
        EXPECT_EQ(in.Float("x"), expected) << t;
    }
}

TEST(NumberScannerTest, IntegersRejectFractionsAndOverflow) {
    for (const char* t : {"1.5", "99999999999", "abc", "--1"}) {
        std::string text = t;
        NumberScanner in(text, "f");
        EXPECT_THROW(in.Int("x"), FileFormatError) << t;
    }
    // Tabs, blanks and both line end characters separate numbers, and a leading plus is accepted.
    std::string text = " \t+12\r\n-7";
    NumberScanner in(text, "f");
    EXPECT_EQ(in.Int("x"), 12);
    EXPECT_EQ(in.Int("x"), -7);
    EXPECT_TRUE(in.AtEnd());
}

}  // namespace
}  // namespace pavio
