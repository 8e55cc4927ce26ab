// A float as text that reads back to the very same float: at most nine
// significant digits (enough for every float), fixed notation for the usual
// magnitudes, and as fast as the "%f" writer; or "%f" itself wherever its six
// decimals already read back to the float.
#pragma once

namespace pavio::textio {

// The longest text FormatRoundTrip writes.
inline constexpr int kMaxRoundTripFloat = 16;

// Writes `value` at `out` (room for kMaxRoundTripFloat characters) and returns
// the end: "0", "-1.5", "123.456787", "0.00012345678", "1.17549435e-38".
char* FormatRoundTrip(float value, char* out);

// The longest text FormatShifted writes: a sum below 1e39 in magnitude, with
// the decimals a subnormal float has.
inline constexpr int kMaxShiftedFloat = 96;

// `value` plus `shift` (a coordinate and the global shift that was taken off
// it, below a float's range) in fixed notation, in the digits that give
// `value` back once read and less the same shift: with a round shift, those
// of the value's shortest text ("500012.345" for 12.345 and 500000); the sum
// itself where no text of it can. With no shift, FormatRoundTrip's text.
// Room for kMaxShiftedFloat characters.
char* FormatShifted(float value, double shift, char* out);

// FormatShifted's text with at least six decimals, for the files whose
// layout is "%f": "5000017.891000" for 17.891 and 5000000. Room for
// kMaxShiftedFloat + 7 characters.
char* FormatShiftedFixed6(float value, double shift, char* out);

// The longest text FormatExactFixed6 writes: "%f" of -3.4e38.
inline constexpr int kMaxExactFixed6 = 48;

// printf("%f", value) where those six decimals read back to `value`, so that
// files of plain coordinates keep their form; else the shortest text that
// does ("1e-07", "0.00012345678"). Room for kMaxExactFixed6 characters.
char* FormatExactFixed6(float value, char* out);

}  // namespace pavio::textio
