// The boundary faces as the described loop finds them, quadratic and
// literal: the reference the tests and the benchmark hold the fast pairing to.
#pragma once

#include <vector>

#include "tess3d/BoundaryFaces.h"

namespace pavio::tess3d {

// The pairing loop as described: each face not yet shared takes the first
// later face not yet shared on the same points; the others stay, in order.
inline BoundaryFaces LiteralPairing(const std::vector<Tetrahedron>& tetrahedra) {
    struct FaceRecord {
        std::int32_t vertexA, vertexB, vertexC;
        std::uint8_t shared;
    };
    const std::size_t faceCount = 4 * tetrahedra.size();
    std::vector<FaceRecord> faces(faceCount);
    for (std::size_t t = 0; t < tetrahedra.size(); ++t) {
        const auto [a, b, c, d] = tetrahedra[t];
        faces[4 * t] = {a, b, c, 0};
        faces[4 * t + 1] = {a, b, d, 0};
        faces[4 * t + 2] = {a, c, d, 0};
        faces[4 * t + 3] = {b, c, d, 0};
    }
    auto triangle = [](const FaceRecord& f) { return ModelTriangle{f.vertexA, f.vertexB, f.vertexC}; };
    BoundaryFaces result;
    for (std::size_t i = 0; i + 1 < faceCount; ++i) {
        if (faces[i].shared) continue;
        for (std::size_t j = i + 1; j < faceCount; ++j) {
            if (!faces[j].shared && SameVertexSet(triangle(faces[i]), triangle(faces[j]))) {
                faces[j].shared = 1;
                faces[i].shared = 1;
                result.sharedEntries += 2;
                break;
            }
        }
    }
    for (const FaceRecord& f : faces)
        if (!f.shared) result.triangles.push_back(triangle(f));
    return result;
}

}  // namespace pavio::tess3d
