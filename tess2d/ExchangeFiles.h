// The triangulator's exchange files in the library's own formats: the node
// file the program writes, the vertex and element files that record the
// triangulation. The node file's text is made together with the coordinates
// that reading it back would give, which are what the triangulator is given.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/ModelStore.h"
#include "textio/AtomicTextWriter.h"

namespace pavio::tess2d {

// "N 2 0 0", then "i x y" ("%ld %f %f") for every point not removed, and the
// x and y of those lines as "%lf" reads them back, two doubles a vertex.
class NodeFileText {
public:
    // `removed` holds one flag per point, or nothing when no point is removed.
    NodeFileText(std::span<const ModelPoint> points, std::span<const std::uint8_t> removed);

    const std::vector<double>& xy() const { return m_xy; }
    std::size_t vertexCount() const { return m_xy.size() / 2; }
    void Put(textio::AtomicTextWriter& out) const;

private:
    std::string m_header;
    std::vector<textio::ChunkText> m_chunks;
    std::vector<double> m_xy;
};

// The output vertex file: "%d  %d  %d  %d\n" (N, 2, 0, 1), then per vertex
// "%4d    %.20g  %.20g" and "    %d\n" with its hull marker.
void PutVertexFile(textio::AtomicTextWriter& out, std::span<const double> xy, const int* markers);

// The same file formatted ahead, while the triangulation runs: each line's
// hull marker is a placeholder digit set afterwards.
class VertexFileText {
public:
    explicit VertexFileText(std::span<const double> xy);
    // False when a marker is not a single digit 0 or 1; the text is then unusable.
    bool SetMarkers(const int* markers);
    void Put(textio::AtomicTextWriter& out) const;

private:
    struct Chunk {
        textio::ChunkText text;
        std::vector<std::uint32_t> markerAt;  // offset of each line's marker digit
    };
    std::string m_header;
    std::vector<Chunk> m_chunks;
};

// The element file: "%d  %d  %d\n" (T, 3, 0), then "%4d    %4d  %4d  %4d\n".
void PutElementFile(textio::AtomicTextWriter& out, const int* corners, std::size_t triangleCount);

}  // namespace pavio::tess2d
