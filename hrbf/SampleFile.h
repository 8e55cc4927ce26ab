// The sample file "temp1.pnt" in the point file layout: the number of samples
// inside the hull, then "x y z" with six decimals for each, in sample order;
// written by the sampling and read back as the model's new points.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hrbf/Sampling.h"
#include "model/ModelStore.h"
#include "parallel/Progress.h"

namespace pavio::hrbf {

inline constexpr const char* kSampleFileName = "temp1.pnt";

// Writes the file beside its target and moves it into place when complete (a
// link at `path` is replaced, not followed; anything but a file is refused);
// advances `progress` by one per sample of the grid, inside or not, from
// `position`. Throws HrbfError (SampleFileNotOpened) when it cannot be made or
// written whole, saying which.
void WriteSampleFile(const std::string& path, std::span<const float> xs, std::span<const float> ys,
                     std::span<const float> heights, const InsideSamples& inside, parallel::Progress* progress,
                     std::int64_t& position);

// The samples of the file at `path`, as the point file reader reads them.
// Throws HrbfError (SampleFileMissing) when it cannot be opened, and
// textio::TextFileError, naming "temp1.pnt" and the line, when it is not a
// point file or was cut short while it was read; std::bad_alloc.
std::vector<ModelPoint> ReadSampleFile(const std::string& path);

}  // namespace pavio::hrbf
