// Coordinates read as text through a double must land on the float the text
// itself rounds to (as formatted input reads it into a float), whatever the
// form of the number; the store takes finite floats only.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "formats/StoredCoordinate.h"
#include "textio/Numbers.h"

namespace pavio {
namespace {

// What a token gives through a double, or nothing when it is refused.
std::optional<float> Stored(const std::string& token) {
    double value;
    float stored;
    if (!ParseCoordinateText(token.data(), token.data() + token.size(), value) || !StoreCoordinate(value, stored))
        return std::nullopt;
    return stored;
}

float Direct(const std::string& token) {
    float value = 0;
    EXPECT_TRUE(textio::ParseFloat(token.data(), token.data() + token.size(), value)) << token;
    return value;
}

TEST(StoredCoordinate, TextLandsOnTheFloatItRoundsTo) {
    // Halfway cases that a double in between rounds the wrong way, the edges
    // of the float range, the forms the quick path leaves to the general one.
    for (const std::string token : {"7.038531e-26",
                                    "-7.038531e-26",
                                    "3.40282347e+38",
                                    "3.4028235677973366e38",
                                    "1.17549435e-38",
                                    "1.40129846e-45",
                                    "7.0064923e-46",
                                    "16777217",
                                    "16777219.0000000001",
                                    "0.1",
                                    "-0",
                                    "+2.5",
                                    "0x1.8p3",
                                    "123456789012345678901234567890",
                                    "1e-50",
                                    "9007199254740993",
                                    "1.00000005960464477539062500001",
                                    "1e0001",
                                    "1.5e+007",
                                    "5.",
                                    ".5",
                                    "-0.0e-0"}) {
        const auto stored = Stored(token);
        ASSERT_TRUE(stored) << token;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*stored), std::bit_cast<std::uint32_t>(Direct(token))) << token;
    }
    // Random decimals of every length and magnitude.
    std::mt19937_64 rng(11);
    for (int i = 0; i < 200000; ++i) {
        std::string token = rng() % 2 ? "-" : "";
        const int digits = 1 + static_cast<int>(rng() % 20);
        for (int d = 0; d < digits; ++d) token += static_cast<char>('0' + rng() % 10);
        if (rng() % 2) token.insert(token.size() - rng() % digits, ".");
        if (rng() % 2) token += "e" + std::to_string(static_cast<int>(rng() % 80) - 40);
        const float direct = Direct(token);
        const auto stored = Stored(token);
        ASSERT_EQ(stored.has_value(), std::isfinite(direct)) << token;
        if (stored) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(*stored), std::bit_cast<std::uint32_t>(direct)) << token;
        }
    }
}

TEST(StoredCoordinate, OnlyFiniteFloatsAreStored) {
    for (const char* token : {"nan", "inf", "-infinity", "3.4028236e38", "1e39", "-1e300", "1.5x", "", "--1", "1e"})
        EXPECT_FALSE(Stored(token)) << token;
    float stored = 0;
    EXPECT_TRUE(StoreCoordinate(std::numeric_limits<float>::max(), stored));
    EXPECT_FALSE(StoreCoordinate(std::numeric_limits<double>::quiet_NaN(), stored));
}

}  // namespace
}  // namespace pavio
