// Floats written for the exchange formats read back to themselves, in the
// shortest fixed notation nine digits allow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "textio/FloatText.h"
#include "textio/Numbers.h"

namespace pavio::textio {
namespace {

std::string Text(float value) {
    char out[kMaxRoundTripFloat + 1];
    char* end = FormatRoundTrip(value, out);
    EXPECT_LE(end - out, kMaxRoundTripFloat);
    return std::string(out, end);
}

TEST(FloatText, KnownTexts) {
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {-1.5f, "-1.5"},
        {0.1f, "0.100000001"},
        {123.456787f, "123.456787"},
        {1e-5f, "1e-05"},
        {0.00012345678f, "0.000123456775"},
        {100000000.0f, "100000000"},
        {999999936.0f, "999999936"},
        {1e9f, "1e+09"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Text(value), text) << text;
}

TEST(FloatText, EveryKindOfFloatReadsBackToItself) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 2000000; ++i) {
        // Random patterns, and every float near the decades where the notation changes.
        std::uint32_t b = bits(rng);
        if (i % 4 == 0) {
            float decade = std::pow(10.0f, static_cast<float>(i / 4 % 20 - 8));
            std::memcpy(&b, &decade, 4);
            b += static_cast<std::uint32_t>(i / 80 % 64) - 32;
        }
        float value;
        std::memcpy(&value, &b, 4);
        if (!std::isfinite(value)) continue;
        const std::string text = Text(value);
        float back;
        ASSERT_TRUE(ParseFloat(text.data(), text.data() + text.size(), back)) << text;
        std::uint32_t backBits;
        std::memcpy(&backBits, &back, 4);
        ASSERT_EQ(backBits, b) << text;
    }
}

}  // namespace
}  // namespace pavio::textio
