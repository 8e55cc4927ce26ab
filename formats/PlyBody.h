// The body of a PLY file, after its header: ASCII, one record a line, read
// in rounds on several threads; binary of either byte order, its points and
// its faces read in chunks on several threads. Each gives exactly what a
// reading from the start gives, its first fault included. Part of the PLY
// reader (formats/PlyFile.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/ExchangeMesh.h"
#include "formats/PlyHeader.h"

namespace pavio::ply {

// Reads the records of `header`'s elements from `text` into `mesh`, the
// coordinates stored less `shift`;
// `progress.points` and `progress.triangles` are told position i once vertex
// or face i is read (their ranges are the caller's). Text is read in rounds of
// about `roundBytes`, with the same result in any. Throws
// textio::TextFileError naming the file and the line.
void ReadAsciiBody(std::string_view text, const std::string& file, const PlyHeader& header, ExchangeMesh& mesh,
                   MeshProgress progress, std::size_t roundBytes, const Shift& shift);

// The same for a binary body, in `header`'s byte order. Throws
// textio::TextFileError naming the file and the record.
void ReadBinaryBody(std::string_view content, const std::string& file, const PlyHeader& header, ExchangeMesh& mesh,
                    MeshProgress progress, const Shift& shift);

}  // namespace pavio::ply
