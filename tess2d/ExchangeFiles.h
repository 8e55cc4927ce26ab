// The triangulator's exchange files in the library's own formats: the node
// file the program writes, the vertex and element files written after the
// triangulation, and the element file read back into model triangles.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/CPavio11Doc.h"
#include "model/ModelStore.h"
#include "model/TextIO.h"

namespace pavio::tess2d {

// "N 2 0 0", then "i x y" ("%ld %f %f") for every entry not removed.
void PutNodeFile(AtomicTextWriter& out, std::span<const TessPoint> points, std::int64_t keptCount);

// What went wrong reading a node file.
class NodeFileError : public std::runtime_error {
public:
    enum class Kind { UnexpectedEnd, NotTwoDimensional, Malformed };
    NodeFileError(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
    Kind kind;
};

struct NodeHeader {
    std::int64_t count = 0;
    std::int64_t dimensions = 0;
    std::int64_t attributes = 0;
    std::int64_t markers = 0;
    std::size_t end = 0;  // offset just past the header
};

NodeHeader ParseNodeHeader(std::string_view text);
// The vertices' x and y, read as formatted input reads "%lf", after the header.
std::vector<double> ParseNodeVertices(std::string_view text, const NodeHeader& header);

// The output vertex file: "%d  %d  %d  %d\n" (N, 2, 0, 1), then per vertex
// "%4d    %.20g  %.20g" and "    %d\n" with its hull marker.
void PutVertexFile(AtomicTextWriter& out, std::span<const double> xy, const int* markers);

// A chunk's formatted text, grown as lines are added (uninitialised room:
// every byte is written before it is used).
class ChunkText {
public:
    char* Room(std::size_t bytes) {
        if (capacity_ - used_ < bytes) {
            const std::size_t capacity = std::max(capacity_ * 2, used_ + bytes + 4096);
            std::unique_ptr<char[]> grown(new char[capacity]);
            if (used_) std::memcpy(grown.get(), text_.get(), used_);
            text_ = std::move(grown);
            capacity_ = capacity;
        }
        return text_.get() + used_;
    }
    void Advance(char* end) { used_ = static_cast<std::size_t>(end - text_.get()); }
    std::string_view View() const { return {text_.get(), used_}; }
    char* Data() { return text_.get(); }

private:
    std::unique_ptr<char[]> text_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

// The same file formatted ahead, while the triangulation runs: each line's
// hull marker is a placeholder digit set afterwards.
class VertexFileText {
public:
    explicit VertexFileText(std::span<const double> xy);
    // False when a marker is not a single digit 0 or 1; the text is then unusable.
    bool SetMarkers(const int* markers);
    void Put(AtomicTextWriter& out) const;

private:
    struct Chunk {
        ChunkText text;
        std::vector<std::uint32_t> markerAt;  // offset of each line's marker digit
    };
    std::string header_;
    std::vector<Chunk> chunks_;
};

// The element file: "%d  %d  %d\n" (T, 3, 0), then "%4d    %4d  %4d  %4d\n".
void PutElementFile(AtomicTextWriter& out, const int* corners, std::size_t triangleCount);

// Reads an element file whose vertex numbers count from 1 up to `vertexCount`,
// into 0-based triangles. Throws FileFormatError (naming the line) on a record
// without four integers, a vertex number out of range, or missing records.
std::vector<ModelTriangle> ParseElementFile(std::string_view text, std::int64_t vertexCount,
                                            const std::string& fileName);

// printf("%.20g") of a double, into `out` (room for 48 characters).
char* FormatG20(double value, char* out);

}  // namespace pavio::tess2d
