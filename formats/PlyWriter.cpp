/*
 * Writes a PLY header and then the bodies it announces, points first and triangles after. Two
 * choices shape the output: binary or text, and with or without a shift, which makes the
 * coordinates double. The types declared in the header, the record sizes given to WriteRecords and
 * the values stored by its lambdas have to agree, since a reader finds binary records by those
 * sizes alone. The ASCII bodies go to the shared line writers.
 */
#include "formats/PlyWriter.h"

#include <algorithm>
#include <vector>

#include "formats/MeshLines.h"
#include "formats/StoredCoordinate.h"
#include "textio/BinaryData.h"
#include "textio/FloatText.h"

namespace pavio {
namespace {

// Binary records, a block at a time formatted here and written as they are:
// each is a few stores, too little to share out over threads. `progress`
// (nullable) gets position i once record i went to the writer.
template <typename Format>
void WriteRecords(textio::AtomicTextWriter& out, std::size_t count, std::size_t recordBytes, Format format,
                  parallel::Progress* progress) {
    // Counted in records, not bytes: at 24 bytes a record a full block is 1.5 MiB.
    constexpr std::size_t kBlock = 1 << 16;
    // A short list gets a buffer of just its own size; with no records it is empty and the loop
    // does not run.
    std::vector<char> block(std::min(count, kBlock) * recordBytes);
    for (std::size_t begin = 0; begin < count; begin += kBlock) {
        const std::size_t end = std::min(count, begin + kBlock);
        char* p = block.data();
        // Each call must write exactly recordBytes and return the position after them, or a full
        // block would run past the buffer.
        for (std::size_t i = begin; i < end; ++i) p = format(i, p);
        out.PutBytes(block.data(), static_cast<std::size_t>(p - block.data()));
        if (progress) progress->AdvanceOver(static_cast<std::int64_t>(begin), static_cast<std::int64_t>(end));
    }
}

}  // namespace

void WritePly(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
              std::span<const ModelTriangle> triangles, bool binary, MeshProgress progress, const Shift& shift) {
    const bool shifted = !IsZeroShift(shift);
    out.Put("ply\nformat ");
    out.Put(binary ? "binary_little_endian" : "ascii");
    out.Put(" 1.0\ncomment Pavio\nelement vertex ");
    out.PutInt(static_cast<std::int64_t>(points.size()));
    out.Put(shifted ? "\nproperty double x\nproperty double y\nproperty double z\nelement face "
                    : "\nproperty float x\nproperty float y\nproperty float z\nelement face ");
    out.PutInt(static_cast<std::int64_t>(triangles.size()));
    out.Put("\nproperty list uchar int vertex_indices\nend_header\n");
    if (progress.points) progress.points->Range(static_cast<std::int64_t>(points.size()));
    if (progress.triangles) progress.triangles->Range(static_cast<std::int64_t>(triangles.size()));
    if (binary && shifted) {
        WriteRecords(
            out, points.size(), 24,
            [&](std::size_t i, char* p) {
                // The sum is stored as a double, 8 bytes for each of three coordinates, hence the
                // 24 above and the double properties in the header.
                p = textio::Store(points[i].x + shift[0], p);
                p = textio::Store(points[i].y + shift[1], p);
                return textio::Store(points[i].z + shift[2], p);
            },
            progress.points);
    } else if (binary) {
        WriteRecords(
            out, points.size(), 12,
            [&](std::size_t i, char* p) {
                p = textio::Store(points[i].x, p);
                p = textio::Store(points[i].y, p);
                return textio::Store(points[i].z, p);
            },
            progress.points);
    }
    if (binary) {
        // The byte 3 that opens the list and three indices of 4 bytes: 1 + 3 * 4 = 13, with no
        // padding between records.
        WriteRecords(
            out, triangles.size(), 13,
            [&](std::size_t i, char* p) {
                *p++ = 3;
                p = textio::Store(triangles[i].vertexA, p);
                p = textio::Store(triangles[i].vertexB, p);
                return textio::Store(triangles[i].vertexC, p);
            },
            progress.triangles);
        return;
    }
    WritePointLines(out, points, shift, "", progress.points);
    // "3 " is the text form of the count byte that opens each binary triangle.
    WriteTriangleLines(out, triangles, "3 ", 0, progress.triangles);
}

}  // namespace pavio
