// The geometry of one HRBF layer: width, spacing, counts, margins and the
// centres' coordinates, computed once here for the fitting and for the sampling.
#pragma once

#include <cstdint>
#include <vector>

#include "hrbf/HrbfParameters.h"

namespace pavio::hrbf {

struct LayerGeometry {
    float sigma = 0.0f;   // width of the Gaussians
    float dxc = 0.0f;     // spacing of the centres
    std::int32_t nX = 0;  // centres along X and Y
    std::int32_t nY = 0;
    float offX = 0.0f;  // margins left on both sides of the box
    float offY = 0.0f;
    float receptiveRadiusSquared = 0.0f;  // (2 dxc)^2
    std::vector<float> gx;                // nX abscissae, ascending
    std::vector<float> gy;                // nY ordinates, ascending
};

// Layer l of the fitting: sigma = sigmaMax 2^-l and dxc = sigma kSpacingPerWidth,
// each stored as a 32-bit float, the counts ceil(extent / dxc) + 1. Throws
// HrbfError (InvalidParameters) when a count cannot be computed.
LayerGeometry FittingLayer(const HrbfBounds& bounds, float sigmaMax, std::int32_t l);

// A layer as a coefficient store records it (sigma, dxc and the counts), with
// margins and centres recomputed from dxc and the box exactly as the fitting does.
LayerGeometry StoredLayer(float minX, float maxX, float minY, float maxY, float sigma, float dxc, std::int32_t nX,
                          std::int32_t nY);

// The length of the coefficient store for `layerCount` layers: 6 + sum (nX nY + 4).
std::int64_t CoefficientStoreLength(const HrbfBounds& bounds, float sigmaMax, std::int32_t layerCount);

}  // namespace pavio::hrbf
