// The Tessellation 2D command's part that HRBF runs nested: the options
// dialog, whose filter and Cancel are disabled under HRBF.
#pragma once

#include "model/CPavio11Doc.h"
#include "model/DialogData.h"

namespace pavio::tess2d {

// False unless the dialog was closed with OK.
bool AskTess2DOptions(CPavio11Doc& doc, Tess2DOptions& options, bool hrbfRunning);

}  // namespace pavio::tess2d
