// The HRBF reconstruction from points to samples: the hull, the layer fitting
// and the fitted surface sampled inside the hull, written to "temp1.pnt" in
// the working directory and read back, timed as the final report shows it.
// It changes nothing but that file: the command tessellates the samples in 2D
// and commits them to the model store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "hrbf/HrbfError.h"
#include "hrbf/HrbfParameters.h"
#include "model/DialogData.h"
#include "model/ModelStore.h"
#include "model/UserInterface.h"

namespace pavio::hrbf {

// What the final report shows of a run, the times in seconds as 32-bit floats.
struct HrbfFigures {
    std::int32_t points = 0;       // the points given
    std::int32_t samples = 0;      // read back from the sample file
    std::int32_t triangles = 0;    // of the samples' 2D tessellation, which the command runs
    float coefficientTime = 0.0f;  // the hull and the fitting
    float samplingTime = 0.0f;     // the sampling, the sample file written and read back
    float tessTime = 0.0f;         // the samples' 2D tessellation, its options dialog included
};

struct HrbfResult {
    std::vector<ModelPoint> samples;  // at least three
    HrbfFigures figures;
};

// Samples the surface fitted to `points` (whose box is `bounds`) with `params`;
// `dialogs` gives the fitting's and the sampling's waiting dialogs. Throws
// HrbfError, its running out of memory included.
HrbfResult RunHrbf(std::span<const ModelPoint> points, const HrbfBounds& bounds, const HrbfParameters& params,
                   const std::filesystem::path& workingDirectory, WaitDialogSource& dialogs);

// The report of a run on the file `name` in the directory `path`; the total is the sum of the three times.
ReportHrbf ReportOf(const HrbfFigures& figures, std::string name, std::string path);

}  // namespace pavio::hrbf
