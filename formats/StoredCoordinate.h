// The one place where a coordinate read from a file becomes the store's
// 32-bit float, and the text form of a coordinate read as a double on its way
// there. Every reader in formats/ goes through StoreCoordinate, so whatever is
// done to a coordinate before it is stored is done once for all of them.
#pragma once

#include <cmath>

namespace pavio {

// `value` rounded to the nearest float into `stored`; false, with `stored`
// untouched, when that is not a finite float (NaN, infinities, values beyond
// a float's range). Inline: it runs once for every coordinate of a file.
inline bool StoreCoordinate(double value, float& stored) {
    // IEEE rounding: beyond the largest float by half a step or more gives infinity.
    const auto rounded = static_cast<float>(value);
    if (!std::isfinite(rounded)) return false;
    stored = rounded;
    return true;
}

// One whole token as a number ("%lf" reads it: decimal, hexadecimal, "inf",
// "nan"), as the double whose rounding to a float is the float nearest the
// text itself. Where the nearest double lies exactly halfway between two
// floats, rounding it again may go the wrong way; it is then moved by one
// double step towards the right one. False when the token is not wholly a number.
bool ParseCoordinateText(const char* first, const char* last, double& value);

// The quick part of ParseCoordinateText for a number that opens [first,
// last) and is read as it is scanned: a plain decimal ("-12.345678", "3",
// "1e-3") gives the same value, with `end` left past it; false, with nothing
// set, for every other form and for the rare halfway values, which
// ParseCoordinateText takes on the whole token.
bool ParsePlainCoordinate(const char* first, const char* last, double& value, const char*& end);

}  // namespace pavio
