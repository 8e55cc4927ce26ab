#include "tess3d/dewall/InsertionOrder.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace pavio::dewall {
namespace {

constexpr int kBits = 21;                    // per axis
constexpr std::size_t kSmallestRound = 256;  // about the size of the first round

template <typename Body>
void ParallelFor(std::size_t count, Body body) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 13),
                      [&](const tbb::blocked_range<std::size_t>& r) {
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

// The bits of x spread to every third place.
std::uint64_t Spread(std::uint32_t x) {
    std::uint64_t v = x & 0x1FFFFF;
    v = (v | v << 32) & 0x1F00000000FFFFull;
    v = (v | v << 16) & 0x1F0000FF0000FFull;
    v = (v | v << 8) & 0x100F00F00F00F00Full;
    v = (v | v << 4) & 0x10C30C30C30C30C3ull;
    v = (v | v << 2) & 0x1249249249249249ull;
    return v;
}

}  // namespace

// Skilling's transposed form of the Hilbert index, without branches (the bits
// of the coordinates decide at random), its bits then interleaved.
std::uint64_t HilbertKey(std::uint32_t x, std::uint32_t y, std::uint32_t z, int bits) {
    std::uint32_t axes[3] = {x, y, z};
    const std::uint32_t top = 1u << (bits - 1);
    for (std::uint32_t q = top; q > 1; q >>= 1) {
        const std::uint32_t p = q - 1;
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t set = 0u - ((axes[i] & q) != 0);
            const std::uint32_t swap = (axes[0] ^ axes[i]) & p & ~set;
            axes[0] ^= (p & set) | swap;
            axes[i] ^= swap;
        }
    }
    axes[1] ^= axes[0];
    axes[2] ^= axes[1];
    std::uint32_t t = 0;
    for (std::uint32_t q = top; q > 1; q >>= 1) t ^= (q - 1) & (0u - ((axes[2] & q) != 0));
    for (auto& v : axes) v ^= t;
    return Spread(axes[0]) << 2 | Spread(axes[1]) << 1 | Spread(axes[2]);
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
        std::uint64_t key;
        std::int32_t position;
    };
    // Sorted by key (and position): dealt into buckets by the key's leading
    // bits, then each small bucket sorted.
    constexpr int kShift = 3 * kBits - 16;
    std::vector<std::uint64_t> keys(n);
    std::vector<std::uint32_t> bucketStart((std::size_t{1} << 16) + 1, 0);
    ParallelFor(n, [&](std::size_t i) {
        const ModelPoint& p = points[i];
        keys[i] = HilbertKey(cell(p.x, 0), cell(p.y, 1), cell(p.z, 2), kBits);
        std::atomic_ref<std::uint32_t>(bucketStart[(keys[i] >> kShift) + 1]).fetch_add(1, std::memory_order_relaxed);
    });
    for (std::size_t b = 1; b < bucketStart.size(); ++b) bucketStart[b] += bucketStart[b - 1];
    std::vector<std::uint32_t> bucketEnd(bucketStart.begin() + 1, bucketStart.end());
    std::vector<Entry> entries(n);
    ParallelFor(n, [&](std::size_t i) {
        const std::uint32_t at =
            std::atomic_ref<std::uint32_t>(bucketStart[keys[i] >> kShift]).fetch_add(1, std::memory_order_relaxed);
        entries[at] = {keys[i], static_cast<std::int32_t>(i)};
    });
    std::vector<std::uint64_t>().swap(keys);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, bucketEnd.size(), 64),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t b = r.begin(); b != r.end(); ++b) {
                              const std::size_t from = b == 0 ? 0 : bucketEnd[b - 1];
                              std::sort(entries.begin() + static_cast<std::ptrdiff_t>(from),
                                        entries.begin() + static_cast<std::ptrdiff_t>(bucketEnd[b]),
                                        [](const Entry& x, const Entry& y) {
                                            return x.key != y.key ? x.key < y.key : x.position < y.position;
                                        });
                          }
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
    const int rounds = RoundCount(m);
    order.vertices.resize(m);
    order.positions.resize(m);
    std::vector<std::uint8_t> roundOf(m);
    ParallelFor(m, [&](std::size_t v) {
        const Entry& e = entries[kept[v]];
        const ModelPoint& p = points[static_cast<std::size_t>(e.position)];
        order.vertices[v] = {p.x, p.y, p.z, e.key};
        order.positions[v] = e.position;
        roundOf[v] = static_cast<std::uint8_t>(RoundOf(p, rounds));
    });
    // The rounds one after the other, each in the order of the curve.
    std::vector<std::size_t> start(static_cast<std::size_t>(rounds) + 1, 0);
    for (std::uint8_t r : roundOf) ++start[r + 1u];
    for (int r = 0; r < rounds; ++r) start[static_cast<std::size_t>(r) + 1] += start[static_cast<std::size_t>(r)];
    order.roundEnds.assign(start.begin() + 1, start.end());
    order.insertion.resize(m);
    for (std::size_t v = 0; v < m; ++v) order.insertion[start[roundOf[v]]++] = static_cast<std::uint32_t>(v);
    return order;
}

}  // namespace pavio::dewall
