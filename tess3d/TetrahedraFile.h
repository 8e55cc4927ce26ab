// The tetrahedra file "result.ttr" written by the tetrahedralizer: the number of
// tetrahedra, then four 0-based point indices per tetrahedron, whole decimal
// numbers with any blanks or line ends between them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parallel/Progress.h"
#include "tess3d/BoundaryFaces.h"

namespace pavio::tess3d {

inline constexpr const char* kTetrahedraFile = "result.ttr";

// How textio::ReadRecords reads a tetrahedron: four point indices, each below
// the dataset's count.
struct TetrahedronCodec {
    using Record = Tetrahedron;
    static constexpr std::size_t kFields = 4;
    std::int32_t pointCount;

    bool Parse(std::size_t field, const char* first, const char* last, Tetrahedron& t) const;
    std::string_view Expected(std::size_t field) const;
    std::string Refusal(std::size_t field, std::string_view token) const;
};

// The tetrahedra of `text`, every index checked to lie below `pointCount`.
// Long texts are parsed on several threads with the same result. `reading`
// (nullable) is told position t once tetrahedron t is read, on this thread.
// Throws textio::TextFileError naming
// `fileName` and the line of the first fault: a count that is not a number, is
// negative (-1 included) or exceeds what the text can hold; an index that is not
// a whole number or is out of range; a text that ends early. std::bad_alloc
// when memory runs out.
std::vector<Tetrahedron> ParseTetrahedra(std::string_view text, const std::string& fileName, std::int32_t pointCount,
                                         parallel::Progress* reading = nullptr);

// The same for the file at `path` (named in messages by its file name);
// nothing when it cannot be opened or read.
std::optional<std::vector<Tetrahedron>> ReadTetrahedraFile(const std::string& path, std::int32_t pointCount,
                                                           parallel::Progress* reading = nullptr);

}  // namespace pavio::tess3d
