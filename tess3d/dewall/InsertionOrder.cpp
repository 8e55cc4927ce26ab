#include "tess3d/dewall/InsertionOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

namespace pavio::dewall {
namespace {

constexpr int kBits = 20;        // per axis: 60 bits of curve, 4 left for the round
constexpr int kRoundShift = 60;
constexpr std::size_t kSmallestRound = 256;  // about the size of the first round

template <typename Body>
void ParallelFor(std::size_t count, Body body) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 13), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) body(k);
    });
}

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint32_t Bits(float value) {
    value += 0.0f;  // -0 and +0 are one position
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Each round holds about three quarters of the points not in earlier ones:
// a point goes to the last round with probability 3/4, else to the one
// before with 3/4, and so on, drawn from its coordinates, so that points at
// one position share a round. Rounds counted from the first.
int RoundOf(const ModelPoint& p, int rounds) {
    const std::uint64_t draw = Mix((std::uint64_t{Bits(p.x)} << 32 | Bits(p.y)) ^ Mix(Bits(p.z)));
    int level = 0;  // leading base-4 digits equal to 3
    while (level < rounds - 1 && (draw >> (62 - 2 * level) & 3) == 3) ++level;
    return rounds - 1 - level;
}

int RoundCount(std::size_t n) {
    int rounds = 1;
    for (std::size_t size = n; size / 4 >= kSmallestRound && rounds < 15; size /= 4) ++rounds;
    return rounds;
}

bool SamePosition(const ModelPoint& a, const ModelPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool PositionBefore(const ModelPoint& a, const ModelPoint& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

}  // namespace

// Skilling's transposed form of the Hilbert index, its bits then interleaved.
std::uint64_t HilbertKey(std::uint32_t x, std::uint32_t y, std::uint32_t z, int bits) {
    std::uint32_t X[3] = {x, y, z};
    const std::uint32_t top = 1u << (bits - 1);
    for (std::uint32_t q = top; q > 1; q >>= 1) {
        const std::uint32_t p = q - 1;
        for (int i = 0; i < 3; ++i) {
            if (X[i] & q) {
                X[0] ^= p;
            } else {
                const std::uint32_t t = (X[0] ^ X[i]) & p;
                X[0] ^= t;
                X[i] ^= t;
            }
        }
    }
    X[1] ^= X[0];
    X[2] ^= X[1];
    std::uint32_t t = 0;
    for (std::uint32_t q = top; q > 1; q >>= 1)
        if (X[2] & q) t ^= q - 1;
    for (auto& v : X) v ^= t;
    std::uint64_t key = 0;
    for (int b = bits - 1; b >= 0; --b)
        for (int i = 0; i < 3; ++i) key = key << 1 | (X[i] >> b & 1);
    return key;
}

InsertionOrder OrderForInsertion(std::span<const ModelPoint> points) {
    InsertionOrder order;
    const std::size_t n = points.size();
    if (n == 0) {
        order.roundEnds.push_back(0);
        return order;
    }
    float low[3] = {points[0].x, points[0].y, points[0].z}, high[3] = {low[0], low[1], low[2]};
    for (const ModelPoint& p : points) {
        const float c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], c[a]);
            high[a] = std::max(high[a], c[a]);
        }
    }
    // One scale for the three axes, so that a flat set gets a flat curve.
    double extent = 0;
    for (int a = 0; a < 3; ++a) extent = std::max(extent, double{high[a]} - double{low[a]});
    const double cells = double(1u << kBits);
    const double scale = extent > 0 ? cells / extent : 0;
    auto cell = [&](float c, int a) {
        const double q = std::floor((double{c} - double{low[a]}) * scale);
        return static_cast<std::uint32_t>(std::clamp(q, 0.0, cells - 1));
    };

    struct Entry {
        std::uint64_t key;  // round, then place on the curve
        std::int32_t position;
    };
    const int rounds = RoundCount(n);
    std::vector<Entry> entries(n);
    ParallelFor(n, [&](std::size_t i) {
        const ModelPoint& p = points[i];
        const std::uint64_t curve = HilbertKey(cell(p.x, 0), cell(p.y, 1), cell(p.z, 2), kBits);
        entries[i] = {std::uint64_t(RoundOf(p, rounds)) << kRoundShift | curve, static_cast<std::int32_t>(i)};
    });
    tbb::parallel_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.position < b.position;
    });

    // Points of one position share their key; within a run of one key the
    // first of each position is kept.
    std::vector<std::uint32_t> kept;
    kept.reserve(n);
    for (std::size_t run = 0; run < n;) {
        std::size_t end = run + 1;
        while (end < n && entries[end].key == entries[run].key) ++end;
        if (end - run > 1) {
            std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(run),
                             entries.begin() + static_cast<std::ptrdiff_t>(end), [&](const Entry& a, const Entry& b) {
                                 return PositionBefore(points[static_cast<std::size_t>(a.position)],
                                                       points[static_cast<std::size_t>(b.position)]);
                             });
            for (std::size_t k = run; k < end; ++k)
                if (k == run || !SamePosition(points[static_cast<std::size_t>(entries[k].position)],
                                              points[static_cast<std::size_t>(entries[k - 1].position)]))
                    kept.push_back(static_cast<std::uint32_t>(k));
        } else {
            kept.push_back(static_cast<std::uint32_t>(run));
        }
        run = end;
    }
    const std::size_t m = kept.size();
    order.vertices.resize(m);
    order.positions.resize(m);
    ParallelFor(m, [&](std::size_t v) {
        const Entry& e = entries[kept[v]];
        const ModelPoint& p = points[static_cast<std::size_t>(e.position)];
        order.vertices[v] = {p.x, p.y, p.z, e.key & ((std::uint64_t{1} << kRoundShift) - 1)};
        order.positions[v] = e.position;
    });
    for (std::size_t v = 0; v < m; ++v) {
        const std::size_t round = entries[kept[v]].key >> kRoundShift;
        while (order.roundEnds.size() < round) order.roundEnds.push_back(v);
    }
    while (order.roundEnds.size() < static_cast<std::size_t>(rounds)) order.roundEnds.push_back(m);
    return order;
}

}  // namespace pavio::dewall
