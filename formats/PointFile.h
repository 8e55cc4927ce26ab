// Point files (".pnt"): the count, then one "%f %f %f" line per point. A
// model file opens with one. Free functions over plain data; the document's
// handlers (formats/FileCommands.cpp) glue them to the store and the port.
#pragma once

#include <span>
#include <vector>

#include "model/ModelStore.h"
#include "model/UserInterface.h"
#include "textio/AtomicTextWriter.h"
#include "textio/RecordReader.h"

namespace pavio {

// Reads the point count and the points; feeds every point to `bounds` and
// moves `bar` of `dialog` (when given) to i after point i. Throws textio::TextFileError.
std::vector<ModelPoint> ReadPointFile(textio::NumberScanner& in, BoundsTracker& bounds, WaitDialog* dialog, int bar);

// Writes the count and the points; `bar` of `dialog` (when given) gets i after point i.
void WritePointFile(textio::AtomicTextWriter& out, std::span<const ModelPoint> points, WaitDialog* dialog, int bar);

}  // namespace pavio
