// LAS point clouds, versions 1.0 to 1.4, uncompressed point formats 0 to 10:
// each point's X, Y and Z integers times the header's scale plus its offset.
// Only the coordinates are read. A free function over plain data; the
// document's handler glues it to the store and the port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/ExchangeMesh.h"
#include "formats/StoredCoordinate.h"
#include "parallel/Progress.h"

namespace pavio {

// The least record length of each point format, 0 to 10.
inline constexpr std::uint16_t kLasRecordBytes[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};

// Reads the whole file content, the coordinates stored less `shift`.
// `progress` (nullable) gets the point count as
// range and position i after point i. Throws textio::TextFileError naming the
// file and the fault: a header that disagrees with its version or point
// format, a count beyond the file, a coordinate that is not a finite float.
ExchangeMesh ReadLas(std::string_view content, const std::string& fileName, parallel::Progress* progress,
                     const Shift& shift = {});

// The bounds the header of a LAS file gives for its points, when it holds
// finite ones in order; nothing for any other content.
std::optional<CoordinateBounds> LasHeaderBounds(std::string_view content);

}  // namespace pavio
