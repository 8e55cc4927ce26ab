// OFF files, the plain mesh format of geometry processing: read under any of
// the "OFF", "COFF", "NOFF", "CNOFF", "STOFF" ... headers (what follows a
// point's coordinates or a face's indices on its line, colours, normals and
// texture coordinates, is skipped), '#' comments, polygons fanned into
// triangles; 3D only. Written as "OFF", the counts, the points and the
// triangles. Free functions over plain data; the document's handlers glue
// them to the store and the port.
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
ExchangeMesh ReadOff(std::string_view text, const std::string& fileName, parallel::Progress* progress,
                     std::size_t roundBytes = textio::kRoundBytes, const Shift& shift = {});

// Writes `points`, `shift` added back, and `triangles` (none for a model of points only);
// `progress.points` and `progress.triangles` get the counts as ranges, then
// position i after item i.
void WriteOff(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
              std::span<const ModelTriangle> triangles, MeshProgress progress, const Shift& shift = {});

}  // namespace pavio
