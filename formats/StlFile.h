// STL files: binary (80-byte header, count, 50 bytes a triangle) and ASCII
// ("solid" ... "facet normal" / "outer loop" / "vertex x y z" ... "endsolid")
// read, corners with equal coordinates welded into one point; binary
// written. Free functions over plain data; the document's handlers glue them
// to the store and the port.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "formats/ExchangeMesh.h"
#include "parallel/Progress.h"
#include "textio/AtomicTextWriter.h"

namespace pavio {

// Binary when the size is that of its count of triangles, else ASCII when it
// begins with "solid", else binary (and refused for its count); the
// coordinates stored less `shift`. `triangles`
// (nullable) gets as range the triangles (binary) or the rounds of text
// (ASCII), and a position as each is read; ASCII in rounds of about
// `roundBytes` (see textio::ReadInRounds), with the same result in any.
// Throws textio::TextFileError naming the file and, in ASCII, the line.
ExchangeMesh ReadStl(std::string_view content, const std::string& fileName, parallel::Progress* triangles,
                     std::size_t roundBytes = textio::kRoundBytes, const Shift& shift = {});

// Binary STL of `triangles` over `points`, each with its unit normal (zero for
// a degenerate one); `progress.triangles` gets the count as range and
// position i after triangle i (STL has no points of its own to report). STL
// holds floats only: `shift` added back is rounded to them again, and loses
// what floats lose at that magnitude.
void WriteStl(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
              std::span<const ModelTriangle> triangles, MeshProgress progress, const Shift& shift = {});

}  // namespace pavio
