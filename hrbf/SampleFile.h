// The sample file "temp1.pnt" in the point file layout: the number of samples
// inside the hull, then "x y z" with six decimals for each, in sample order.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "hrbf/Progress.h"
#include "hrbf/Sampling.h"

namespace pavio::hrbf {

inline constexpr const char* kSampleFileName = "temp1.pnt";

// Writes the file beside its target and moves it into place when complete;
// advances `progress` by one per sample of the grid, inside or not, from
// `position`. Throws HrbfError (SampleFileNotOpened) when it cannot be written.
void WriteSampleFile(const std::string& path, std::span<const float> xs, std::span<const float> ys,
                     std::span<const float> heights, const InsideSamples& inside, ProgressSink* progress,
                     std::int64_t& position);

}  // namespace pavio::hrbf
