#include "formats/StoredCoordinate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "parallel/Threads.h"
#include "textio/Numbers.h"

namespace pavio {

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The plain decimal that opens [p, last) ("-12.345678", "3", "1e-3"), `end`
// left past it: digits up to 2^53 and a power of ten up to 22 are exact
// doubles, so their one product or quotient is the nearest double. False for
// every other form, which the general conversion takes.
bool ParsePlainDecimal(const char* p, const char* last, double& value, const char*& end) {
    bool negative = false;
    if (p != last && (*p == '-' || *p == '+')) negative = *p++ == '-';
    std::uint64_t digits = 0;
    int count = 0, exponent = 0;
    for (; p != last && static_cast<unsigned char>(*p - '0') < 10; ++p, ++count) digits = digits * 10 + (*p - '0');
    if (p != last && *p == '.') {
        const char* fraction = ++p;
        for (; p != last && static_cast<unsigned char>(*p - '0') < 10; ++p, ++count) digits = digits * 10 + (*p - '0');
        exponent = -static_cast<int>(p - fraction);
    }
    // More than 19 digits may have wrapped.
    if (count == 0 || count > 19 || digits > (std::uint64_t{1} << 53)) return false;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p != last && (*p == '-' || *p == '+')) negativeExponent = *p++ == '-';
        if (p == last || static_cast<unsigned char>(*p - '0') >= 10) return false;
        // Three digits at most: a longer exponent ends nowhere a caller takes for a token's end.
        int e = 0;
        for (int n = 0; p != last && static_cast<unsigned char>(*p - '0') < 10 && n < 3; ++p, ++n)
            e = e * 10 + (*p - '0');
        exponent += negativeExponent ? -e : e;
    }
    if (exponent < -22 || exponent > 22) return false;
    const auto d = static_cast<double>(digits);
    value = exponent < 0 ? d / kPow10[-exponent] : d * kPow10[exponent];
    if (negative) value = -value;
    end = p;
    return true;
}

// Whether rounding `value` to a float may be a second rounding that went
// astray: it lies exactly halfway between two floats (the 29 bits a float
// drops are 1 then zeros), or so near zero that a float keeps fewer bits.
bool MayBeHalfway(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto exponent = static_cast<int>((bits >> 52) & 0x7ff);
    if (exponent < 1023 - 125) return value != 0.0;  // among the subnormal floats
    return (bits & 0x1fffffffu) == 0x10000000u;
}

}  // namespace

bool ParsePlainCoordinate(const char* first, const char* last, double& value, const char*& end) {
    // Halfway cases go the long way, which looks at the text again.
    return ParsePlainDecimal(first, last, value, end) && !MayBeHalfway(value);
}

bool ParseCoordinateText(const char* first, const char* last, double& value) {
    const char* end = nullptr;
    if (ParsePlainCoordinate(first, last, value, end) && end == last) return true;
    if (!textio::ParseDouble(first, last, value)) return false;
    if (!std::isfinite(value) || !MayBeHalfway(value)) return true;
    float direct;
    if (!textio::ParseFloat(first, last, direct) || !std::isfinite(direct)) return true;
    const auto twice = static_cast<float>(value);
    if (twice != direct) value = std::nextafter(value, static_cast<double>(direct));
    return true;
}

CoordinateBounds FileBoundsOf(std::span<const ModelPoint> points, const Shift& shift) {
    std::vector<CoordinateBounds> parts(parallel::ParallelSlots(points.size(), 1 << 16));
    parallel::ForEachChunk(points.size(), parts.size(), [&](std::size_t k, std::size_t from, std::size_t to) {
        CoordinateBounds& part = parts[k];
        for (std::size_t i = from; i < to; ++i) {
            const double xyz[3] = {points[i].x, points[i].y, points[i].z};
            for (std::size_t axis = 0; axis < 3; ++axis) {
                const double v = xyz[axis];
                if (part.empty || v < part.min[axis]) part.min[axis] = v;
                if (part.empty || v > part.max[axis]) part.max[axis] = v;
            }
            part.empty = false;
        }
    });
    CoordinateBounds bounds;
    for (const CoordinateBounds& part : parts) {
        if (part.empty) continue;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            if (bounds.empty || part.min[axis] < bounds.min[axis]) bounds.min[axis] = part.min[axis];
            if (bounds.empty || part.max[axis] > bounds.max[axis]) bounds.max[axis] = part.max[axis];
        }
        bounds.empty = false;
    }
    for (std::size_t axis = 0; axis < 3 && !bounds.empty; ++axis) {
        bounds.min[axis] += shift[axis];
        bounds.max[axis] += shift[axis];
    }
    return bounds;
}

Shift ChooseShift(const CoordinateBounds& bounds) {
    Shift shift{0.0, 0.0, 0.0};
    if (bounds.empty) return shift;
    double extent = 0.0;
    for (std::size_t axis = 0; axis < 3; ++axis) extent = std::max(extent, bounds.max[axis] - bounds.min[axis]);
    double step = kShiftStep;
    if (extent > step && std::isfinite(extent)) step = std::pow(10.0, std::floor(std::log10(extent)));
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double magnitude = std::max(std::fabs(bounds.min[axis]), std::fabs(bounds.max[axis]));
        if (magnitude < kShiftMagnitude || magnitude < kShiftExtentRatio * extent) continue;
        const double rounded = std::floor(bounds.min[axis] / step) * step;
        shift[axis] = std::isfinite(rounded) && rounded != 0.0 ? rounded : 0.0;  // never -0
    }
    return shift;
}

}  // namespace pavio
