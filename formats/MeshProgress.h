// What a reader or a writer of a mesh reports to: how far it has come through
// the points and through the triangles, each nullable. The document's
// handlers make them from the bars of a waiting dialog.
#pragma once

#include "parallel/Progress.h"

namespace pavio {

struct MeshProgress {
    parallel::Progress* points = nullptr;
    parallel::Progress* triangles = nullptr;
};

}  // namespace pavio
