// Plain XYZ text: one point a line, "x y z" separated by blanks or tabs, any
// further columns (intensity, colour, normal) ignored; blank lines and lines
// starting with '#' skipped; no count. Commas are no separators: "1,5" must
// not read as two numbers where it means one and a half. A free function over
// plain data; the document's handler glues it to the store and the port.
#pragma once

#include <string>
#include <string_view>

#include "formats/ExchangeMesh.h"
#include "parallel/Progress.h"

namespace pavio {

// Reads the whole file content, the coordinates stored less `shift`.
// `progress` (nullable) gets as range the
// rounds the text is read in and position k after round k: rounds of about
// `roundBytes` (see textio::ReadInRounds), with the same result in any.
// Throws textio::TextFileError naming the file and the line.
ExchangeMesh ReadXyz(std::string_view text, const std::string& fileName, parallel::Progress* progress,
                     std::size_t roundBytes = textio::kRoundBytes, const Shift& shift = {});

}  // namespace pavio
