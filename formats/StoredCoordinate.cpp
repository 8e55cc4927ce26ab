#include "formats/StoredCoordinate.h"

#include <algorithm>
#include <array>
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
    CoordinateBounds bounds;
    if (points.empty()) return bounds;
    // The least and greatest floats of each chunk, in a loop without branches, then over the chunks.
    std::vector<std::array<float, 6>> parts(parallel::ParallelSlots(points.size(), 1 << 16));
    parallel::ForEachChunk(points.size(), parts.size(), [&](std::size_t k, std::size_t from, std::size_t to) {
        if (from == to) {
            parts[k] = {points[0].x, points[0].y, points[0].z, points[0].x, points[0].y, points[0].z};
            return;
        }
        float loX = points[from].x, loY = points[from].y, loZ = points[from].z;
        float hiX = loX, hiY = loY, hiZ = loZ;
        for (std::size_t i = from + 1; i < to; ++i) {
            const ModelPoint& p = points[i];
            loX = std::min(loX, p.x);
            loY = std::min(loY, p.y);
            loZ = std::min(loZ, p.z);
            hiX = std::max(hiX, p.x);
            hiY = std::max(hiY, p.y);
            hiZ = std::max(hiZ, p.z);
        }
        parts[k] = {loX, loY, loZ, hiX, hiY, hiZ};
    });
    for (std::size_t axis = 0; axis < 3; ++axis) {
        float lo = parts[0][axis], hi = parts[0][axis + 3];
        for (const auto& part : parts) {
            lo = std::min(lo, part[axis]);
            hi = std::max(hi, part[axis + 3]);
        }
        bounds.min[axis] = static_cast<double>(lo) + shift[axis];
        bounds.max[axis] = static_cast<double>(hi) + shift[axis];
    }
    bounds.empty = false;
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
