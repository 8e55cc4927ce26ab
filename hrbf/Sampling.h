// The sampling stage of HRBF: the fitted surface evaluated on a regular grid
// over the points' box, and the samples inside the hull written to the sample
// file that the 2D tessellation then triangulates.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hrbf/ConvexHull.h"
#include "hrbf/LayerFitting.h"
#include "parallel/Progress.h"

namespace pavio::hrbf {

// 1/pi as the sampling uses it, a 64-bit value.
inline constexpr double kInvPiDouble = 0.3183098861837907;

// The sample file counts its samples in 32 bits.
inline constexpr std::int64_t kMaxSamples = 2147483647;

struct SamplingGridSize {
    std::int64_t nx = 0;
    std::int64_t ny = 0;
    std::int64_t count() const { return nx * ny; }
};

// The grid over the box with step s, in 32-bit floats: xEnd = minX +
// ceil((maxX - minX) / s) s and Nx = (xEnd - minX) / s + 1, rounded to the
// nearest whole number so that a quotient a hair below one does not drop the
// last column; likewise for y. Throws HrbfError (SamplingGridTooLarge) when the
// grid has more than kMaxSamples samples or its arrays exceed the machine's
// memory, before anything is allocated.
SamplingGridSize SamplingGridOf(float minX, float maxX, float minY, float maxY, float step);
// The same for the box in positions 0 to 3 of a store; InvalidStore when it has none.
SamplingGridSize SamplingGridOf(const CoefficientStore& store, float step);

// start + i step for i = 0 … count-1, in 32-bit floats.
std::vector<float> SampleCoordinates(float start, float step, std::int64_t count);

// The surface at every sample (xs_i, ys_j), sample k = j Nx + i: minZ plus the
// layers the store holds, up to `layerCount` of them (0 gives the plane minZ).
// The running sums are 32-bit floats like the fitting's, each term
// a (1/sigma^2) exp(-d^2 / sigma^2), centres with p outer and q inner, layer
// after layer; the height is sum (1/pi) + minZ in double, stored as a float.
// Throws HrbfError (InvalidStore) for headers that do not fit the store.
std::vector<float> EvaluateSurfaceOnGrid(std::span<const float> xs, std::span<const float> ys,
                                         const CoefficientStore& store, std::int32_t layerCount, unsigned threads = 0);

// The samples inside the hull: for row j, half-open runs of positions i.
struct InsideSamples {
    std::vector<std::size_t> rowStart;  // Ny + 1 offsets into runs, two entries per run
    std::vector<std::int64_t> runs;
    std::int64_t count = 0;
};

InsideSamples SamplesInside(const HullPolygon& hull, std::span<const float> xs, std::span<const float> ys,
                            unsigned threads = 0);

// Samples the surface with `samplingStep` and writes every sample inside `hull`,
// in sample order, to the sample file at `path`. `progress` gets the
// range 3N + Nx + Ny and the position 0, then every position up to that range,
// one after each x and each y of the grid, then one per sample as it is
// recorded, as it is tested against the hull and as it is written. Returns the number of samples written. Throws
// HrbfError (SamplingGridTooLarge, SampleFileNotOpened, InvalidStore).
std::int32_t SampleHrbfSurface(const HullPolygon& hull, float samplingStep, const CoefficientStore& store,
                               std::int32_t layerCount, const std::string& path, parallel::Progress* progress = nullptr,
                               unsigned threads = 0);

}  // namespace pavio::hrbf
