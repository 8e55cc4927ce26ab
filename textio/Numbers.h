// Numbers in text exactly as the C library's formatted input and output give
// them in the C locale, whatever the process's locale, and several times
// faster: "%f", "%d" and "%ld" conversions of whole tokens, "%f", "%.20g" and
// "%4d" output.
#pragma once

#include <cstdint>

namespace pavio::textio {

// One whole token as "%f" reads it into a float: decimal or hexadecimal,
// "inf" and "nan" included, saturating beyond the float range as formatted
// input does; false if the token is not wholly one number.
bool ParseFloat(const char* first, const char* last, float& value);
// The same into a double, as "%lf" reads it.
bool ParseDouble(const char* first, const char* last, double& value);
// One whole token as a 32-bit integer ("%d" with a sign allowed, no overflow).
bool ParseInt32(const char* first, const char* last, std::int32_t& value);
// One whole token as a 64-bit integer.
bool ParseInt64(const char* first, const char* last, std::int64_t& value);

// The common plain decimals ("-12.345678", "3", "1e-3") at `first`, converted
// exactly to the nearest float without the general algorithm; `end` is set
// past the number. False, with nothing set, where the general conversion is
// needed.
bool ParsePlainDecimal(const char* first, const char* last, float& value, const char*& end);

// The C library's own conversions in the C locale, for the forms the fast
// paths leave to it (hexadecimal, out of range).
float CLocaleStrtof(const char* first, const char* last);
double CLocaleStrtod(const char* first, const char* last);

// printf("%f", (double)value) into `out` (room for 64 characters); returns the end.
char* FormatFixed6(float value, char* out);
// What "%lf" reads back from the "%f" text of `value`, without the text.
double FixedSixValue(float value);
// printf("%.20g", value) into `out` (room for 48 characters).
char* FormatG20(double value, char* out);
// printf("%d") into `out` (room for 24 characters).
char* FormatInt(std::int64_t value, char* out);
// printf("%4d"): right-aligned in four columns (room for 24 characters).
char* FormatInt4(std::int64_t value, char* out);

}  // namespace pavio::textio
