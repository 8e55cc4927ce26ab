// The fitting stage of HRBF: layers of Gaussians on ever finer grids, each
// coefficient a weighted mean of the residuals near its centre, written into the
// coefficient store that the sampling evaluates.
//
// Every result is the one of the loops that visit every point for every centre,
// bit for bit: a bucket grid finds the points near a centre, the evaluations
// pass over only the pairs whose term cannot change the running sum (an
// exponential of exactly zero, or a term below the sum's last place), keeping
// the order of the others, and the centres and points are shared among threads
// with each result computed alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "hrbf/ConvexHull.h"
#include "hrbf/HrbfParameters.h"
#include "hrbf/LayerGeometry.h"
#include "model/ModelStore.h"
#include "parallel/Progress.h"

namespace pavio::hrbf {

// 1/pi as the fitting's evaluation uses it, a 32-bit float.
inline constexpr float kInvPiFloat = 0.31830987f;

// The flat array of 32-bit floats the fitting produces: minX, maxX, minY, maxY,
// minZ, maxZ, then per layer sigma, dxc, nX, nY and its nX nY coefficients a(i, j)
// with j outer and i inner. Layers the fitting did not reach stay 0.
struct CoefficientStore {
    std::vector<float> values;
    std::int64_t length() const { return static_cast<std::int64_t>(values.size()); }
};

// A matrix of 32-bit floats as an array of rows, zero-filled.
using FloatMatrix = std::vector<std::vector<float>>;

// Throws HrbfError: MatrixRows when the array of rows cannot be reserved,
// MatrixRow when a row cannot. A request beyond the machine's memory is
// refused so, before it is asked for: zero-filling what the system promised
// but cannot give would have the process killed.
FloatMatrix AllocateMatrix(std::int64_t rows, std::int64_t columns);

// The machine's memory in bytes (infinite when it cannot be told).
double PhysicalMemoryBytes();

// Fits params.layerCount layers (0 gives a store with the box alone) to the
// heights z - minZ of `points`, whose bounding box is `bounds`. Only centres
// inside `hull` get a coefficient. `progress` gets the range E, then
// the write position in the store as it advances. `threads` 0 uses them all.
// Throws HrbfError (TooFewPoints, InvalidParameters, MatrixRows, MatrixRow) and
// std::bad_alloc.
CoefficientStore FitHrbfLayers(std::span<const ModelPoint> points, const HrbfBounds& bounds,
                               const HrbfParameters& params, const HullPolygon& hull,
                               parallel::Progress* progress = nullptr, unsigned threads = 0);

// F_l at every point: the sum over the centres with a(i, j) != 0, i outer and j
// inner, of a (1/pi) / sigma^2 exp(-d^2 / sigma^2), all in 32-bit floats.
// `coefficients` holds a(i, j) in row i, column j (it may be larger than the layer).
std::vector<float> EvaluateLayerAtPoints(const LayerGeometry& layer, const FloatMatrix& coefficients,
                                         std::span<const ModelPoint> points, unsigned threads = 0);

}  // namespace pavio::hrbf
