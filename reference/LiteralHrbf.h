// The HRBF fitting and sampling exactly as their loops are described, every
// point for every centre and every centre for every sample, with the same
// 32-bit choices as hrbf/. The reference the fast code is held to, in the tests
// and in the benchmark; small inputs only.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hrbf/ConvexHull.h"
#include "hrbf/Exp32.h"
#include "hrbf/HrbfParameters.h"
#include "hrbf/LayerFitting.h"
#include "model/ModelStore.h"

// The one-letter names of the formulas this copies are kept, so it reads like them.
// NOLINTBEGIN(readability-identifier-naming)
namespace pavio::hrbf::literal {

// Fits scattered heights with layers of Gaussian-weighted centres on ever finer grids, evaluates
// the sum of those layers on a regular grid and prints the samples that lie inside the hull.
// Fitting and sampling meet in one flat float array: six bounds, then for each layer a four-value
// header and its coefficients. The sampler walks that array with a running position, so both sides
// must agree on the layout to the element. Each layer is fitted to the residuals that the layers
// before it left, which makes the layer order part of the result.
inline CoefficientStore FitLayers(const std::vector<ModelPoint>& points, const HrbfBounds& b,
                                  const HrbfParameters& params, const HullPolygon& hull) {
    const int L = params.layerCount;
    const std::size_t n = points.size();
    const float xext = b.maxX - b.minX;
    const float yext = b.maxY - b.minY;

    std::vector<float> sigma(L), dxc(L);
    std::vector<int> nx(L), ny(L);
    std::int64_t length = 6;
    // Sigma halves with each layer and the centre spacing follows it. The centre count is the
    // number of spacings that cover the extent, plus one: an extent of 10 with spacing 3 gives
    // ceil(3.33) + 1 = 5 centres.
    for (int l = 0; l < L; ++l) {
        sigma[l] = static_cast<float>(static_cast<double>(params.sigmaMax) * std::pow(2.0, -l));
        dxc[l] = static_cast<float>(static_cast<double>(sigma[l]) * 0.68259385665529);
        nx[l] = static_cast<int>(std::ceil(static_cast<double>(xext / dxc[l])) + 1);
        ny[l] = static_cast<int>(std::ceil(static_cast<double>(yext / dxc[l])) + 1);
        length += static_cast<std::int64_t>(nx[l]) * ny[l] + 4;
    }

    CoefficientStore store;
    store.values.assign(static_cast<std::size_t>(length), 0.0f);
    std::vector<float> r(n);
    std::vector<std::vector<float>> grid;
    // Sized for the last layer, whose spacing is the smallest, so every coarser layer fits in a
    // corner of it. Without the guard, zero layers would index before the start of nx.
    if (L > 0) grid.assign(nx[L - 1], std::vector<float>(ny[L - 1], 0.0f));
    // Residuals start as heights above minZ; the sampler adds minZ back at the end.
    for (std::size_t k = 0; k < n; ++k) r[k] = points[k].z - b.minZ;
    float* st = store.values.data();
    st[0] = b.minX;
    st[1] = b.maxX;
    st[2] = b.minY;
    st[3] = b.maxY;
    st[4] = b.minZ;
    st[5] = b.maxZ;
    std::int64_t w = 6;

    std::vector<float> dx2(n), d2(n), g;
    std::vector<int> used;
    for (int l = 0; l < L; ++l) {
        const float s = sigma[l], d = dxc[l];
        // Centres the grid on the extent by sharing the overhang between both sides: for extent 10
        // and spacing 3 the grid spans 12, so it starts 1 before the minimum and ends 1 past the
        // maximum.
        const float offX = (std::ceil(xext / d) * d - xext) * 0.5f;
        const float offY = (std::ceil(yext / d) * d - yext) * 0.5f;
        std::vector<float> gx(nx[l]), gy(ny[l]);
        for (int i = 0; i < nx[l]; ++i) gx[i] = (b.minX - offX) + static_cast<float>(i) * d;
        for (int j = 0; j < ny[l]; ++j) gy[j] = (b.minY - offY) + static_cast<float>(j) * d;
        const float R = 2.0f * d;
        const float R2 = R * R;

        for (int i = 0; i < nx[l]; ++i) {
            for (std::size_t k = 0; k < n; ++k) {
                const float dx = points[k].x - gx[i];
                dx2[k] = dx * dx;
            }
            for (int j = 0; j < ny[l]; ++j) {
                float c = 0.0f;
                // The grid is shared by all layers, so the cell is cleared before any of the skips
                // below; otherwise a skipped centre would keep the coefficient of the layer
                // before.
                grid[i][j] = 0.0f;
                if (!PointInPolygon(hull, gx[i], gy[j])) continue;
                used.clear();
                for (std::size_t k = 0; k < n; ++k) {
                    const float dy = points[k].y - gy[j];
                    // Kept for every point, not just those within the radius, because the
                    // fallbacks below search all distances again.
                    d2[k] = dx2[k] + dy * dy;
                    if (d2[k] < R2) used.push_back(static_cast<int>(k));
                }
                float width = s;
                // Fewer than three points in reach: strategy 0 leaves the coefficient zero, 1
                // takes the single nearest point, and any other value takes the three nearest.
                if (used.size() < 3) {
                    if (params.fieldStrategy == 0) continue;
                    used.clear();
                    if (params.fieldStrategy == 1) {
                        float best = INFINITY;
                        int at = -1;
                        // The strict comparison lets the earliest point win a tie.
                        for (std::size_t k = 0; k < n; ++k)
                            if (d2[k] < best) {
                                best = d2[k];
                                at = static_cast<int>(k);
                            }
                        if (at >= 0) used.push_back(at);
                    } else {
                        float best[3] = {INFINITY, INFINITY, INFINITY};
                        int at[3] = {-1, -1, -1};
                        for (std::size_t k = 0; k < n; ++k) {
                            const float v = d2[k];
                            // Keeps the three smallest in ascending order by shifting larger ones
                            // down: squared distances 5, 3, 4 give {5}, then {3, 5}, then {3, 4,
                            // 5}.
                            if (v < best[0]) {
                                best[2] = best[1], at[2] = at[1];
                                best[1] = best[0], at[1] = at[0];
                                best[0] = v, at[0] = static_cast<int>(k);
                            } else if (v < best[1]) {
                                best[2] = best[1], at[2] = at[1];
                                best[1] = v, at[1] = static_cast<int>(k);
                            } else if (v < best[2]) {
                                best[2] = v, at[2] = static_cast<int>(k);
                            }
                        }
                        for (int t = 0; t < 3; ++t)
                            if (at[t] >= 0) used.push_back(at[t]);
                        // The last entry is the furthest one chosen, so the width grows with its
                        // distance: at twice R the width is 2s. Without this, distant points could
                        // get weights that underflow to zero.
                        if (!used.empty()) width = s * std::sqrt(d2[used.back()]) / R;
                    }
                    if (used.empty()) continue;
                }
                float sumAbs = 0.0f;
                for (int k : used) sumAbs += std::fabs(r[k]);
                const float m = sumAbs / static_cast<float>(used.size());
                // Compares the squared mean absolute residual: residuals 0.1, -0.3 and 0.2 give
                // 0.2 squared = 0.04, so a threshold of 0.05 leaves this centre at zero. A
                // threshold of 0 skips nothing.
                if (params.errorThreshold > m * m) continue;
                const float w2 = width * width;
                g.assign(used.size(), 0.0f);
                bool allZero = true;
                for (std::size_t t = 0; t < used.size(); ++t) {
                    g[t] = Exp32(-(d2[used[t]] / w2));
                    if (g[t] != 0.0f) allZero = false;
                }
                // With every weight zero, the division by their sum below would be 0 / 0.
                if (allZero) continue;
                float G = 0.0f;
                for (float v : g) G += v;
                for (std::size_t t = 0; t < used.size(); ++t) c += (g[t] / G) * r[used[t]];
                grid[i][j] = c;
            }
        }

        st[w] = s;
        st[w + 1] = d;
        st[w + 2] = static_cast<float>(nx[l]);
        st[w + 3] = static_cast<float>(ny[l]);
        w += 4;
        bool allZero = true;
        // Written with x running fastest, the order in which the sampler indexes q * nX + p.
        for (int j = 0; j < ny[l]; ++j)
            for (int i = 0; i < nx[l]; ++i) {
                const float a = grid[i][j] * d * d;
                grid[i][j] = a;
                st[w++] = a;
                if (a != 0.0f) allZero = false;
            }

        // The layer at the points; rows of zeros and zero coefficients skipped.
        const float s2 = s * s;
        // Runs after the whole layer is fitted, so all its centres saw the same residuals; the
        // next layer then fits what remains.
        for (std::size_t k = 0; k < n; ++k) {
            float f = 0.0f;
            for (int i = 0; i < nx[l]; ++i) {
                bool rowZero = true;
                for (int j = 0; j < ny[l]; ++j) rowZero = rowZero && grid[i][j] == 0.0f;
                if (rowZero) continue;
                const float dx = points[k].x - gx[i];
                const float ddx = dx * dx;
                for (int j = 0; j < ny[l]; ++j) {
                    if (grid[i][j] == 0.0f) continue;
                    const float dy = points[k].y - gy[j];
                    const float ddy = dy * dy;
                    f += grid[i][j] * 0.31830987f / s2 * Exp32(-((ddx + ddy) / s2));
                }
            }
            r[k] = r[k] - f;
        }
        // An all-zero layer ends the fitting. Later layers keep the zeros the store was filled
        // with, headers included, and the sampler steps over them as layers of 0 by 0 centres.
        if (allZero) break;
    }
    return store;
}

// Heights and inside flags are stored row by row, sample (i, j) at j * nx + i; count is the number
// of samples inside the hull.
struct Samples {
    std::int64_t nx = 0, ny = 0;
    std::vector<float> xs, ys, heights;
    std::vector<char> inside;
    int count = 0;
};

inline Samples SampleSurface(const HullPolygon& hull, float s, const CoefficientStore& store, int layerCount) {
    // The layer count must not exceed the one the store was fitted with, since the reads below
    // have no bounds check.
    const float* st = store.values.data();
    const float minX = st[0], maxX = st[1], minY = st[2], maxY = st[3], minZ = st[4];
    Samples out;
    const float xEnd = minX + std::ceil((maxX - minX) / s) * s;
    const float yEnd = minY + std::ceil((maxY - minY) / s) * s;
    // Adding 0.5 before the floor rounds to the nearest whole step, so a quotient of 3.9999998
    // still counts as 4 steps, hence 5 samples.
    out.nx = static_cast<std::int64_t>(std::floor(static_cast<double>((xEnd - minX) / s) + 0.5)) + 1;
    out.ny = static_cast<std::int64_t>(std::floor(static_cast<double>((yEnd - minY) / s) + 0.5)) + 1;
    const std::int64_t N = out.nx * out.ny;
    for (std::int64_t i = 0; i < out.nx; ++i) out.xs.push_back(minX + static_cast<float>(i) * s);
    for (std::int64_t j = 0; j < out.ny; ++j) out.ys.push_back(minY + static_cast<float>(j) * s);

    std::vector<float> A(static_cast<std::size_t>(N), 0.0f);
    std::vector<float> dx2(static_cast<std::size_t>(out.nx));
    std::int64_t pos = 6;
    for (int layer = 1; layer <= layerCount; ++layer) {
        const float sigma = st[pos], dxc = st[pos + 1];
        const int nX = static_cast<int>(st[pos + 2]), nY = static_cast<int>(st[pos + 3]);
        if (nX * nY > 0) {
            const float xext = maxX - minX, yext = maxY - minY;
            // Repeats the fitting's offset formula on the stored bounds and spacing, as centre
            // positions are not stored.
            const float offX = (std::ceil(xext / dxc) * dxc - xext) * 0.5f;
            const float offY = (std::ceil(yext / dxc) * dxc - yext) * 0.5f;
            const float s2 = sigma * sigma;
            const float inv = 1.0f / s2;
            for (int p = 0; p < nX; ++p) {
                const float gx = (minX - offX) + static_cast<float>(p) * dxc;
                for (std::int64_t i = 0; i < out.nx; ++i) {
                    const float dx = out.xs[i] - gx;
                    dx2[i] = dx * dx;
                }
                for (int q = 0; q < nY; ++q) {
                    const float a = st[pos + 4 + static_cast<std::int64_t>(q) * nX + p];
                    if (a == 0.0f) continue;
                    const float gy = (minY - offY) + static_cast<float>(q) * dxc;
                    for (std::int64_t j = 0; j < out.ny; ++j) {
                        const float dy = out.ys[j] - gy;
                        const float dy2 = dy * dy;
                        // No cutoff radius here: each nonzero centre adds to every sample,
                        // although it was fitted from nearby points.
                        for (std::int64_t i = 0; i < out.nx; ++i)
                            A[j * out.nx + i] += a * inv * Exp32(-((dx2[i] + dy2) / s2));
                    }
                }
            }
        }
        // Moves on for skipped layers too; an empty one takes just its 4 header values.
        pos += static_cast<std::int64_t>(nX) * nY + 4;
    }
    out.heights.resize(A.size());
    out.inside.resize(A.size());
    for (std::int64_t j = 0; j < out.ny; ++j)
        for (std::int64_t i = 0; i < out.nx; ++i) {
            const std::int64_t k = j * out.nx + i;
            // The scaling and the shift by minZ are done in double and rounded to float once.
            out.heights[k] = static_cast<float>(static_cast<double>(A[k]) * 0.3183098861837907 + minZ);
            out.inside[k] = PointInPolygon(hull, out.xs[i], out.ys[j]);
            out.count += out.inside[k];
        }
    return out;
}

// The sample file as formatted output writes it.
inline std::string SampleFileText(const Samples& s) {
    std::string text;
    // Large enough for any three finite floats: each takes at most 47 characters with %f, so a
    // line needs 144 and the terminator.
    char line[256];
    std::snprintf(line, sizeof line, "%d\n", s.count);
    text += line;
    for (std::int64_t j = 0; j < s.ny; ++j)
        for (std::int64_t i = 0; i < s.nx; ++i) {
            const std::int64_t k = j * s.nx + i;
            // The same flags gave the count in the first line, so it matches the number of lines
            // that follow.
            if (!s.inside[k]) continue;
            std::snprintf(line, sizeof line, "%f %f %f\n", s.xs[i], s.ys[j], s.heights[k]);
            text += line;
        }
    return text;
}

}  // namespace pavio::hrbf::literal
// NOLINTEND(readability-identifier-naming)
