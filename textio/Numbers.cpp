#include "textio/Numbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <locale.h>

namespace pavio::textio {
namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

float CLocaleStrtof(const char* first, const char* last) {
    const std::string text(first, last);
    return strtof_l(text.c_str(), nullptr, CLocale());
}

double CLocaleStrtod(const char* first, const char* last) {
    const std::string text(first, last);
    return strtod_l(text.c_str(), nullptr, CLocale());
}

// w and 10^e are exact doubles, so w * 10^e or w / 10^e is the correctly
// rounded double; rounding that to float equals rounding the decimal to float
// unless the double sits exactly on a float midpoint, which is refused.
bool ParsePlainDecimal(const char* p, const char* last, float& value, const char*& end) {
    bool negative = false;
    if (p != last && (*p == '-' || *p == '+')) negative = (*p++ == '-');
    std::uint64_t w = 0;
    int exponent = 0;
    const char* start = p;
    while (p != last && static_cast<unsigned char>(*p - '0') < 10) w = w * 10 + static_cast<unsigned>(*p++ - '0');
    int digits = static_cast<int>(p - start);
    if (p != last && *p == '.') {
        const char* fraction = ++p;
        while (p != last && static_cast<unsigned char>(*p - '0') < 10) w = w * 10 + static_cast<unsigned>(*p++ - '0');
        exponent = -static_cast<int>(p - fraction);
        digits -= exponent;
    }
    // More than 19 digits may have wrapped w; none at all is not a number.
    if (digits == 0 || digits > 19) return false;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p != last && (*p == '-' || *p == '+')) negativeExponent = (*p++ == '-');
        if (p == last || static_cast<unsigned char>(*p - '0') >= 10) return false;
        int e = 0;
        while (p != last && static_cast<unsigned char>(*p - '0') < 10) {
            if (e > 1000) return false;
            e = e * 10 + (*p++ - '0');
        }
        exponent += negativeExponent ? -e : e;
    }
    if (w > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
    double d = static_cast<double>(w);
    d = exponent < 0 ? d / kPow10[-exponent] : d * kPow10[exponent];
    if (d != 0.0 && (d < 1.1754943508222875e-38 || d > 3.4028234663852886e38)) return false;
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const std::uint64_t dropped = bits & ((std::uint64_t{1} << 29) - 1);
    constexpr std::uint64_t half = std::uint64_t{1} << 28;
    if (dropped - (half - 1) <= 2) return false;  // on or next to a float midpoint
    value = static_cast<float>(negative ? -d : d);
    end = p;
    return true;
}

namespace {

// Whether the token is a hexadecimal number ("0x1.8p3", "-0X10"), which
// formatted input reads and from_chars does not.
bool IsHexadecimal(const char* first, const char* last) {
    if (first != last && (*first == '+' || *first == '-')) ++first;
    return last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X');
}

// The C library's conversion of the whole token in the C locale; false when
// it stops before the token's end.
template <typename T, typename Convert>
bool ConvertWhole(const char* first, const char* last, T& value, Convert convert) {
    const std::string text(first, last);
    char* end = nullptr;
    const T converted = convert(text.c_str(), &end, CLocale());
    if (end != text.c_str() + text.size()) return false;
    value = converted;
    return true;
}

}  // namespace

bool ParseFloat(const char* first, const char* last, float& value) {
    const char* end = nullptr;
    if (ParsePlainDecimal(first, last, value, end) && end == last) return true;
    if (IsHexadecimal(first, last)) return ConvertWhole(first, last, value, strtof_l);
    if (first != last && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ptr != last || first == last) return false;
    // Formatted input saturates to infinity or zero; the C library says which.
    if (ec == std::errc::result_out_of_range) value = CLocaleStrtof(first, last);
    return ec == std::errc() || ec == std::errc::result_out_of_range;
}

bool ParseDouble(const char* first, const char* last, double& value) {
    if (IsHexadecimal(first, last)) return ConvertWhole(first, last, value, strtod_l);
    if (first != last && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ptr != last || first == last) return false;
    if (ec == std::errc::result_out_of_range) value = CLocaleStrtod(first, last);
    return ec == std::errc() || ec == std::errc::result_out_of_range;
}

bool ParseInt32(const char* first, const char* last, std::int32_t& value) {
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (p != last && (*p == '-' || *p == '+')) ++p;
    const char* const digits = p;
    std::int64_t v = 0;
    while (p != last && static_cast<unsigned char>(*p - '0') < 10 && p - digits < 11) v = v * 10 + (*p++ - '0');
    if (p != last || p == digits) {
        // Leading zeros beyond eleven digits are rare enough for the general path.
        std::int64_t wide;
        if (p == last || !ParseInt64(first, last, wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
        value = static_cast<std::int32_t>(wide);
        return true;
    }
    v = negative ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

bool ParseInt64(const char* first, const char* last, std::int64_t& value) {
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (p != last && (*p == '-' || *p == '+')) ++p;
    const char* digits = p;
    std::uint64_t v = 0;
    while (p != last && static_cast<unsigned char>(*p - '0') < 10 && p - digits < 20)
        v = v * 10 + static_cast<unsigned>(*p++ - '0');
    if (p != last || p == digits) return false;
    // Up to 18 digits cannot overflow; longer ones go through the checked conversion.
    if (p - digits > 18) {
        const char* from = negative ? first : digits;
        return std::from_chars(from, last, value).ec == std::errc();
    }
    value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return true;
}

namespace {

// |value| * 10^6 rounded half to even, as printf rounds it, for the values
// whose integer part fits well below 2^38; false for the others and for
// infinities and NaNs, which the library's own formatting takes.
bool MillionthsOf(float value, std::uint64_t& micro) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t exponentBits = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;
    if (exponentBits == 0xFF) return false;
    // |value| = mantissa * 2^exponent exactly.
    const std::uint64_t mantissa = exponentBits ? (fraction | 0x800000u) : fraction;
    const int exponent = exponentBits ? static_cast<int>(exponentBits) - 150 : -149;
    if (exponent >= 0) {
        if (exponent > 14) return false;
        micro = (mantissa << exponent) * 1000000u;
        return true;
    }
    const int shift = -exponent;
    const std::uint64_t scaled = mantissa * 1000000u;  // < 2^44
    if (shift >= 45) {
        micro = 0;  // below half a millionth
        return true;
    }
    micro = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (micro & 1))) ++micro;
    return true;
}

bool Negative(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits >> 31) != 0;
}

}  // namespace

char* FormatFixed6(float value, char* out) {
    std::uint64_t micro;
    if (!MillionthsOf(value, micro))
        return std::to_chars(out, out + 64, static_cast<double>(value), std::chars_format::fixed, 6).ptr;
    if (Negative(value)) *out++ = '-';
    out = std::to_chars(out, out + 24, micro / 1000000u).ptr;
    *out++ = '.';
    std::uint64_t fractionDigits = micro % 1000000u;
    for (int i = 5; i >= 0; --i) {
        out[i] = static_cast<char>('0' + fractionDigits % 10);
        fractionDigits /= 10;
    }
    return out + 6;
}

double FixedSixValue(float value) {
    std::uint64_t micro;
    // Both the millionths and 10^6 are exact doubles: their quotient, rounded
    // once, is the double nearest the decimal, which is what reading it gives.
    if (MillionthsOf(value, micro) && micro <= (std::uint64_t{1} << 53)) {
        const double magnitude = static_cast<double>(micro) / 1e6;
        return Negative(value) ? -magnitude : magnitude;
    }
    char text[64];
    double read = 0.0;
    ParseDouble(text, FormatFixed6(value, text), read);
    return read;
}

char* FormatG20(double value, char* out) {
    return std::to_chars(out, out + 48, value, std::chars_format::general, 20).ptr;
}

char* FormatInt(std::int64_t value, char* out) { return std::to_chars(out, out + 24, value).ptr; }

char* FormatInt4(std::int64_t value, char* out) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    for (std::size_t i = length; i < 4; ++i) *out++ = ' ';
    std::memcpy(out, digits, length);
    return out + length;
}

}  // namespace pavio::textio
