/*
 * Formats points and triangles as text lines by handing textio::WriteLines an item count, a byte
 * bound for one line and a callback that fills a line and returns its end. The callbacks write
 * straight into the buffer without testing the room left, so the bound must cover the longest
 * line, lead included.
 */
#include "formats/MeshLines.h"

#include <cstring>

#include "textio/FloatText.h"
#include "textio/Numbers.h"

namespace pavio {

namespace {

char* PutLead(std::string_view lead, char* p) {
    std::memcpy(p, lead.data(), lead.size());
    return p + lead.size();
}

}  // namespace

void WritePointLines(textio::AtomicTextWriter& out, std::span<const ModelPoint> points, const Shift& shift,
                     std::string_view lead, parallel::Progress* progress) {
    // The last 3 bytes of the bound are the two blanks and the line end.
    textio::WriteLines(
        out, points.size(), lead.size() + 3 * textio::kMaxShiftedFloat + 3,
        [&](std::size_t i, char* p) {
            p = PutLead(lead, p);
            p = textio::FormatShifted(points[i].x, shift[0], p);
            *p++ = ' ';
            p = textio::FormatShifted(points[i].y, shift[1], p);
            *p++ = ' ';
            p = textio::FormatShifted(points[i].z, shift[2], p);
            *p++ = '\n';
            return p;
        },
        progress);
}

void WriteTriangleLines(textio::AtomicTextWriter& out, std::span<const ModelTriangle> triangles, std::string_view lead,
                        std::int64_t firstNumber, parallel::Progress* progress) {
    textio::WriteLines(
        out, triangles.size(), lead.size() + 3 * 12,
        [&](std::size_t i, char* p) {
            p = PutLead(lead, p);
            // Widened before the addition, since index 2147483647 plus a first number of 1 does
            // not fit 32 bits.
            p = textio::FormatInt(static_cast<std::int64_t>(triangles[i].vertexA) + firstNumber, p);
            *p++ = ' ';
            p = textio::FormatInt(static_cast<std::int64_t>(triangles[i].vertexB) + firstNumber, p);
            *p++ = ' ';
            p = textio::FormatInt(static_cast<std::int64_t>(triangles[i].vertexC) + firstNumber, p);
            *p++ = '\n';
            return p;
        },
        progress);
}

}  // namespace pavio
