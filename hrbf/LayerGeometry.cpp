/*
 * Turns a box and a width into the grid of Gaussian centres of one layer. LayerSize derives width,
 * spacing and counts and throws on counts out of range, before anything is allocated by them.
 * PlaceCentres then sizes and fills the coordinate vectors, so spacing and counts must be set
 * first. Fitted and stored layers both go through it and get identical centres from identical
 * floats, while the store's length needs the counts alone.
 */
#include "hrbf/LayerGeometry.h"

#include <cmath>
#include <string>

#include "hrbf/HrbfError.h"

namespace pavio::hrbf {
namespace {

// Counts beyond this could not be stored exactly as floats in the store.
constexpr std::int32_t kMaxCentresPerAxis = 1 << 24;

// The margins and centres, all in 32-bit floats like the widths and spacings:
// off = (ceil(extent / dxc) dxc - extent) / 2 and g_i = (min - off) + i dxc.
void PlaceCentres(LayerGeometry& layer, float minX, float maxX, float minY, float maxY) {
    const float xExtent = maxX - minX;
    const float yExtent = maxY - minY;
    // With an extent of 10 and a spacing of 3, ceil gives 4 steps, 12 in all, so a margin of 1 is
    // left on each side.
    layer.offX = (std::ceil(xExtent / layer.dxc) * layer.dxc - xExtent) * 0.5f;
    layer.offY = (std::ceil(yExtent / layer.dxc) * layer.dxc - yExtent) * 0.5f;
    layer.gx.resize(static_cast<std::size_t>(layer.nX));
    layer.gy.resize(static_cast<std::size_t>(layer.nY));
    // Multiplied out from the index rather than summed step by step, so rounding does not build up
    // along the axis.
    for (std::int32_t i = 0; i < layer.nX; ++i)
        layer.gx[static_cast<std::size_t>(i)] = (minX - layer.offX) + static_cast<float>(i) * layer.dxc;
    for (std::int32_t j = 0; j < layer.nY; ++j)
        layer.gy[static_cast<std::size_t>(j)] = (minY - layer.offY) + static_cast<float>(j) * layer.dxc;
    const float radius = 2.0f * layer.dxc;
    layer.receptiveRadiusSquared = radius * radius;
}

LayerGeometry LayerSize(const HrbfBounds& bounds, float sigmaMax, std::int32_t l) {
    LayerGeometry layer;
    layer.sigma = static_cast<float>(static_cast<double>(sigmaMax) * std::pow(2.0, -l));
    layer.dxc = static_cast<float>(static_cast<double>(layer.sigma) * kSpacingPerWidth);
    layer.nX = GridCount(bounds.minX, bounds.maxX, layer.dxc);
    layer.nY = GridCount(bounds.minY, bounds.maxY, layer.dxc);
    if (layer.nX < 1 || layer.nY < 1 || layer.nX > kMaxCentresPerAxis || layer.nY > kMaxCentresPerAxis)
        throw HrbfError(HrbfError::Kind::InvalidParameters, "Errore!! Il numero delle gaussiane dello strato " +
                                                                std::to_string(l + 1) + " non può essere calcolato");
    return layer;
}

}  // namespace

LayerGeometry FittingLayer(const HrbfBounds& bounds, float sigmaMax, std::int32_t l) {
    LayerGeometry layer = LayerSize(bounds, sigmaMax, l);
    PlaceCentres(layer, bounds.minX, bounds.maxX, bounds.minY, bounds.maxY);
    return layer;
}

LayerGeometry StoredLayer(float minX, float maxX, float minY, float maxY, float sigma, float dxc, std::int32_t nX,
                          std::int32_t nY) {
    LayerGeometry layer;
    layer.sigma = sigma;
    layer.dxc = dxc;
    layer.nX = nX;
    layer.nY = nY;
    // Unless both counts are positive, the centres stay empty and the margins and radius zero;
    // nothing is thrown here.
    if (nX > 0 && nY > 0) PlaceCentres(layer, minX, maxX, minY, maxY);
    return layer;
}

std::int64_t CoefficientStoreLength(const HrbfBounds& bounds, float sigmaMax, std::int32_t layerCount) {
    std::int64_t length = 6;
    for (std::int32_t l = 0; l < layerCount; ++l) {
        const LayerGeometry layer = LayerSize(bounds, sigmaMax, l);
        // Widened before the product: 2^24 centres on both axes make 2^48, past 32 bits.
        length += static_cast<std::int64_t>(layer.nX) * layer.nY + 4;
    }
    return length;
}

}  // namespace pavio::hrbf
