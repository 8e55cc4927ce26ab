#include "view/SceneGeometry.h"

#include <algorithm>

#include <cmath>

namespace pavio {

Vec3f TriangleNormal(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const float nx = uy * vz - uz * vy;
    const float ny = uz * vx - ux * vz;
    const float nz = ux * vy - uy * vx;
    const float length = static_cast<float>(std::sqrt(static_cast<double>(nx * nx + ny * ny + nz * nz)));
    if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f};
    return {nx / length, ny / length, nz / length};
}

std::vector<std::uint8_t> FirstEdges(std::span<const ModelTriangle> triangles, std::size_t vertexCount) {
    std::vector<std::uint8_t> flags(triangles.size(), 7);
    const auto valid = [vertexCount](std::int32_t i) { return i >= 0 && static_cast<std::size_t>(i) < vertexCount; };
    // Edges bucketed by their smaller end, in triangle order; within a bucket an
    // edge whose other end was seen before is a repeat.
    std::vector<std::uint32_t> start(vertexCount + 1, 0);
    auto forEachEdge = [&](auto&& visit) {
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            const ModelTriangle& tri = triangles[t];
            if (!valid(tri.vertexA) || !valid(tri.vertexB) || !valid(tri.vertexC)) continue;
            const std::int32_t v[3] = {tri.vertexA, tri.vertexB, tri.vertexC};
            for (int k = 0; k < 3; ++k) {
                const auto p = static_cast<std::uint32_t>(v[k]), q = static_cast<std::uint32_t>(v[(k + 1) % 3]);
                visit(t, k, std::min(p, q), std::max(p, q));
            }
        }
    };
    forEachEdge([&](std::size_t, int, std::uint32_t low, std::uint32_t) { ++start[low + 1]; });
    for (std::size_t i = 0; i < vertexCount; ++i) start[i + 1] += start[i];
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    std::vector<std::uint32_t> other(start.back());
    forEachEdge([&](std::size_t t, int k, std::uint32_t low, std::uint32_t high) {
        const std::uint32_t begin = start[low];
        std::uint32_t& end = fill[low];
        for (std::uint32_t e = begin; e < end; ++e)
            if (other[e] == high) {
                flags[t] &= static_cast<std::uint8_t>(~(1u << k));
                return;
            }
        other[end++] = high;
    });
    return flags;
}

std::size_t NormaliseTriangles(const ModelStore& store, std::size_t first, std::size_t last,
                               std::vector<SceneFace>& out, std::span<const std::uint8_t> edges) {
    const std::span<const ModelPoint> source = store.ActivePoints();
    const auto valid = [count = source.size()](std::int32_t index) {
        return index >= 0 && static_cast<std::size_t>(index) < count;
    };
    const Vec3f& centre = store.centre;
    const float scale = store.scale;
    if (last > store.triangles.size()) last = store.triangles.size();
    std::size_t skipped = 0;
    out.reserve(out.size() + (last > first ? last - first : 0));
    for (std::size_t i = first; i < last; ++i) {
        const ModelTriangle& t = store.triangles[i];
        if (!valid(t.vertexA) || !valid(t.vertexB) || !valid(t.vertexC)) {
            ++skipped;
            continue;
        }
        SceneFace face;
        face.a = NormalisePoint(source[static_cast<std::size_t>(t.vertexA)], centre, scale);
        face.b = NormalisePoint(source[static_cast<std::size_t>(t.vertexB)], centre, scale);
        face.c = NormalisePoint(source[static_cast<std::size_t>(t.vertexC)], centre, scale);
        face.normal = TriangleNormal(face.a, face.b, face.c);
        if (i < edges.size()) face.edges = edges[i];
        out.push_back(face);
    }
    return skipped;
}

void NormalisePoints(const ModelStore& store, std::size_t first, std::size_t last, std::vector<Vec3f>& out) {
    if (last > store.points.size()) last = store.points.size();
    out.reserve(out.size() + (last > first ? last - first : 0));
    for (std::size_t i = first; i < last; ++i)
        out.push_back(NormalisePoint(store.points[i], store.centre, store.scale));
}

}  // namespace pavio
