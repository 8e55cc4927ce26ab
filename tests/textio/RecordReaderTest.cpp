/*
 * Checks NumberScanner against the C library's own reading of the same text. Single tokens are
 * compared with sscanf, then a long run of generated decimals is joined into one text and read
 * back in order against strtof. Reading them from one text also tests that each call stops at the
 * end of its token and skips the separator before the next. Tokens that do not fit the requested
 * type must throw TextFileError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "textio/RecordReader.h"

namespace pavio {
namespace {

TEST(NumberScannerTest, ReadsWhatFormattedInputReads) {
    // Covers both ends of the float range: 1e40 becomes infinity, 1e-50 becomes zero and 1e-40
    // stays a subnormal. The 23-digit integer has more digits than 64 bits can hold.
    const char* tokens[] = {"1",    "-2.5",  "+3",    "1e3",    "-1.5E-2", ".5", "5.",       "0x",
                            "1e40", "-1e40", "1e-50", "-1e-50", "1e-40",   "-0", "0.000000", "12345678901234567890123",
                            "inf"};
    for (const char* t : tokens) {
        float expected = 0;
        int got = std::sscanf(t, "%f", &expected);
        std::string text = t;
        textio::NumberScanner in(text, "f");
        if (std::string(t) == "0x") {
            EXPECT_THROW(in.Float("x"), textio::TextFileError);  // a token that is not wholly a number
            continue;
        }
        ASSERT_EQ(got, 1);
        EXPECT_EQ(in.Float("x"), expected) << t;
    }
}

// Every decimal the fast conversion takes must round to the float that strtof gives.
TEST(NumberScannerTest, FloatsEqualStrtofOnRandomDecimals) {
    std::mt19937 rng(3);
    std::string text;
    std::vector<float> expected;
    char buffer[128];
    for (int i = 0; i < 400000; ++i) {
        const int kind = i % 4;
        if (kind == 0) {  // "%f" of a random float, as Pavio's own files hold
            std::uint32_t bits = (rng() & 0x807FFFFFu) | ((110u + rng() % 40u) << 23);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(v));
        } else if (kind == 1) {  // random digit strings of up to 17 digits
            // The fraction is printed without leading zeros and the exponent runs from -15 to 14,
            // so the parts 12, 5 and -12 give "12.5e-12".
            std::snprintf(buffer, sizeof buffer, "%llu.%llue%d", static_cast<unsigned long long>(rng() % 100000000),
                          static_cast<unsigned long long>(rng() % 1000000000), static_cast<int>(rng() % 30) - 15);
        } else if (kind == 2) {  // near float midpoints: the midpoint printed with many digits
            std::uint32_t bits = (rng() & 0x007FFFFFu) | ((120u + rng() % 20u) << 23);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            // The midpoint of two neighbouring floats is exact in double. Printed with 9 to 17
            // digits it lands on the tie or barely to one side, where a conversion that rounds
            // twice can pick the wrong neighbour.
            double mid = (static_cast<double>(v) + static_cast<double>(std::nextafter(v, 1e30f))) / 2;
            std::snprintf(buffer, sizeof buffer, "%.*g", 9 + static_cast<int>(rng() % 9), mid);
        } else {
            std::snprintf(buffer, sizeof buffer, "%.*e", static_cast<int>(rng() % 12),
                          static_cast<double>(static_cast<std::int32_t>(rng())) * 1e-5);
        }
        text += buffer;
        // Mixing line ends with spaces makes the scanner cross both kinds of separator.
        text += (i % 7 == 0) ? "\r\n" : " ";
        expected.push_back(std::strtof(buffer, nullptr));
    }
    textio::NumberScanner in(text, "f");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const float got = in.Float("x");
        // Bytes are compared so that a lost sign on zero fails too.
        ASSERT_EQ(std::memcmp(&got, &expected[i], sizeof got), 0) << i << " " << expected[i];
    }
}

TEST(NumberScannerTest, IntegersRejectFractionsAndOverflow) {
    // 99999999999 is above 2147483647, the largest 32-bit int; it must throw, not wrap or clamp.
    for (const char* t : {"1.5", "99999999999", "abc", "--1"}) {
        std::string text = t;
        textio::NumberScanner in(text, "f");
        EXPECT_THROW(in.Int("x"), textio::TextFileError) << t;
    }
    // The last number ends with the text itself, with no separator after it, and AtEnd must hold
    // straight after.
    std::string text = " \t+12\r\n-7";
    textio::NumberScanner in(text, "f");
    EXPECT_EQ(in.Int("x"), 12);
    EXPECT_EQ(in.Int("x"), -7);
    EXPECT_TRUE(in.AtEnd());
}

}  // namespace
}  // namespace pavio
