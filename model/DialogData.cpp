/*
 * Converts between dialog text and numbers and lays out the properties and final reports as rows
 * of labels and values. Input is trimmed, parsed in full and checked against a range; on failure
 * the parser returns no value and leaves the text for the person in `message`. The row builders
 * use the same number formatters as the range messages, so the output does not depend on the
 * locale.
 */
#include "model/DialogData.h"

#include <charconv>
#include <cmath>

namespace pavio {
namespace {

// to_chars is locale-independent, unlike printf once a Qt application has set the user's locale.
std::string General(double value, int precision) {
    // Large enough for the precisions used here: 15 digits with sign, point and exponent take 22
    // characters. to_chars writes no terminating zero, so the string's end comes from result.ptr.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    return std::string(buffer, result.ptr);
}

// Returns a view into the caller's characters, valid only as long as they are.
std::string_view Trim(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string FormatInt(std::int64_t value) { return std::to_string(value); }
// Six significant digits hide the noise of widening: 0.1f as a double is about 0.100000001490116,
// but prints as 0.1.
std::string FormatFloat(float value) { return General(value, 6); }
// Fifteen significant digits print 0.1 + 0.2 as 0.3.
std::string FormatDouble(double value) { return General(value, 15); }

std::string IntegerRangeMessage(std::int64_t low, std::int64_t high) {
    return "Digitare un numero intero compreso tra " + FormatInt(low) + " e " + FormatInt(high) + ".";
}

std::string RealRangeMessage(double low, double high) {
    return "Digitare un numero compreso tra " + FormatDouble(low) + " e " + FormatDouble(high) + ".";
}

// Both limits are allowed values. `message` is written only on failure, so its content means
// nothing when a value comes back.
std::optional<double> ParseDoubleInRange(std::string_view text, double low, double high, std::string& message) {
    text = Trim(text);
    // from_chars does not accept a leading plus sign, so it is taken off first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer must reach the end of the text, otherwise "12abc" would pass as 12 and "3,5"
    // as 3. from_chars also reads "inf" and "nan", which the finite test refuses.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) {
        message = kNotANumber;
        return std::nullopt;
    }
    if (value < low || value > high) {
        message = RealRangeMessage(low, high);
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> ParseIntInRange(std::string_view text, std::int32_t low, std::int32_t high,
                                            std::string& message) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Parsed in 64 bits so that 3000000000 gets the range message rather than the one for text
    // that is not an integer. "1.5" stops at the point and gets the latter.
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
        message = kNotAnInteger;
        return std::nullopt;
    }
    if (value < low || value > high) {
        message = IntegerRangeMessage(low, high);
        return std::nullopt;
    }
    // The range check against 32-bit limits makes this cast lossless.
    return static_cast<std::int32_t>(value);
}

// Sets only the choices listed; a field not named here keeps the value it had.
void InitOnOpen(Tess2DOptions& options) {
    options.method = 0;
    options.strategy = 1;
    options.filter = 0;
}

void InitOnOpen(Tess3DOptions& options) {
    options.delaunayCheck = 1;
    options.tetraCheck = 1;
    options.gridScale = 0;
    options.filter = 0;
}

std::string FormatShift(const std::array<double, 3>& shift) {
    return "(" + FormatDouble(shift[0]) + ", " + FormatDouble(shift[1]) + ", " + FormatDouble(shift[2]) + ")";
}

ReportLayout RowsOf(const PropertiesData& d) {
    ReportLayout layout{"Proprietà...",
                        {{"Nome", d.name}, {"Path", d.path}},
                        {{"Punti", FormatInt(d.points)}, {"Triangoli", FormatInt(d.triangles)}}};
    // The stored coordinates plus this are the file's.
    if (d.shift[0] != 0.0 || d.shift[1] != 0.0 || d.shift[2] != 0.0)
        layout.statRows.push_back({.label = "Traslazione", .value = FormatShift(d.shift), .text = true});
    return layout;
}

// The initialisers are positional: title, identifying rows, then statistics. In this and the next
// two reports the time rows carry a third value of true, which the count rows leave at its
// default.
ReportLayout RowsOf(const Report2D& r) {
    return {"Final Report - 2D Tessellation",
            {{"Nome", r.name}, {"Path", r.path}},
            {{"Numero Punti", FormatInt(r.points)},
             {"Numero Punti Eliminati", FormatInt(r.eliminated)},
             {"Numero Punti Triangolati", FormatInt(r.triangulated)},
             {"Numero Triangoli", FormatInt(r.triangles)},
             {"Tempo filtraggio", FormatFloat(r.filterTime), true},
             {"Tempo Formattazione Dati", FormatFloat(r.formatTime), true},
             {"Tempo Tessellazione", FormatFloat(r.tessTime), true}}};
}

ReportLayout RowsOf(const Report3D& r) {
    return {"Final Report - 3D Tessellation",
            {{"Nome", r.name}, {"Path", r.path}},
            {{"Numero Punti", FormatInt(r.points)},
             {"Numero Punti Eliminati", FormatInt(r.eliminated)},
             {"Numero Punti Triangolati", FormatInt(r.triangulated)},
             {"Numero Tetraedri", FormatInt(r.tetrahedra)},
             {"Numero Triangoli", FormatInt(r.triangles)},
             {"Numero Triangoli Interni", FormatInt(r.innerTriangles)},
             {"Numero Triangoli di Boudnary", FormatInt(r.boundaryTriangles)},
             {"Tempo filtraggio", FormatFloat(r.filterTime), true},
             {"Tempo Formattazione Dati", FormatFloat(r.formatTime), true},
             {"Tempo Tessellazione", FormatFloat(r.tessTime), true}}};
}

ReportLayout RowsOf(const ReportHrbf& r) {
    return {"Final Report - HRBF",
            {{"Nome", r.name}, {"Path", r.path}},
            {{"Numero Punti", FormatInt(r.points)},
             {"Numero Punti Campionati", FormatInt(r.samples)},
             {"Numero Triangoli", FormatInt(r.triangles)},
             {"Tempo di calcolo dei coeff.", FormatFloat(r.coefficientTime), true},
             {"Tempo Campionamento", FormatFloat(r.samplingTime), true},
             {"Tempo Tessellazione", FormatFloat(r.tessTime), true},
             {"Tempo Totale", FormatFloat(r.totalTime), true}}};
}

}  // namespace pavio
