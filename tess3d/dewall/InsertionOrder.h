// The order in which the tetrahedralization takes its points: each distinct
// point once (the first of those at its position), in rounds of growing size
// drawn at random (a biased randomized insertion order), each round along a
// Hilbert curve, so that consecutive points lie close together.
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
    std::vector<Vertex> vertices;          // the distinct points, in the order of insertion
    std::vector<std::int32_t> positions;   // each one's first position in the dataset
    std::vector<std::size_t> roundEnds;    // where each round ends in `vertices`, the last at its size
};

// `points` must be finite. May throw std::bad_alloc.
InsertionOrder OrderForInsertion(std::span<const ModelPoint> points);

// The place on the Hilbert curve of cell (x, y, z) of a grid of 2^bits cells
// per axis: consecutive places are neighbouring cells.
std::uint64_t HilbertKey(std::uint32_t x, std::uint32_t y, std::uint32_t z, int bits);

}  // namespace pavio::dewall
