#include "view/SceneGeometry.h"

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

std::size_t NormaliseTriangles(const ModelStore& store, std::size_t first, std::size_t last,
                               std::vector<SceneFace>& out) {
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
