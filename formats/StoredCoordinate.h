// The one place where a coordinate read from a file becomes the store's
// 32-bit float, less the global shift, and the text form of a coordinate read
// as a double on its way there. Every reader in formats/ goes through
// StoreCoordinate, so whatever is done to a coordinate before it is stored is
// done once for all of them. Also the rule that chooses the shift.
#pragma once

#include <cmath>
#include <span>

#include "model/ModelStore.h"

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

// The same less `shift` (the axis' part of the global shift): the file's
// coordinate must be a finite float itself, and so must what is stored. With
// no shift this is the conversion above, bit for bit.
inline bool StoreCoordinate(double value, double shift, float& stored) {
    if (shift == 0.0) return StoreCoordinate(value, stored);
    if (!std::isfinite(static_cast<float>(value))) return false;
    return StoreCoordinate(value - shift, stored);
}

// ---- the global shift ----

// Where a float's spacing reaches about a centimetre (2^-7 from 65536, 2^-6
// from 131072): surveys measure finer than that.
inline constexpr double kShiftMagnitude = 1e5;
// A set this many times narrower than its coordinates are large gains at
// least a few bits from the shift; a wider one keeps what floats give it.
inline constexpr double kShiftExtentRatio = 10.0;
// The shift is a multiple of this, or of the largest power of ten not above
// the set's extent when that is larger: a round number near the data.
inline constexpr double kShiftStep = 1000.0;

// The per-axis least and greatest coordinate of a set, in the file's coordinates.
struct CoordinateBounds {
    Shift min{0.0, 0.0, 0.0};
    Shift max{0.0, 0.0, 0.0};
    bool empty = true;
};

// The bounds of `points` stored less `shift`, as the file had them.
CoordinateBounds FileBoundsOf(std::span<const ModelPoint> points, const Shift& shift);

// The rule. An axis whose coordinates reach kShiftMagnitude in magnitude on a
// set at least kShiftExtentRatio times narrower (its largest extent over the
// three axes) is shifted by its least coordinate rounded down to a multiple
// of the step; every other axis by 0. An empty set is not shifted.
Shift ChooseShift(const CoordinateBounds& bounds);

inline bool IsZeroShift(const Shift& shift) { return shift[0] == 0.0 && shift[1] == 0.0 && shift[2] == 0.0; }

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
