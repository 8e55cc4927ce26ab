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
#include "model/UserInterface.h"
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
// checking every index against `pointCount`. Throws textio::TextFileError.
std::vector<ModelTriangle> ReadModelTriangles(textio::NumberScanner& in, std::int32_t pointCount, WaitDialog* dialog,
                                              int bar);

void WriteModelTriangles(textio::AtomicTextWriter& out, std::span<const ModelTriangle> triangles, WaitDialog* dialog,
                         int bar);

}  // namespace pavio
