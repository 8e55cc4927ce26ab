// PLY files: read in ASCII and in binary of either byte order (x, y and z of
// the "vertex" element in any numeric type, the "face" element's
// vertex_indices lists fanned into triangles, every other property and
// element skipped); written in ASCII or binary little-endian, floats and
// triangles (formats/PlyWriter.h). The reader is in three parts: this entry,
// the header (PlyHeader.h) and the bodies (PlyBody.h). Free functions over
// plain data; the document's handlers glue them to the store and the port.
#pragma once

#include <string>
#include <string_view>

#include "formats/ExchangeMesh.h"
#include "formats/PlyWriter.h"

namespace pavio {

// Reads the whole file content, the coordinates stored less `shift`.
// `progress.points` and `progress.triangles`
// get the vertex and the face counts as ranges and position i once vertex or
// face i is read. Throws textio::TextFileError naming the file and, in the
// header and in ASCII, the line. An ASCII body is read in rounds of about
// `roundBytes` (see textio::ReadInRounds), with the same result in any.
ExchangeMesh ReadPly(std::string_view content, const std::string& fileName, MeshProgress progress,
                     std::size_t roundBytes = textio::kRoundBytes, const Shift& shift = {});

}  // namespace pavio
