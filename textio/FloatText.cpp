#include "textio/FloatText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

namespace {

// The decimals that resolve half of a spacing of `step`.
int DecimalsFor(double step) {
    if (!(step < 2.0)) return 0;
    return static_cast<int>(std::ceil(-std::log10(step / 2.0)));
}

// `sum` in fixed notation with `decimals`, trailing zeros dropped.
char* FixedTrimmed(double sum, int decimals, char* out) {
    char* end = std::to_chars(out, out + kMaxShiftedFloat, sum, std::chars_format::fixed, decimals).ptr;
    if (decimals > 0) {
        while (end[-1] == '0') --end;
        if (end[-1] == '.') --end;
    }
    return end;
}

}  // namespace

char* FormatShifted(float value, double shift, char* out) {
    if (shift == 0.0) return FormatRoundTrip(value, out);
    const double sum = static_cast<double>(value) + shift;
    const auto readsBack = [&](char* end) {
        double read = 0.0;
        return ParseDouble(out, end, read) && static_cast<float>(read - shift) == value;
    };
    // The decimals of the float's shortest text: a round shift keeps them, so
    // "500012.345" for 12.345 less 500000.
    char shortest[64];
    const char* last = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::fixed).ptr;
    const char* dot = std::find(static_cast<const char*>(shortest), last, '.');
    const int decimals = dot == last ? 0 : static_cast<int>(last - dot - 1);
    char* end = FixedTrimmed(sum, decimals, out);
    if (readsBack(end)) return end;
    // Another shift may need more: the decimals that tell the floats around
    // the value apart, or where fewer the doubles around the sum.
    const float magnitude = std::fabs(value);
    const double floatStep = std::nextafter(magnitude, std::numeric_limits<float>::infinity()) - magnitude;
    const double sumStep = std::nextafter(std::fabs(sum), std::numeric_limits<double>::infinity()) - std::fabs(sum);
    end = FixedTrimmed(sum, std::min(DecimalsFor(floatStep), DecimalsFor(sumStep)), out);
    if (readsBack(end)) return end;
    // A value too small beside the shift for any text of the sum to give it back: the sum itself.
    return std::to_chars(out, out + kMaxShiftedFloat, sum).ptr;
}

char* FormatShiftedFixed6(float value, double shift, char* out) {
    char* end = FormatShifted(value, shift, out);
    char* dot = std::find(out, end, '.');
    if (std::find(out, end, 'e') != end) return end;  // the sum in exponent form: no decimals to pad
    if (dot == end) *end++ = '.';
    for (auto decimals = end - dot - 1; decimals < 6; ++decimals) *end++ = '0';
    return end;
}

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
