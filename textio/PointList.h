// The point list that point files, model files, the tetrahedralizer's
// dataset and the HRBF samples share: the count N ("%d"), then N points of
// three numbers x y z ("%f %f %f"), one point a line when written.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textio/AtomicTextWriter.h"
#include "textio/FloatText.h"
#include "textio/RecordReader.h"

namespace pavio::textio {

// Coordinates are finite 32-bit floats.
inline bool IsFiniteCoordinate(float value) { return std::isfinite(value); }
inline constexpr const char* kFiniteCoordinate = "un numero finito, al più 3.4e38 in valore assoluto";

// Any record with float members x, y and z.
template <typename Point>
struct XyzCodec {
    using Record = Point;
    static constexpr std::size_t kFields = 3;

    static float& Field(std::size_t field, Point& p) { return field == 0 ? p.x : field == 1 ? p.y : p.z; }
    // A coordinate is a finite float: "nan", "inf" and decimals beyond the
    // float range (which read as infinite) have no place in a model.
    bool Parse(std::size_t field, const char* first, const char* last, Point& p) const {
        float& value = Field(field, p);
        return ParseFloat(first, last, value) && IsFiniteCoordinate(value);
    }
    std::string_view Expected(std::size_t field) const {
        static constexpr std::string_view kNames[] = {"la coordinata x di un punto", "la coordinata y di un punto",
                                                      "la coordinata z di un punto"};
        return kNames[field];
    }
    std::string Refusal(std::size_t field, std::string_view token) const {
        float value;
        if (ParseFloat(token.data(), token.data() + token.size(), value))
            return std::string(Expected(field)) + " (" + kFiniteCoordinate + "), trovato \"" + Shown(token) + "\"";
        return std::string(Expected(field)) + " (un numero), trovato \"" + Shown(token) + "\"";
    }
};

// A count that opens a list: a non-negative 32-bit integer whose records the
// rest of the text can hold at `minBytes` characters each.
inline std::int32_t ReadCount(NumberScanner& in, std::string_view what, std::string_view nonNegative,
                              std::int64_t minBytes) {
    const std::int32_t count = in.Int(what);
    if (count < 0) in.Fail(std::string(nonNegative));
    in.CheckRoom(count, minBytes, what);
    return count;
}

// The smallest point record with its separator: "0 0 0\n".
inline constexpr std::int64_t kMinPointBytes = 6;

// Reads the count and the points; `progress` (nullable) gets the count as
// its range, then position i once point i is read.
template <typename Point>
std::vector<Point> ReadCountedPoints(NumberScanner& in, parallel::Progress* progress = nullptr) {
    const std::int32_t count = ReadCount(in, "il numero dei punti", "un numero di punti non negativo", kMinPointBytes);
    std::vector<Point> points(static_cast<std::size_t>(count));
    if (progress) progress->Range(count);
    ReadRecords(in, std::span<Point>(points), XyzCodec<Point>{}, progress);
    return points;
}

// The longest "%f %f %f\n" line: three floats of 39 digits with sign and decimals.
inline constexpr std::size_t kMaxPointLine = 3 * 48 + 3;

template <typename Point>
char* FormatPointLine(const Point& p, char* out) {
    out = FormatFixed6(p.x, out);
    *out++ = ' ';
    out = FormatFixed6(p.y, out);
    *out++ = ' ';
    out = FormatFixed6(p.z, out);
    *out++ = '\n';
    return out;
}

// Writes the count and one line per point; `progress` (nullable) is told
// position i once point i went to the writer.
template <typename Point>
void WritePointList(AtomicTextWriter& out, std::span<const Point> points, parallel::Progress* progress) {
    out.PutInt(static_cast<std::int64_t>(points.size()));
    out.Put('\n');
    WriteLines(
        out, points.size(), kMaxPointLine, [&](std::size_t i, char* p) { return FormatPointLine(points[i], p); },
        progress);
}

// The same list for a reader of floats that must get the very floats (the
// tetrahedralizer's dataset): "%f" where its six decimals read back to the
// float, else the shortest text that does.
template <typename Point>
void WriteExactPointList(AtomicTextWriter& out, std::span<const Point> points) {
    out.PutInt(static_cast<std::int64_t>(points.size()));
    out.Put('\n');
    WriteLines(out, points.size(), 3 * kMaxExactFixed6 + 3, [&](std::size_t i, char* p) {
        p = FormatExactFixed6(points[i].x, p);
        *p++ = ' ';
        p = FormatExactFixed6(points[i].y, p);
        *p++ = ' ';
        p = FormatExactFixed6(points[i].z, p);
        *p++ = '\n';
        return p;
    });
}

}  // namespace pavio::textio
