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
    parallel::ForEachChunk(n, chunks, [&](std::size_t c, std::size_t begin, std::size_t end) {
        std::size_t count = end - begin;
        if (!removed.empty())
            for (std::size_t i = begin; i < end; ++i) count -= removed[i];
        first[c + 1] = count;
    });
    for (std::size_t c = 0; c < chunks; ++c) first[c + 1] += first[c];
    std::vector<double> xy(2 * first[chunks]);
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
    for (std::uint8_t r : removed) kept -= r;
    out.Put(std::to_string(kept) + " 2 0 0\n");
    textio::WriteLines(out, points.size(), 160, [&](std::size_t i, char* p) {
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

char* PutVertexLineStart(char* q, std::size_t i, std::span<const double> xy) {
    q = FormatInt4(static_cast<std::int64_t>(i + 1), q);
    q = PutText(q, "    ");
    q = FormatG20(xy[2 * i], q);
    q = PutText(q, "  ");
    q = FormatG20(xy[2 * i + 1], q);
    return PutText(q, "    ");
}

std::string VertexHeader(std::size_t count) { return std::to_string(count) + "  2  0  1\n"; }

}  // namespace

void PutVertexFile(textio::AtomicTextWriter& out, std::span<const double> xy, const int* markers) {
    const std::size_t count = xy.size() / 2;
    out.Put(VertexHeader(count));
    textio::WriteLines(out, count, 160, [&](std::size_t i, char* q) {
        q = FormatInt(markers[i], PutVertexLineStart(q, i, xy));
        *q++ = '\n';
        return q;
    });
}

VertexFileAhead::VertexFileAhead(std::span<const double> xy) {
    const std::size_t count = xy.size() / 2;
    m_header = VertexHeader(count);
    m_chunks.resize(parallel::ParallelSlots(count, 1 << 16));
    parallel::ForEachChunk(count, m_chunks.size(), [&](std::size_t c, std::size_t begin, std::size_t end) {
        Chunk& chunk = m_chunks[c];
        chunk.markerAt.reserve(end - begin);
        textio::ChunkText& text = chunk.text;
        text.Room((end - begin) * 56);
        for (std::size_t i = begin; i < end; ++i) {
            char* start = text.Room(160);
            char* q = PutVertexLineStart(start, i, xy);
            chunk.markerAt.push_back(
                static_cast<std::uint32_t>(text.view().size() + static_cast<std::size_t>(q - start)));
            *q++ = '0';
            *q++ = '\n';
            text.Advance(q);
        }
    });
}

void VertexFileAhead::Put(textio::AtomicTextWriter& out) {
    out.Put(m_header);
    std::uint64_t at = m_header.size();
    for (Chunk& chunk : m_chunks) {
        chunk.start = at;
        out.Put(chunk.text.view());
        at += chunk.text.view().size();
    }
}

bool VertexFileAhead::SetMarkers(textio::AtomicTextWriter& out, const int* markers) const {
    std::size_t i = 0;
    for (const Chunk& chunk : m_chunks)
        for (std::uint32_t at : chunk.markerAt) {
            const int m = markers[i++];
            if (m == 1) out.Overwrite(chunk.start + at, '1');
            else if (m != 0) return false;
        }
    return true;
}

void PutElementFile(textio::AtomicTextWriter& out, const int* corners, std::size_t triangleCount) {
    out.Put(std::to_string(triangleCount) + "  3  0\n");
    textio::WriteLines(out, triangleCount, 4 * 24 + 12, [&](std::size_t t, char* q) {
        q = FormatInt4(static_cast<std::int64_t>(t + 1), q);
        q = PutText(q, "    ");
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
