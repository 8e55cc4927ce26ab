/*
 * Formats points and triangles as the text of the exchange files, and packs the kept points into
 * the flat coordinate array. Coordinates close the gaps left by removed points, while node lines
 * keep the original indices. Both ways of writing the vertex file share one line formatter, so
 * they differ at most in the markers. VertexFileAhead::Put must run before SetMarkers, which finds
 * each marker from the line lengths Put recorded.
 */
#include "tess2d/ExchangeFiles.h"

#include <algorithm>

#include "parallel/Threads.h"
#include "textio/Numbers.h"

namespace pavio::tess2d {

using textio::FormatFixed6;
using textio::FormatG20;
using textio::FormatInt;
using textio::FormatInt4;
using textio::PutText;

std::vector<double> NodeCoordinates(std::span<const ModelPoint> points, std::span<const std::uint8_t> removed) {
    const std::size_t n = points.size();
    const std::size_t chunks = parallel::ParallelSlots(n, 1 << 16);
    // The vertices each chunk holds, so that every chunk knows where its own start.
    std::vector<std::size_t> first(chunks + 1, 0);
    // Each chunk stores its count one slot to the right, so the running sum below leaves in
    // first[c] the vertices before chunk c: counts 3, 2, 4 become 0, 3, 5, 9, and the last entry
    // sizes the array.
    parallel::ForEachChunk(n, chunks, [&](std::size_t c, std::size_t begin, std::size_t end) {
        std::size_t count = end - begin;
        if (!removed.empty())
            for (std::size_t i = begin; i < end; ++i) count -= removed[i];
        first[c + 1] = count;
    });
    for (std::size_t c = 0; c < chunks; ++c) first[c + 1] += first[c];
    std::vector<double> xy(2 * first[chunks]);
    // The same n and chunks as in the counting pass, so the slices match the counts and no two
    // chunks write the same element.
    parallel::ForEachChunk(n, chunks, [&](std::size_t c, std::size_t begin, std::size_t end) {
        std::size_t vertex = first[c];
        for (std::size_t i = begin; i < end; ++i) {
            if (!removed.empty() && removed[i]) continue;
            xy[2 * vertex] = points[i].x;
            xy[2 * vertex + 1] = points[i].y;
            ++vertex;
        }
    });
    return xy;
}

void PutNodeFile(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
                 std::span<const std::uint8_t> removed) {
    std::size_t kept = points.size();
    // Flags are summed, so they must be exactly 0 or 1.
    for (std::uint8_t r : removed) kept -= r;
    out.Put(std::to_string(kept) + " 2 0 0\n");
    textio::WriteLines(out, points.size(), 160, [&](std::size_t i, char* p) {
        // Returning p unmoved adds no text. With point 1 removed, the lines are numbered 0, 2, 3.
        if (!removed.empty() && removed[i]) return p;
        p = FormatInt(static_cast<std::int64_t>(i), p);
        *p++ = ' ';
        p = FormatFixed6(points[i].x, p);
        *p++ = ' ';
        p = FormatFixed6(points[i].y, p);
        *p++ = '\n';
        return p;
    });
}

namespace {

// Every vertex line is shorter than this: a number of at most 11 characters, two of 26, the blanks, a marker.
constexpr std::size_t kMaxVertexLine = 96;

char* PutVertexLineStart(char* q, std::size_t i, const ModelPoint& vertex) {
    q = FormatInt4(static_cast<std::int64_t>(i + 1), q);
    q = PutText(q, "    ");
    q = FormatG20(static_cast<double>(vertex.x), q);
    q = PutText(q, "  ");
    q = FormatG20(static_cast<double>(vertex.y), q);
    return PutText(q, "    ");
}

std::string VertexHeader(std::size_t count) { return std::to_string(count) + "  2  0  1\n"; }

}  // namespace

void PutVertexFile(textio::AtomicTextWriter& out, std::span<const ModelPoint> vertices,
                   std::span<const std::uint8_t> markers) {
    out.Put(VertexHeader(vertices.size()));
    textio::WriteLines(out, vertices.size(), kMaxVertexLine, [&](std::size_t i, char* q) {
        q = FormatInt(markers[i], PutVertexLineStart(q, i, vertices[i]));
        *q++ = '\n';
        return q;
    });
}

void VertexFileAhead::Put(textio::AtomicTextWriter& out, std::span<const ModelPoint> vertices) {
    const std::string header = VertexHeader(vertices.size());
    out.Put(header);
    m_start = header.size();
    m_lineLengths.assign(vertices.size(), 0);
    textio::WriteLines(out, vertices.size(), kMaxVertexLine, [&](std::size_t i, char* start) {
        char* q = PutVertexLineStart(start, i, vertices[i]);
        *q++ = '0';
        *q++ = '\n';
        // One byte is enough because a line stays below kMaxVertexLine.
        m_lineLengths[i] = static_cast<std::uint8_t>(q - start);
        return q;
    });
}

// Needs a marker for each vertex given to Put. On false, markers before the offending one may
// already be set, so the caller has to write the file again whole.
bool VertexFileAhead::SetMarkers(textio::AtomicTextWriter& out, std::span<const std::uint8_t> markers) const {
    std::uint64_t lineEnd = m_start;  // one past the line end of the line before
    for (std::size_t i = 0; i < m_lineLengths.size(); ++i) {
        lineEnd += m_lineLengths[i];
        const std::uint8_t m = markers[i];
        // The marker sits just before the newline: after an 11-byte header and an 18-byte line,
        // lineEnd is 29 and the marker is at offset 27.
        if (m == 1) out.Overwrite(lineEnd - 2, '1');
        else if (m != 0) return false;
    }
    return true;
}

void PutElementFile(textio::AtomicTextWriter& out, const int* corners, std::size_t triangleCount) {
    out.Put(std::to_string(triangleCount) + "  3  0\n");
    // The bound allows four numbers of 24 characters, plus 12 for the blanks and newline, which
    // take 9.
    textio::WriteLines(out, triangleCount, 4 * 24 + 12, [&](std::size_t t, char* q) {
        q = FormatInt4(static_cast<std::int64_t>(t + 1), q);
        q = PutText(q, "    ");
        // Corners already count from 1 and go out unchanged; only the triangle index is shifted.
        q = FormatInt4(corners[3 * t], q);
        q = PutText(q, "  ");
        q = FormatInt4(corners[3 * t + 1], q);
        q = PutText(q, "  ");
        q = FormatInt4(corners[3 * t + 2], q);
        *q++ = '\n';
        return q;
    });
}

}  // namespace pavio::tess2d
