// The Tessellation 2D command's parts that HRBF runs nested: the options
// dialog, and the pipeline with the message of a failure.
#pragma once

#include <optional>
#include <span>

#include "model/CPavio11Doc.h"
#include "tess2d/Pipeline.h"

namespace pavio::tess2d {

// The options dialog; under HRBF its filter and Cancel are disabled. False
// unless it was closed with OK.
bool AskTess2DOptions(CPavio11Doc& doc, Tess2DOptions& options, bool hrbfRunning);

// Triangulates `points` in the document's working directory; nothing when the
// run failed, the person having been told why. Changes nothing in the store.
std::optional<Tess2DResult> TriangulateOrTell(CPavio11Doc& doc, std::span<const ModelPoint> points,
                                              const Tess2DOptions& options);

}  // namespace pavio::tess2d
