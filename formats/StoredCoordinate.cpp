#include "formats/StoredCoordinate.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "textio/Numbers.h"

namespace pavio {

bool StoreCoordinate(double value, float& stored) {
    // IEEE rounding: beyond the largest float by half a step or more gives infinity.
    const auto rounded = static_cast<float>(value);
    if (!std::isfinite(rounded)) return false;
    stored = rounded;
    return true;
}

namespace {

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

bool ParseCoordinateText(const char* first, const char* last, double& value) {
    if (!textio::ParseDouble(first, last, value)) return false;
    if (!std::isfinite(value) || !MayBeHalfway(value)) return true;
    float direct;
    if (!textio::ParseFloat(first, last, direct) || !std::isfinite(direct)) return true;
    const auto twice = static_cast<float>(value);
    if (twice != direct) value = std::nextafter(value, static_cast<double>(direct));
    return true;
}

}  // namespace pavio
