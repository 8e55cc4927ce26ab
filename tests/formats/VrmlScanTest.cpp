// The hand-written line scans of the VRML reader against the C library's own
// sscanf on the same lines: same count of values, bit-identical values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "formats/VrmlReader.h"

namespace pavio {
namespace {

std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(VrmlScan, PointLinesMatchFormattedInput) {
    const char* const lines[] = {
        "1 2 3",
        "1.5 -2 0,",
        "0.000000 0.000000 0.000000,",
        "1.500000 -2.000000 0.125000,",
        "1e5 2E-3 +4",
        "1.5e+2 -2.5E-1 +3e+0,",
        "1 2 3, 4 5 6,",  // two points: the first
        "1\t2\t3",
        "1\r2\v3\f",
        "1,2,3",  // the comma stops the second number
        "1, 2, 3,",
        "1 2",
        "",
        "   ",
        "abc",
        "1 2 3abc",
        ".5 5. -.5",
        ". 1 2",
        "-. 1 2",
        "+ 1 2",
        "+",
        "-",
        "1e 2 3",  // an exponent without digits is consumed, the number is 1
        "1e+ 2 3",
        "1E- 2 3",
        "1e5e5 2 3",
        "1.2.3 4 5",
        "1e5.3 4 5",
        ".e5 1 2",
        "e5 1 2",
        "00x5 1 2",
        "0x1p3 0X1.8P1 -0x.8",
        "0x 1 2",
        "0xg 1 2",
        "0x.p1 1 2",
        "0x1e 1 2",
        "-0 +0 -0.0",
        "inf -INFINITY +Inf",
        "nan -NaN NAN",
        "infx 1 2",
        "infi 1 2",
        "infinit 1 2",
        "nan(1) 2 3",
        "na 1 2",
        "3.4028235e38 3.4028236e38 3.5e38",  // the largest float, and past it
        "1e39 -1e39 1e-50",
        "-1e-50 1e-45 7e-46",                                     // underflow and the smallest subnormals
        "1.00000005960464477539 1.0000000596046447754 16777217",  // halfway cases
        "123456789012345678901234567890 0.1 0.2",
        // Decimals whose nearest double lies exactly halfway between two floats, on the side of the odd one.
        "72.78423690795898 39.04445457458496 43.07132148742676",
        "67.42407608032227 518.8923034667969 16777217",
        "0.000000000000000000000000000000000000000000000001 1 1",
        "  -12.75   8  -0.0625  ",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(std::string("line \"") + line + "\"");
        float expected[3] = {-7.0f, -7.0f, -7.0f};
        int expectedCount = std::sscanf(line, "%f %f %f", &expected[0], &expected[1], &expected[2]);
        if (expectedCount < 0) expectedCount = 0;
        float got[3] = {-7.0f, -7.0f, -7.0f};
        EXPECT_EQ(ScanPointLine(line, got), expectedCount);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(Bits(got[k]), Bits(expected[k])) << "value " << k;
    }
}

TEST(VrmlScan, RandomDecimalsAndFloatTiesMatchFormattedInput) {
    std::mt19937_64 random(2401);
    std::uniform_int_distribution<int> length(1, 21);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> coin(0, 3);
    auto number = [&] {
        std::string text = coin(random) == 0 ? "-" : "";
        const int digits = length(random);
        const int point = std::uniform_int_distribution<int>(-1, digits)(random);
        for (int i = 0; i < digits; ++i) {
            if (i == point) text += '.';
            text += static_cast<char>('0' + digit(random));
        }
        if (point == digits) text += '.';
        return text;
    };
    // Decimals of 15 to 17 digits next to a point halfway between two floats: their nearest double can be
    // that halfway point itself, where rounding through a double would go wrong.
    std::uniform_real_distribution<float> magnitude(1e-3f, 1e7f);
    auto tie = [&] {
        const float f = magnitude(random);
        const double halfway = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2e7f))) / 2;
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", 15 + static_cast<int>(random() % 3), halfway);
        return std::string(text);
    };
    for (int n = 0; n < 200000; ++n) {
        const std::string line = (n % 2 == 0 ? tie() : number()) + " " + number() + " " + number() + ",";
        float expected[3] = {-7.0f, -7.0f, -7.0f};
        const int expectedCount = std::sscanf(line.c_str(), "%f %f %f", &expected[0], &expected[1], &expected[2]);
        float got[3] = {-7.0f, -7.0f, -7.0f};
        ASSERT_EQ(ScanPointLine(line, got), expectedCount) << line;
        for (int k = 0; k < 3; ++k) ASSERT_EQ(Bits(got[k]), Bits(expected[k])) << line << " value " << k;
    }
}

TEST(VrmlScan, FaceLinesMatchFormattedInput) {
    const char* const lines[] = {
        "0, 1, 2, -1,",
        "0,1,2,-1,",
        "0, 1, 2, 3, -1,",  // four vertices: the first three make the triangle
        "0 ,1,2,-1",        // a blank before a comma stops the scan
        "0, 1 , 2, -1",
        "0, 1, 2 , -1",
        "0, 1, 2",
        "0, 1, 2,",
        "0, 1",
        "",
        "  ",
        "-1",
        "+3,+4,-5,6",
        "1,,2,3",
        "1, x",
        " 7,\t8,\v9,\r10",
        "1e3,2,3,4",
        "0x10,1,2,3",
        "- 1,2,3,4",
        "+,1,2,3",
        "1 2 3 4",
        "1;2;3;4",
        "0012,0,0,0",
        "2147483648,1,2,3",
        "99999999999999999999,1,2,-99999999999999999999",
        "4294967296, 1, 2, -1,",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(std::string("line \"") + line + "\"");
        long expected[4] = {-7, -7, -7, -7};
        int expectedCount =
            std::sscanf(line, "%ld,%ld,%ld,%ld", &expected[0], &expected[1], &expected[2], &expected[3]);
        if (expectedCount < 0) expectedCount = 0;
        std::int64_t got[4] = {-7, -7, -7, -7};
        EXPECT_EQ(ScanFaceLine(line, got), expectedCount);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], expected[k]) << "value " << k;
    }
}

}  // namespace
}  // namespace pavio
