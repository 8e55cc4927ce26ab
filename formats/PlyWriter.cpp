#include "formats/PlyWriter.h"

#include <algorithm>
#include <vector>

#include "textio/BinaryData.h"
#include "textio/FloatText.h"

namespace pavio {
namespace {

// Binary records, a block at a time formatted here and written as they are:
// each is a few stores, too little to share out over threads.
template <typename Format, typename Written>
void WriteRecords(textio::AtomicTextWriter& out, std::size_t count, std::size_t recordBytes, Format format,
                  Written written) {
    constexpr std::size_t kBlock = 1 << 16;
    std::vector<char> block(std::min(count, kBlock) * recordBytes);
    for (std::size_t begin = 0; begin < count; begin += kBlock) {
        const std::size_t end = std::min(count, begin + kBlock);
        char* p = block.data();
        for (std::size_t i = begin; i < end; ++i) p = format(i, p);
        out.PutBytes(block.data(), static_cast<std::size_t>(p - block.data()));
        for (std::size_t i = begin; i < end; ++i) written(i);
    }
}

}  // namespace

void WritePly(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
              std::span<const ModelTriangle> triangles, bool binary, WaitDialog* dialog) {
    out.Put("ply\nformat ");
    out.Put(binary ? "binary_little_endian" : "ascii");
    out.Put(" 1.0\ncomment Pavio\nelement vertex ");
    out.PutInt(static_cast<std::int64_t>(points.size()));
    out.Put("\nproperty float x\nproperty float y\nproperty float z\nelement face ");
    out.PutInt(static_cast<std::int64_t>(triangles.size()));
    out.Put("\nproperty list uchar int vertex_indices\nend_header\n");
    if (dialog) {
        dialog->SetRange(wait::kModelPointsBar, static_cast<std::int64_t>(points.size()));
        dialog->SetRange(wait::kModelTrianglesBar, static_cast<std::int64_t>(triangles.size()));
    }
    auto movePoints = [&](std::size_t i) {
        if (dialog) dialog->SetPos(wait::kModelPointsBar, static_cast<std::int64_t>(i));
    };
    auto moveTriangles = [&](std::size_t i) {
        if (dialog) dialog->SetPos(wait::kModelTrianglesBar, static_cast<std::int64_t>(i));
    };
    if (binary) {
        WriteRecords(
            out, points.size(), 12,
            [&](std::size_t i, char* p) {
                p = textio::Store(points[i].x, p);
                p = textio::Store(points[i].y, p);
                return textio::Store(points[i].z, p);
            },
            movePoints);
        WriteRecords(
            out, triangles.size(), 13,
            [&](std::size_t i, char* p) {
                *p++ = 3;
                p = textio::Store(triangles[i].vertexA, p);
                p = textio::Store(triangles[i].vertexB, p);
                return textio::Store(triangles[i].vertexC, p);
            },
            moveTriangles);
        return;
    }
    textio::WriteLines(
        out, points.size(), 3 * textio::kMaxRoundTripFloat + 3,
        [&](std::size_t i, char* p) {
            p = textio::FormatRoundTrip(points[i].x, p);
            *p++ = ' ';
            p = textio::FormatRoundTrip(points[i].y, p);
            *p++ = ' ';
            p = textio::FormatRoundTrip(points[i].z, p);
            *p++ = '\n';
            return p;
        },
        movePoints);
    textio::WriteLines(
        out, triangles.size(), 2 + 3 * 12,
        [&](std::size_t i, char* p) {
            *p++ = '3';
            *p++ = ' ';
            p = textio::FormatInt(triangles[i].vertexA, p);
            *p++ = ' ';
            p = textio::FormatInt(triangles[i].vertexB, p);
            *p++ = ' ';
            p = textio::FormatInt(triangles[i].vertexC, p);
            *p++ = '\n';
            return p;
        },
        moveTriangles);
}

}  // namespace pavio
