// The faces that bound a set of tetrahedra: of every tetrahedron's four faces,
// those on the same points paired off first match first, the others kept in
// order. Plain data in and out; the document's handler glues it to the store.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/ModelStore.h"
#include "parallel/Progress.h"

namespace pavio::tess3d {

// The one record of textio/ModelTypes.h, which callers also name tess3d::Tetrahedron.
using pavio::Tetrahedron;

// Face k of a tetrahedron (a, b, c, d), in the order (a, b, c), (a, b, d),
// (a, c, d), (b, c, d); it is face 4t + k of the face list.
ModelTriangle FaceOf(const Tetrahedron& t, int k);

// True when each of p's three indices equals one of q's (order does not matter).
bool SameVertexSet(const ModelTriangle& p, const ModelTriangle& q);

struct BoundaryFaces {
    std::vector<ModelTriangle> triangles;  // the faces not shared, in face-list order, vertices as in the face
    std::int64_t sharedEntries = 0;        // face entries marked shared: two per pair
};

// The result of taking faces i = 0, 1, … in order and pairing each face not yet
// shared with the first later face not yet shared for which SameVertexSet holds:
// a face present twice goes with both copies, three times leaves its last copy.
// Near-linear time; about 21 bytes a face at the peak, beside the tetrahedra.
// `pairing` is told position i = 0 … F − 2 as the described loop over the F
// faces moves; `writing` the range F as the first face is written, then
// position i after face i. Both are told on this thread, work done in
// parallel reporting its positions afterwards; either may be null.
// Throws std::bad_alloc, and std::length_error beyond 2^32 faces.
BoundaryFaces FindBoundaryFaces(std::span<const Tetrahedron> tetrahedra, parallel::Progress* pairing = nullptr,
                                parallel::Progress* writing = nullptr);

}  // namespace pavio::tess3d
