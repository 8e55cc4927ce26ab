// Floats written for the exchange formats read back to themselves, in the
// shortest fixed notation nine digits allow; the dataset's keep "%f" where it
// reads back, and are otherwise as short as can be.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "textio/FloatText.h"
#include "textio/Numbers.h"

namespace pavio::textio {
namespace {

// Formats into a buffer one byte larger than kMaxRoundTripFloat, so a text one byte too long still
// lands inside the array and is reported by the length check. The returned pointer marks the end
// of the text and sizes the string; no terminator is looked for.
std::string Text(float value) {
    char out[kMaxRoundTripFloat + 1];
    char* end = FormatRoundTrip(value, out);
    EXPECT_LE(end - out, kMaxRoundTripFloat);
    return std::string(out, end);
}

TEST(FloatText, KnownTexts) {
    // Nine significant digits spell 0.1f as 0.100000001. The upper change of notation is pinned
    // from both sides: floats just under 1e9 are 64 apart, so 999999936 is the direct neighbour of
    // 1e9f. Negative zero must keep its sign.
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
        // Every fourth pass picks a decade from 1e-8 to 1e11 and a distance of -32 to 31 float
        // steps from it. At i = 80, i / 4 % 20 is 0, giving 1e-8, and i / 80 % 64 is 1, giving 31
        // steps back. The subtraction is unsigned and wraps, which still moves b backwards.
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
        // Bits are compared because == would accept 0 for -0.
        ASSERT_EQ(backBits, b) << text;
    }
}

TEST(FloatText, ExactFixedSixKeepsPrintfWhereItReadsBackAndIsShortestElsewhere) {
    // "%f" turns 0.0001234f into 0.000123 and 1e-7f into 0.000000, which read back as other
    // floats, so these two take the shortest text. 3.4e38f keeps its 39 whole digits: length does
    // not count once "%f" reads back.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0.000000"},
        {-0.0f, "-0.000000"},
        {1.5f, "1.500000"},
        {123.456787f, "123.456787"},
        {1e-7f, "1e-07"},
        {0.1f, "0.100000"},
        {0.0001234f, "0.0001234"},
        {3.4e38f, "339999995214436424907732413799364296704.000000"},
        {5000000.5f, "5000000.500000"},
    };
    for (const auto& [value, text] : cases) {
        char out[kMaxExactFixed6];
        EXPECT_EQ(std::string(out, FormatExactFixed6(value, out)), text);
    }
    std::mt19937 rng(12);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_real_distribution<float> small(-2.0f, 2.0f);
    for (int i = 0; i < 1000000; ++i) {
        std::uint32_t b = bits(rng);
        float value;
        std::memcpy(&value, &b, 4);
        // Odd passes scale by 2^-1 down to 2^-39; at i = 39 the magnitude is at most about
        // 3.6e-12, which "%f" prints as zero.
        if (i % 2) value = std::ldexp(small(rng), -(i % 40));  // where six decimals run out
        if (!std::isfinite(value)) continue;
        char out[kMaxExactFixed6];
        const std::string text(out, FormatExactFixed6(value, out));
        float back;
        ASSERT_TRUE(ParseFloat(text.data(), text.data() + text.size(), back)) << text;
        ASSERT_EQ(std::memcmp(&back, &value, 4), 0) << text;
        char printed[64];
        // printf and the parser decide which form is due, independently of FormatExactFixed6. The
        // longest "%f" text of a finite float has 47 characters, so 64 bytes hold it with its
        // terminator.
        std::snprintf(printed, sizeof printed, "%f", static_cast<double>(value));
        float fromPrinted;
        ParseFloat(printed, printed + std::strlen(printed), fromPrinted);
        if (fromPrinted == value) {
            ASSERT_EQ(text, printed);
        } else {
            char shortest[64];
            ASSERT_EQ(text, std::string(shortest, std::to_chars(shortest, shortest + 64, value).ptr));
        }
    }
}

TEST(FloatText, ShiftedCoordinatesReadBackLessTheShiftToTheSameFloat) {
    // 12.345f is really a little above 12.345, and a double sum printed in full would show that
    // tail. The expected text stops at 500012.345, because taking 500000 off and rounding to float
    // already restores the value.
    const struct {
        float value;
        double shift;
        const char* text;
    } cases[] = {
        {12.345f, 500000, "500012.345"},
        {-12.5f, 500000, "499987.5"},
        {0.0f, 5000000, "5000000"},
        {1.5f, 0, "1.5"},
        {0.1f, 0.5, "0.6"},
        {1000.001f, -1000, "0.001"},
    };
    for (const auto& c : cases) {
        char out[kMaxShiftedFloat];
        EXPECT_EQ(std::string(out, FormatShifted(c.value, c.shift, out)), c.text) << c.text;
    }
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> stored(-30000.0f, 30000.0f);
    std::uniform_int_distribution<int> thousands(-9000, 9000);
    std::uniform_real_distribution<double> any(-1e7, 1e7);
    for (int i = 0; i < 300000; ++i) {
        const float value = std::ldexp(stored(rng), -(i % 24));
        const double shift = i % 2 ? thousands(rng) * 1000.0 : any(rng);
        char out[kMaxShiftedFloat];
        const std::string text(out, FormatShifted(value, shift, out));
        double read;
        ASSERT_TRUE(ParseDouble(text.data(), text.data() + text.size(), read)) << text;
        // Where the double sum holds the float, the text gives it back.
        if (static_cast<double>(value) + shift - shift == static_cast<double>(value)) {
            // A float near 0.0035 has bits down to 2^-32, while doubles near 9e6 are 2^-29 apart,
            // so such a sum can drop low bits and is then exempt from this check.
            ASSERT_EQ(static_cast<float>(read - shift), value) << text << " " << shift;
        }
    }
}

}  // namespace
}  // namespace pavio::textio
