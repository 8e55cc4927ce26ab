// What the view draws from the model store: vertices normalised into the scene
// cube (-1..1 along the largest extent), one normal per face, and which edges
// of each face an outline draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/ModelStore.h"

namespace pavio {

// The model colour, set once at the start of the display list.
inline constexpr float kModelColour[3] = {0.905f, 0.752f, 0.6f};

// scene = (model - centre) * scale on each axis, in 32-bit floats.
inline Vec3f NormalisePoint(const ModelPoint& p, const Vec3f& centre, float scale) {
    return {(p.x - centre[0]) * scale, (p.y - centre[1]) * scale, (p.z - centre[2]) * scale};
}

// Threads for a loop over `items`: at most `most`, each with thousands of items
// (a thread costs more than a few hundred of them).
inline std::size_t ThreadsFor(std::size_t items, std::size_t most) {
    const std::size_t wanted = items / 8192;
    return wanted < 1 ? 1 : (wanted < most ? wanted : most);
}

// Whether all three indices of `t` fall in 0 … vertexCount − 1.
inline bool ValidTriangle(const ModelTriangle& t, std::size_t vertexCount) {
    const auto valid = [vertexCount](std::int32_t i) { return i >= 0 && static_cast<std::size_t>(i) < vertexCount; };
    return valid(t.vertexA) && valid(t.vertexB) && valid(t.vertexC);
}

// Unit normal of the face a, b, c by the right-hand rule. A face of zero area
// gets the zero vector instead of a division by zero; it is still drawn.
Vec3f TriangleNormal(const Vec3f& a, const Vec3f& b, const Vec3f& c);

struct SceneFace {
    Vec3f normal;
    Vec3f a, b, c;
    // Bit k set: the edge from vertex k to the next one (a-b, b-c, c-a) is drawn
    // by this face, the first to have it; outline mode skips the others.
    std::uint8_t edges = 7;
};

// For each triangle, which of its edges (bits as in SceneFace::edges) no earlier
// edge shares, by point index (earlier triangles, or earlier in a degenerate
// one). Triangles with an index outside 0 … vertexCount − 1 keep every edge.
// An outline then draws each edge once, from the same face as before, in the
// same place and colour. `threads`: 0 for as many as suit.
std::vector<std::uint8_t> FirstEdges(std::span<const ModelTriangle> triangles, std::size_t vertexCount,
                                     std::size_t threads = 0);

// FirstEdges a slice at a time, for a model too long to do in one go: each
// step takes the next triangles of a counting pass and then of a filling pass.
// Edges are bucketed by their smaller point; each thread owns a range of
// buckets and reads every triangle of the slice in order, so each bucket fills
// in triangle order and the flags never depend on the split.
class FirstEdgeFinder {
public:
    FirstEdgeFinder(std::size_t triangleCount, std::size_t vertexCount, std::size_t threads);

    // Up to `maxTriangles` more of the current pass; `triangles` is the same
    // list at every step. Returns true once every flag is known.
    bool Step(std::span<const ModelTriangle> triangles, std::size_t maxTriangles);
    bool done() const { return m_pass == Pass::Done; }
    std::vector<std::uint8_t> TakeFlags() { return std::move(m_flags); }

private:
    enum class Pass { Count, Fill, Done };
    void EndCounting();

    std::size_t m_vertexCount;
    std::size_t m_slots;
    Pass m_pass = Pass::Count;
    std::size_t m_next = 0;
    std::vector<std::uint8_t> m_flags;
    std::vector<std::uint32_t> m_start;  // bucket of point p: m_other[m_start[p] … m_fill[p])
    std::vector<std::uint32_t> m_fill;
    std::unique_ptr<std::uint32_t[]> m_other;  // the larger point of each edge, in triangle order per bucket
    std::vector<std::uint32_t> m_slotFirst;    // slot s fills buckets m_slotFirst[s] … m_slotFirst[s + 1] − 1
};

// Normalises the triangles [first, last) of the store, whose indices refer to
// ActivePoints(), appending one face each to out. A triangle with an index
// outside the active list is left out (the importers never produce one);
// returns how many were left out.
std::size_t NormaliseTriangles(const ModelStore& store, std::size_t first, std::size_t last,
                               std::vector<SceneFace>& out, std::span<const std::uint8_t> edges = {});

// Normalises the loaded points [first, last) (never the filtered copy).
void NormalisePoints(const ModelStore& store, std::size_t first, std::size_t last, std::vector<Vec3f>& out);

}  // namespace pavio
