// Model files (".mdl"): a point file, then the triangle count and one
// "%d %d %d" line per triangle, 0-based indices into the file's points. Free
// functions over plain data; the document's handlers (formats/FileCommands.cpp)
// glue them to the store and the port.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/ModelStore.h"
#include "parallel/Progress.h"
#include "textio/AtomicTextWriter.h"
#include "textio/RecordReader.h"

namespace pavio {

// How ReadRecords reads a triangle: three point indices, each within the
// `pointCount` points the file holds.
struct TriangleCodec {
    using Record = ModelTriangle;
    static constexpr std::size_t kFields = 3;
    std::int32_t pointCount;

    bool Parse(std::size_t field, const char* first, const char* last, ModelTriangle& t) const;
    std::string_view Expected(std::size_t field) const;
    std::string Refusal(std::size_t field, std::string_view token) const;
};

// Reads the triangle count and the triangles that follow the points,
// checking every index against `pointCount`. `progress` (nullable) gets the
// count as its range, then position j once triangle j is read. Throws
// textio::TextFileError.
std::vector<ModelTriangle> ReadModelTriangles(textio::NumberScanner& in, std::int32_t pointCount,
                                              parallel::Progress* progress);

// Writes the count and the triangles; `progress` (nullable) gets position j after triangle j.
void WriteModelTriangles(textio::AtomicTextWriter& out, std::span<const ModelTriangle> triangles,
                         parallel::Progress* progress);

}  // namespace pavio
