// A float as text that reads back to the very same float: at most nine
// significant digits (enough for every float), fixed notation for the usual
// magnitudes, and as fast as the "%f" writer.
#pragma once

namespace pavio::textio {

// The longest text FormatRoundTrip writes.
inline constexpr int kMaxRoundTripFloat = 16;

// Writes `value` at `out` (room for kMaxRoundTripFloat characters) and returns
// the end: "0", "-1.5", "123.456787", "0.00012345678", "1.17549435e-38".
char* FormatRoundTrip(float value, char* out);

}  // namespace pavio::textio
