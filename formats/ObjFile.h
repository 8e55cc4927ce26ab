// Wavefront OBJ files: "v" lines read as points and "f" lines as polygons
// fanned into triangles (1-based, negative relative indices and the "v/vt/vn"
// forms); every other line skipped. Written as "v x y z" and "f a b c" lines.
// Free functions over plain data; the document's handlers glue them to the
// store and the port.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "formats/ExchangeMesh.h"
#include "parallel/Progress.h"
#include "textio/AtomicTextWriter.h"

namespace pavio {

// Reads the whole file content, the coordinates stored less `shift`.
// `progress` (nullable) gets as range the
// rounds the text is read in and position k after round k: rounds of about
// `roundBytes` (see textio::ReadInRounds), with the same result in any.
// Throws textio::TextFileError naming the file and the line.
ExchangeMesh ReadObj(std::string_view text, const std::string& fileName, parallel::Progress* progress,
                     std::size_t roundBytes = textio::kRoundBytes, const Shift& shift = {});

// Writes `points`, `shift` added back, and `triangles`; `progress.points`
// and `progress.triangles` get the counts as ranges, then position i after item i.
void WriteObj(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
              std::span<const ModelTriangle> triangles, MeshProgress progress, const Shift& shift = {});

}  // namespace pavio
