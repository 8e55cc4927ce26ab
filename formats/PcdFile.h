// PCD point clouds, version 0.7, as the robotics point-cloud libraries write
// them: "DATA ascii", "binary" and "binary_compressed" (LZF); x, y and z of
// any of the format's numeric types, every other field skipped whatever its
// COUNT; organised clouds (WIDTH x HEIGHT) read row after row, their NaN
// points (a pixel that saw nothing) left out and counted. VIEWPOINT is not
// applied. A free function over plain data; the document's handler glues it
// to the store and the port.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/ExchangeMesh.h"
#include "parallel/Progress.h"

namespace pavio {

// Reads the whole file content, the coordinates stored less `shift`: the points (no triangles), none with a NaN
// coordinate, and in `skippedPoints` the count of those that had one.
// `progress` (nullable) gets the point count as range and position i once
// point i is read. ASCII data is read in rounds of about `roundBytes` (see
// textio::ReadInRounds), with the same result in any. Throws
// textio::TextFileError naming the file and the fault, with its line in the
// header and in ASCII data.
ExchangeMesh ReadPcd(std::string_view content, const std::string& fileName, parallel::Progress* progress,
                     std::size_t roundBytes = textio::kRoundBytes, const Shift& shift = {});

// What the import's message line says of `skipped` points left out: "" for
// none, else "tralasciati 12 punti senza coordinate (NaN)".
std::string SkippedPointsNote(std::uint64_t skipped);

}  // namespace pavio
