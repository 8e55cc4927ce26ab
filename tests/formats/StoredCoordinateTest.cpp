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
#include <vector>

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

// The global shift: large coordinates of a narrow set lose a round number
// before they are stored; small coordinates, and sets as wide as their
// coordinates are large, keep what floats give them.
TEST(GlobalShift, TheRuleShiftsLargeCoordinatesOfNarrowSetsByARoundNumber) {
    struct Case {
        const char* name;
        Shift min, max;
        Shift expected;
    };
    const Case cases[] = {
        {"a 20 m tile in UTM", {500003.2, 5000011.7, 212.4}, {500023.2, 5000031.7, 231.9}, {500000, 5000000, 0}},
        {"west and south", {-500010.5, -5000020.25, -3.5}, {-499990.5, -5000000.25, 3.5}, {-501000, -5001000, 0}},
        {"a 10 km tile", {500000.5, 5000000.5, 0}, {510000.5, 5010000.5, 100}, {500000, 5000000, 0}},
        {"one point", {700000.25, 12, -4}, {700000.25, 12, -4}, {700000, 0, 0}},
        {"below the magnitude", {50000, 50000, 0}, {50001, 50001, 1}, {0, 0, 0}},
        {"as wide as it is far", {0, -2, 0}, {1000000, 123.5, 7}, {0, 0, 0}},
        {"a continent", {100000, 4000000, 0}, {900000, 5000000, 3000}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        CoordinateBounds bounds;
        bounds.min = c.min;
        bounds.max = c.max;
        bounds.empty = false;
        EXPECT_EQ(ChooseShift(bounds), c.expected) << c.name;
    }
    EXPECT_EQ(ChooseShift(CoordinateBounds{}), (Shift{0, 0, 0}));
    // The bounds of stored points are the file's: the points plus the shift.
    const std::vector<ModelPoint> stored{{3.25f, 11.5f, 212.0f}, {23.25f, 31.5f, 231.5f}};
    const CoordinateBounds file = FileBoundsOf(stored, {500000, 5000000, 0});
    EXPECT_EQ(file.min, (Shift{500003.25, 5000011.5, 212.0}));
    EXPECT_EQ(file.max, (Shift{500023.25, 5000031.5, 231.5}));
    EXPECT_TRUE(FileBoundsOf({}, {1, 2, 3}).empty);
}

TEST(GlobalShift, StoringLessAShiftKeepsTheDigitsAndNoShiftIsThePlainConversion) {
    std::mt19937_64 rng(4);
    for (int i = 0; i < 100000; ++i) {
        const double value = std::bit_cast<double>(rng());
        float plain = 1, none = 1;
        EXPECT_EQ(StoreCoordinate(value, plain), StoreCoordinate(value, 0.0, none));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(plain), std::bit_cast<std::uint32_t>(none));
    }
    float stored = 0;
    ASSERT_TRUE(StoreCoordinate(5000123.457, 5000000.0, stored));
    EXPECT_EQ(stored, 123.457f);  // where the float nearest the coordinate is 5000123.5
    // The file's coordinate must be a float itself, whatever is taken off it.
    EXPECT_FALSE(StoreCoordinate(1e39, 1e39, stored));
    EXPECT_FALSE(StoreCoordinate(std::numeric_limits<double>::infinity(), 1.0, stored));
}

}  // namespace
}  // namespace pavio
