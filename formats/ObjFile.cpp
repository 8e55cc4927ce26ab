/*
 * Reads OBJ text into a mesh in rounds of pieces, and writes a mesh back as OBJ lines. The vertex
 * lines of a piece are counted before it is parsed, so ParsePiece knows how many vertices come
 * before it and can resolve face indices on its own. The parsed slots are appended to the mesh in
 * turn, and the running vertex count moves on with them. Counting and parsing must agree on what a
 * vertex line is, or later faces would point at wrong vertices.
 */
#include "formats/ObjFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/MeshLines.h"
#include "textio/FloatText.h"
#include "textio/Numbers.h"

namespace pavio {
namespace {

using textio::LineFault;

// The keyword that opens a line, or empty for a blank line.
std::string_view Keyword(const char*& p, const char* lineEnd) {
    p = textio::SkipLineBlanks(p, lineEnd);
    const char* end = textio::TokenEnd(p, lineEnd);
    std::string_view word(p, static_cast<std::size_t>(end - p));
    p = end;
    return word;
}

// The empty range is answered before memchr, as its pointer may be null. A last line without a
// line end stops at `end`.
const char* LineEndOf(const char* p, const char* end) {
    const void* nl = p == end ? nullptr : std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return nl ? static_cast<const char*>(nl) : end;
}

// What one piece yields. A slot is reused, so ParsePiece clears the vectors and keeps their
// capacity; `polygon` is scratch room for the corners of one face.
struct ObjSlot {
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    std::vector<std::int32_t> polygon;
};

// Asks for a blank or the end after the 'v', so that "vt" and "vn" lines are not counted as
// vertices.
std::size_t CountVertexLines(std::string_view piece) {
    std::size_t count = 0;
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (p != end) {
        const char* q = textio::SkipLineBlanks(p, end);
        if (q != end && *q == 'v' && (q + 1 == end || textio::IsLineBlank(q[1]))) ++count;
        p = textio::NextLine(q, end);
    }
    return count;
}

// Bytes from 0x80 up, negative where char is signed, are not control characters here, so a keyword
// with UTF-8 letters is skipped like other unknown ones.
bool IsControl(char c) { return (c >= 0 && c < 0x20) || c == 0x7f; }

std::string Token(const char* first, const char* last) {
    return textio::Shown(std::string_view(first, static_cast<std::size_t>(last - first)));
}

// `vertexBase` is the number of vertices before this piece, and `base` the start of the whole
// text, which turns a pointer into the offset a LineFault carries. Faults are returned rather than
// thrown, leaving it to ReadInRounds to report them.
std::optional<LineFault> ParsePiece(ObjSlot& slot, std::string_view piece, std::size_t vertexBase, const char* base,
                                    const Shift& shift) {
    slot.points.clear();
    slot.triangles.clear();
    const char* p = piece.data();
    const char* const end = p + piece.size();
    auto at = [&](const char* where, std::string what) {
        return LineFault{static_cast<std::size_t>(where - base), std::move(what)};
    };
    while (p != end) {
        const char* lineEnd = LineEndOf(p, end);
        const char* q = p;
        const std::string_view keyword = Keyword(q, lineEnd);
        if (keyword == "v") {
            ModelPoint point;
            if (auto fault = ReadCoordinates(q, lineEnd, base, point, shift)) return fault;
            slot.points.push_back(point);
        } else if (std::any_of(keyword.begin(), keyword.end(), IsControl)) {
            // No statement has such a name: a damaged line, not one to skip,
            // or the vertices after it would be numbered wrongly.
            return at(keyword.data(), "atteso un comando OBJ (v, f, vt, ...), trovato \"" +
                                          Token(keyword.data(), keyword.data() + keyword.size()) + "\"");
        } else if (keyword == "f") {
            // Counts only the vertices above this line, so a face cannot name a later one. With
            // 100 vertices before the piece and 5 read in it, this is 105: index 105 and index -1
            // both resolve to 104, and 106 is refused.
            const auto defined = static_cast<std::int64_t>(vertexBase + slot.points.size());
            slot.polygon.clear();
            for (q = textio::SkipLineBlanks(q, lineEnd); q != lineEnd; q = textio::SkipLineBlanks(q, lineEnd)) {
                const char* tokenEnd = textio::TokenEnd(q, lineEnd);
                // Of a corner such as "7/2/3" only the part before the first slash is parsed; the
                // texture and normal indices are not looked at.
                const char* slash =
                    static_cast<const char*>(std::memchr(q, '/', static_cast<std::size_t>(tokenEnd - q)));
                std::int64_t index = 0;
                if (!textio::ParseInt64(q, slash ? slash : tokenEnd, index) || index == 0)
                    return at(q, "atteso un indice di vertice (un numero intero diverso da 0), trovato \"" +
                                     Token(q, tokenEnd) + "\"");
                const std::int64_t resolved = index > 0 ? index - 1 : defined + index;
                if (resolved < 0 || resolved >= defined)
                    return at(q, defined == 0
                                     ? "atteso un indice di un vertice definito prima, trovato " + std::to_string(index)
                                     : "atteso un indice di vertice compreso tra 1 e " + std::to_string(defined) +
                                           " (o tra -" + std::to_string(defined) + " e -1), trovato " +
                                           std::to_string(index));
                slot.polygon.push_back(static_cast<std::int32_t>(resolved));
                q = tokenEnd;
            }
            // Reported at the start of the line, since no single token is at fault; a lone "f"
            // arrives here with 0 corners.
            if (slot.polygon.size() < 3) return at(p, FewCornersText(static_cast<std::int64_t>(slot.polygon.size())));
            AppendFan(slot.triangles, slot.polygon.data(), slot.polygon.size());
        }
        p = lineEnd == end ? end : lineEnd + 1;
    }
    return std::nullopt;
}

}  // namespace

ExchangeMesh ReadObj(std::string_view text, const std::string& fileName, parallel::Progress* progress,
                     std::size_t roundBytes, const Shift& shift) {
    // Text may come with a byte order mark, and with CR alone ending its lines.
    if (text.substr(0, 3) == textio::kByteOrderMark) text.remove_prefix(3);
    // The converted text is a temporary that lives until the nested call returns. That call finds
    // LF line ends and so does not recurse again.
    if (textio::LineEndOf(text) == '\r')
        return ReadObj(textio::WithLfLineEnds(text), fileName, progress, roundBytes, shift);
    ExchangeMesh mesh;
    std::size_t vertices = 0;
    if (progress) progress->Range(RoundsOf(text.size(), roundBytes));
    textio::ReadInRounds<ObjSlot>(
        text, 0, fileName, [&](std::size_t offset) { return textio::LineStartFrom(text, offset); },
        [](ObjSlot&, std::string_view piece) { return CountVertexLines(piece); },
        [&](ObjSlot& slot, std::string_view piece, std::size_t earlier) {
            // `vertices` covers the finished rounds and `earlier` the pieces before this one in
            // the current round.
            return ParsePiece(slot, piece, vertices + earlier, text.data(), shift);
        },
        [&](ObjSlot& slot) {
            mesh.points.insert(mesh.points.end(), slot.points.begin(), slot.points.end());
            mesh.triangles.insert(mesh.triangles.end(), slot.triangles.begin(), slot.triangles.end());
            // Must not change while pieces of the same round are still being parsed, or their
            // vertices would be counted both here and in `earlier`.
            vertices = mesh.points.size();
            CheckItemCount(fileName, mesh.points.size(), "il numero dei punti");
            CheckItemCount(fileName, mesh.triangles.size(), "il numero dei triangoli");
        },
        progress, roundBytes);
    AddBoundsInOrder(mesh.points, mesh.bounds);
    return mesh;
}

void WriteObj(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
              std::span<const ModelTriangle> triangles, MeshProgress progress, const Shift& shift) {
    out.Put("# Pavio\n");
    if (progress.points) progress.points->Range(static_cast<std::int64_t>(points.size()));
    if (progress.triangles) progress.triangles->Range(static_cast<std::int64_t>(triangles.size()));
    WritePointLines(out, points, shift, "v ", progress.points);
    // Stored indices start at 0 and OBJ numbers at 1, so a triangle 0 1 2 is written as "f 1 2 3".
    WriteTriangleLines(out, triangles, "f ", 1, progress.triangles);
}

}  // namespace pavio
