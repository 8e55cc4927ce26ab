#include "textio/FloatText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "textio/Numbers.h"

namespace pavio::textio {
namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
// Decades written in fixed notation: 10^kLowest <= |value| < 10^(kHighest + 1).
constexpr int kLowest = -5;
constexpr int kHighest = 8;
constexpr double kDecade[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Whether rounding `value` to a float may have gone astray as a second
// rounding: it lies exactly halfway between two floats, or among the
// subnormal floats, which keep fewer bits.
bool MayBeHalfway(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const auto exponent = static_cast<int>((bits >> 52) & 0x7ff);
    if (exponent < 1023 - 125) return value != 0.0;
    return (bits & 0x1fffffffu) == 0x10000000u;
}

}  // namespace

char* FormatExactFixed6(float value, char* out) {
    // What "%lf" reads of the six decimals, then its float: the float the text
    // gives unless that double was a halfway case, which the shortest form takes.
    const double six = FixedSixValue(value);
    if (std::isfinite(value) && static_cast<float>(six) == value && !MayBeHalfway(six)) return FormatFixed6(value, out);
    return std::to_chars(out, out + kMaxExactFixed6, value).ptr;
}

// Nine significant digits of a float, rounded from the double |value| * 10^(8-E)
// (one rounding, relative error below 2^-53), are within 0.51e-8 of it
// relatively; half a float's spacing is at least 2^-25 of it, so the decimal
// reads back to the float itself.
char* FormatRoundTrip(float value, char* out) {
    if (value == 0.0f) {
        if (std::signbit(value)) *out++ = '-';
        *out++ = '0';
        return out;
    }
    const double magnitude = std::fabs(static_cast<double>(value));
    if (!std::isfinite(value) || magnitude < kDecade[0] || magnitude >= kDecade[kHighest - kLowest + 1])
        return std::to_chars(out, out + kMaxRoundTripFloat, value).ptr;
    int decade = 0;  // index into kDecade of the largest power not above the magnitude
    while (magnitude >= kDecade[decade + 1]) ++decade;
    int exponent = decade + kLowest;
    const int shift = 8 - exponent;  // 0 ... 13
    auto digits = static_cast<std::uint64_t>(std::llround(magnitude * kPow10[shift]));
    if (digits >= 1000000000u) {  // rounded up into the next decade
        digits /= 10;
        ++exponent;
        if (exponent > kHighest) return std::to_chars(out, out + kMaxRoundTripFloat, value).ptr;
    }
    char text[9];
    for (int i = 8; i >= 0; --i) {
        text[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    int used = 9;
    const int integerDigits = exponent + 1;  // may be zero or negative
    while (used > std::max(integerDigits, 1) && text[used - 1] == '0') --used;
    if (value < 0) *out++ = '-';
    if (integerDigits <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = 0; i < -integerDigits; ++i) *out++ = '0';
        std::memcpy(out, text, static_cast<std::size_t>(used));
        return out + used;
    }
    std::memcpy(out, text, static_cast<std::size_t>(integerDigits));
    out += integerDigits;
    if (used > integerDigits) {
        *out++ = '.';
        std::memcpy(out, text + integerDigits, static_cast<std::size_t>(used - integerDigits));
        out += used - integerDigits;
    }
    return out;
}

}  // namespace pavio::textio
