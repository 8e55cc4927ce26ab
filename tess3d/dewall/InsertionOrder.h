// The points of the tetrahedralization and the order it takes them in: each
// distinct point once (the first of those at its position), numbered along a
// Hilbert curve, so that points close together have close numbers; taken in
// rounds of growing size drawn at random (a biased randomized insertion
// order), each round along the curve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "textio/ModelTypes.h"

namespace pavio::dewall {

// A point of the tetrahedralization: its coordinates and its place on the
// Hilbert curve through the points' bounding box.
struct alignas(32) Vertex {
    double x, y, z;
    std::uint64_t key;
    const double* xyz() const { return &x; }
};

struct InsertionOrder {
    std::vector<Vertex> vertices;          // the distinct points, along the curve
    std::vector<std::int32_t> positions;   // each one's first position in the dataset
    std::vector<std::uint32_t> insertion;  // the vertices, round after round, each
                                           // round in increasing order
    std::vector<std::size_t> roundEnds;    // where each round ends in `insertion`, the last at its size
};

// `points` must be finite. May throw std::bad_alloc.
InsertionOrder OrderForInsertion(std::span<const ModelPoint> points);

// The place on the Hilbert curve of cell (x, y, z) of a grid of 2^bits cells
// per axis: consecutive places are neighbouring cells.
std::uint64_t HilbertKey(std::uint32_t x, std::uint32_t y, std::uint32_t z, int bits);

}  // namespace pavio::dewall
