/*
 * Reads and writes the triangle section of a model file: a count, then one line of three point
 * indices per triangle. On reading, ReadRecords drives TriangleCodec field by field, with Parse
 * accepting or refusing a token and Refusal wording the reason. The points must have been read
 * first, because their number is the limit for each index.
 */
#include "formats/ModelFile.h"

#include "textio/Numbers.h"
#include "textio/PointList.h"

namespace pavio {

// With pointCount 5, index 4 passes while 5 and -1 fail. The field is written before the range
// test, so a refused triangle can hold a bad index.
bool TriangleCodec::Parse(std::size_t field, const char* first, const char* last, ModelTriangle& t) const {
    std::int32_t& v = field == 0 ? t.vertexA : field == 1 ? t.vertexB : t.vertexC;
    return textio::ParseInt32(first, last, v) && v >= 0 && v < pointCount;
}

std::string_view TriangleCodec::Expected(std::size_t field) const {
    static constexpr std::string_view kNames[] = {
        "il primo vertice di un triangolo", "il secondo vertice di un triangolo", "il terzo vertice di un triangolo"};
    return kNames[field];
}

// Parses the token again to tell its two cases apart: "abc" is no integer, while 5 among 5 points
// is one outside 0 to 4.
std::string TriangleCodec::Refusal(std::size_t field, std::string_view token) const {
    std::int32_t v;
    if (!textio::ParseInt32(token.data(), token.data() + token.size(), v))
        return std::string(Expected(field)) + " (un numero intero), trovato \"" + textio::Shown(token) + "\"";
    return "un indice di punto compreso tra 0 e " + std::to_string(pointCount - 1) + ", trovato " + std::to_string(v);
}

std::vector<ModelTriangle> ReadModelTriangles(textio::NumberScanner& in, std::int32_t pointCount,
                                              parallel::Progress* progress) {
    const std::int32_t count =
        textio::ReadCount(in, "il numero dei triangoli", "un numero di triangoli non negativo", 6);
    std::vector<ModelTriangle> triangles(static_cast<std::size_t>(count));
    if (progress) progress->Range(count);
    textio::ReadRecords(in, std::span<ModelTriangle>(triangles), TriangleCodec{pointCount}, progress);
    return triangles;
}

void WriteModelTriangles(textio::AtomicTextWriter& out, std::span<const ModelTriangle> triangles,
                         parallel::Progress* progress) {
    out.PutInt(static_cast<std::int64_t>(triangles.size()));
    out.Put('\n');
    // A 32-bit number takes at most 11 characters with its sign, and a blank or line end makes 12.
    textio::WriteLines(
        out, triangles.size(), 3 * 12,
        [&](std::size_t j, char* p) {
            const ModelTriangle& t = triangles[j];
            p = textio::FormatInt(t.vertexA, p);
            *p++ = ' ';
            p = textio::FormatInt(t.vertexB, p);
            *p++ = ' ';
            p = textio::FormatInt(t.vertexC, p);
            *p++ = '\n';
            return p;
        },
        progress);
}

}  // namespace pavio
