/*
 * Parses point text in rounds: the text is cut into pieces at line starts, ParsePiece turns a
 * piece into points in an XyzSlot, and a last callback appends the slot to the mesh. Parsing
 * writes to its slot alone, so the mesh changes in one place. Byte order mark and CR line ends are
 * dealt with before any piece is cut, and the bounds are taken once the points are complete.
 */
#include "formats/XyzFile.h"

#include <cmath>
#include <cstring>

#include "formats/StoredCoordinate.h"
#include "textio/Numbers.h"

namespace pavio {
namespace {

using textio::LineFault;

bool IsSeparator(char c) { return textio::IsLineBlank(c); }

struct XyzSlot {
    std::vector<ModelPoint> points;
};

// Stops at the first bad line. A fault's offset counts from `base`, the start of the whole text,
// not from the piece.
std::optional<LineFault> ParsePiece(XyzSlot& slot, std::string_view piece, const char* base, const Shift& shift) {
    // A slot may still hold an earlier piece's points, which would be appended twice.
    slot.points.clear();
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (p != end) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* lineEnd = nl ? static_cast<const char*>(nl) : end;
        const char* q = textio::SkipLineBlanks(p, lineEnd);
        if (q != lineEnd && *q != '#') {
            ModelPoint point;
            float* fields[3] = {&point.x, &point.y, &point.z};
            for (int axis = 0; axis < 3; ++axis) {
                while (q != lineEnd && IsSeparator(*q)) ++q;
                // For "1 2" the third pass ends here, with the offset at the end of the line.
                if (q == lineEnd)
                    return LineFault{static_cast<std::size_t>(q - base),
                                     "atteso " + std::string(CoordinateName(axis)) + ", trovata la fine della riga"};
                const char* tokenEnd = q;
                while (tokenEnd != lineEnd && !IsSeparator(*tokenEnd)) ++tokenEnd;
                double value;
                if (!ParseCoordinateText(q, tokenEnd, value) ||
                    !StoreCoordinate(value, shift[static_cast<std::size_t>(axis)], *fields[axis]))
                    return LineFault{static_cast<std::size_t>(q - base),
                                     "atteso " + std::string(CoordinateName(axis)) + " (un numero finito), trovato \"" +
                                         textio::Shown(std::string_view(q, static_cast<std::size_t>(tokenEnd - q))) +
                                         "\""};
                q = tokenEnd;
            }
            slot.points.push_back(point);
        }
        // Jumping to the next line drops further columns: "1 2 3 255" gives the point (1, 2, 3).
        p = lineEnd == end ? end : lineEnd + 1;
    }
    return std::nullopt;
}

}  // namespace

ExchangeMesh ReadXyz(std::string_view text, const std::string& fileName, parallel::Progress* progress,
                     std::size_t roundBytes, const Shift& shift) {
    // Text may come with a byte order mark, and with CR alone ending its lines.
    if (text.substr(0, 3) == textio::kByteOrderMark) text.remove_prefix(3);
    // The converted text is a temporary that lives until the inner call returns.
    if (textio::LineEndOf(text) == '\r')
        return ReadXyz(textio::WithLfLineEnds(text), fileName, progress, roundBytes, shift);
    ExchangeMesh mesh;
    if (progress) progress->Range(RoundsOf(text.size(), roundBytes));
    textio::ReadInRounds<XyzSlot>(
        text, 0, fileName, [&](std::size_t offset) { return textio::LineStartFrom(text, offset); }, nullptr,
        [&](XyzSlot& slot, std::string_view piece, std::size_t) { return ParsePiece(slot, piece, text.data(), shift); },
        [&](XyzSlot& slot) {
            mesh.points.insert(mesh.points.end(), slot.points.begin(), slot.points.end());
            // Checked after each append, so an excessive count stops the reading early.
            CheckItemCount(fileName, mesh.points.size(), "il numero dei punti");
        },
        progress, roundBytes);
    AddBoundsInOrder(mesh.points, mesh.bounds);
    return mesh;
}

}  // namespace pavio
