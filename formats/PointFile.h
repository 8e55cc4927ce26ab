// Point files (".pnt"): the count, then one "%f %f %f" line per point. A
// model file opens with one. Free functions over plain data; the document's
// handlers (formats/FileCommands.cpp) glue them to the store and the port.
#pragma once

#include <span>
#include <vector>

#include "model/ModelStore.h"
#include "parallel/Progress.h"
#include "textio/AtomicTextWriter.h"
#include "textio/RecordReader.h"

namespace pavio {

// Reads the point count and the points, stored less `shift`; feeds every
// point to `bounds`. `progress` (nullable) gets the count as its range, then
// position i once point i is read. Throws textio::TextFileError.
std::vector<ModelPoint> ReadPointFile(textio::NumberScanner& in, BoundsTracker& bounds, parallel::Progress* progress,
                                      const Shift& shift = {});

// Writes the count and the points, `shift` added back (the sum in the
// digits that read back to the stored float, at least six decimals);
// `progress` (nullable) gets position i after point i.
void WritePointFile(textio::AtomicTextWriter& out, std::span<const ModelPoint> points, parallel::Progress* progress,
                    const Shift& shift = {});

}  // namespace pavio
