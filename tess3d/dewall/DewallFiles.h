// The files `dewall` reads and writes: the dataset (a point file) and the
// tetrahedra file, written under a temporary name and renamed into place.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tess3d/dewall/Tetrahedralize.h"
#include "textio/ModelTypes.h"

namespace pavio::dewall {

// The dataset cannot be opened or is not a point file; `what()` says why.
class DatasetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The points of a point file (the count, then "x y z" per point), every
// coordinate finite. Throws DatasetError; std::bad_alloc when memory runs out.
std::vector<ModelPoint> ReadDataset(const std::string& path);

// The count ("%d\n"), then "a b c d\n" per tetrahedron in plain decimal. False
// when the file cannot be written, with `failure` (when given) telling why in
// Italian; `path` is then left as it was.
bool WriteTetrahedraFile(const std::string& path, std::span<const Tetrahedron> tetrahedra,
                         std::string* failure = nullptr);

// Whether the two paths name one file (the same device and inode, through any
// links); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace pavio::dewall
