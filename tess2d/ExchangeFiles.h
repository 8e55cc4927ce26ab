// The triangulator's exchange files in the library's own formats: the node
// file the program writes, the vertex and element files that record the
// triangulation; and the coordinates the triangulator is given: the points'
// own floats, of which the node file's six decimals are only a record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/ModelStore.h"
#include "textio/AtomicTextWriter.h"

namespace pavio::tess2d {

// `removed` holds one flag per point, or nothing when no point is removed.

// The x and y of the points not removed, widened to double, two a vertex: the
// very floats, which six decimals would merge or flatten in small sets.
std::vector<double> NodeCoordinates(std::span<const ModelPoint> points, std::span<const std::uint8_t> removed);

// "N 2 0 0", then "i x y" ("%ld %f %f") for every point not removed.
void PutNodeFile(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
                 std::span<const std::uint8_t> removed);

// The output vertex file: "%d  %d  %d  %d\n" (N, 2, 0, 1), then per vertex
// "%4d    %.20g  %.20g" of its x and y widened to double (what the
// triangulator was given) and "    %d\n" with its hull marker.
void PutVertexFile(textio::AtomicTextWriter& out, std::span<const ModelPoint> vertices,
                   std::span<const std::uint8_t> markers);

// The same file written ahead, while the triangulation runs, with a 0 for
// every hull marker; the markers that are 1 are set in the file afterwards.
// Only the length of each line is kept meanwhile, not the text.
class VertexFileAhead {
public:
    // Writes the file with every marker 0.
    void Put(textio::AtomicTextWriter& out, std::span<const ModelPoint> vertices);
    // Sets the markers in what Put wrote; false when one is neither 0 nor 1,
    // which only PutVertexFile can write.
    bool SetMarkers(textio::AtomicTextWriter& out, std::span<const std::uint8_t> markers) const;

private:
    std::uint64_t m_start = 0;                // offset of the first vertex line in the file
    std::vector<std::uint8_t> m_lineLengths;  // of each vertex line, its line end included
};

// The element file: "%d  %d  %d\n" (T, 3, 0), then "%4d    %4d  %4d  %4d\n".
void PutElementFile(textio::AtomicTextWriter& out, const int* corners, std::size_t triangleCount);

}  // namespace pavio::tess2d
