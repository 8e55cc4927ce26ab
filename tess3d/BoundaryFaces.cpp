#include "tess3d/BoundaryFaces.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "parallel/Threads.h"

namespace pavio::tess3d {
namespace {

constexpr int kFaceCorners[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};

// A face by its sorted vertices, with its place in the face list.
struct FaceKey {
    std::uint64_t high;  // first and second vertex
    std::uint64_t low;   // third vertex and position
    std::uint32_t Position() const { return static_cast<std::uint32_t>(low); }
    bool SameFace(const FaceKey& o) const { return high == o.high && (low >> 32) == (o.low >> 32); }
    bool operator<(const FaceKey& o) const { return high != o.high ? high < o.high : low < o.low; }
};
static_assert(sizeof(FaceKey) == 16);

// Any order of the indices serves to group equal faces; unsigned order is the cheap one.
std::uint64_t Bits(std::int32_t v) { return static_cast<std::uint32_t>(v); }

FaceKey KeyOf(const Tetrahedron& t, int k, std::uint32_t position) {
    std::uint64_t a = Bits(t[static_cast<std::size_t>(kFaceCorners[k][0])]);
    std::uint64_t b = Bits(t[static_cast<std::size_t>(kFaceCorners[k][1])]);
    std::uint64_t c = Bits(t[static_cast<std::size_t>(kFaceCorners[k][2])]);
    if (a > b) std::swap(a, b);
    if (b > c) std::swap(b, c);
    if (a > b) std::swap(a, b);
    return {a << 32 | b, c << 32 | position};
}

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

bool Degenerate(const Tetrahedron& t) {
    return t[0] == t[1] || t[0] == t[2] || t[0] == t[3] || t[1] == t[2] || t[1] == t[3] || t[2] == t[3];
}

// Every position from `next` up to `upTo` - 1 not told yet.
void Report(parallel::Progress* progress, std::int64_t& next, std::int64_t upTo) {
    if (!progress || next >= upTo) return;
    progress->AdvanceOver(next, upTo);
    next = upTo;
}

// Tetrahedra with four distinct indices: faces match only faces on the same
// three points, and within such a group of copies at positions p1 < p2 < … the
// first-match loop pairs p1 with p2, p3 with p4, and so on; an odd group keeps
// its last copy. So: group the faces (scatter them into buckets by a hash of
// their points, sort each bucket), keep the last of every odd group.
std::vector<std::uint8_t> KeptByGroups(std::span<const Tetrahedron> tetrahedra, std::int64_t& shared,
                                       parallel::Progress* progress, std::int64_t& reported) {
    const std::size_t faces = tetrahedra.size() * 4;
    const std::int64_t positions = static_cast<std::int64_t>(faces) - 1;  // the loop's positions 0 … F - 2
    const int bits = std::clamp(static_cast<int>(std::bit_width(faces / 2048)), 1, 16);
    const std::size_t buckets = std::size_t{1} << bits;
    auto bucketOf = [bits](const FaceKey& key) {
        return static_cast<std::size_t>(Mix(key.high * 0x9E3779B97F4A7C15ULL ^ (key.low >> 32)) >> (64 - bits));
    };

    const std::size_t slotCount = parallel::ParallelSlots(tetrahedra.size(), 1 << 15);
    std::vector<std::vector<std::uint32_t>> counts(slotCount, std::vector<std::uint32_t>(buckets + 1, 0));
    parallel::ForEachChunk(tetrahedra.size(), slotCount, [&](std::size_t s, std::size_t from, std::size_t to) {
        auto& count = counts[s];
        for (std::size_t t = from; t < to; ++t)
            for (int k = 0; k < 4; ++k) ++count[bucketOf(KeyOf(tetrahedra[t], k, 0))];
    });
    // Slot s's share of bucket b starts after the shares of the slotCount before it:
    // the scatter is stable, whatever the number of slotCount.
    std::vector<std::size_t> bucketStart(buckets + 1, 0);
    std::vector<std::vector<std::size_t>> cursor(slotCount, std::vector<std::size_t>(buckets));
    std::size_t at = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        bucketStart[b] = at;
        for (std::size_t s = 0; s < slotCount; ++s) {
            cursor[s][b] = at;
            at += counts[s][b];
        }
    }
    bucketStart[buckets] = at;
    std::vector<std::vector<std::uint32_t>>().swap(counts);
    Report(progress, reported, positions / 3);

    std::vector<FaceKey> keys(faces);
    parallel::ForEachChunk(tetrahedra.size(), slotCount, [&](std::size_t s, std::size_t from, std::size_t to) {
        auto& next = cursor[s];
        for (std::size_t t = from; t < to; ++t)
            for (int k = 0; k < 4; ++k) {
                const FaceKey key =
                    KeyOf(tetrahedra[t], k, static_cast<std::uint32_t>(4 * t + static_cast<std::size_t>(k)));
                keys[next[bucketOf(key)]++] = key;
            }
    });
    std::vector<std::vector<std::size_t>>().swap(cursor);
    Report(progress, reported, 2 * positions / 3);

    std::vector<std::uint8_t> kept(faces, 0);
    std::vector<std::int64_t> sharedBySlot(slotCount, 0);
    std::atomic<std::size_t> nextBucket{0};
    parallel::RunSlots(slotCount, [&](std::size_t s) {
        std::int64_t pairedHere = 0;
        for (std::size_t b; (b = nextBucket.fetch_add(1, std::memory_order_relaxed)) < buckets;) {
            const auto first = keys.begin() + static_cast<std::ptrdiff_t>(bucketStart[b]);
            const auto last = keys.begin() + static_cast<std::ptrdiff_t>(bucketStart[b + 1]);
            std::sort(first, last);
            for (auto g = first; g != last;) {
                auto end = g + 1;
                while (end != last && end->SameFace(*g)) ++end;
                const auto copies = end - g;
                pairedHere += copies / 2 * 2;
                if (copies % 2) kept[(end - 1)->Position()] = 1;
                g = end;
            }
        }
        sharedBySlot[s] = pairedHere;
    });
    for (std::int64_t n : sharedBySlot) shared += n;
    return kept;
}

// Any tetrahedra, repeated indices included. A face with fewer than three
// distinct points matches every later face whose points include its own, so the
// loop is followed as it is: for each face, in order, the first later free face
// among those that include its points, found through a list per point set with
// a cursor that only moves forward.
std::vector<std::uint8_t> KeptByFirstMatch(std::span<const Tetrahedron> tetrahedra, std::int64_t& shared) {
    const std::size_t faces = tetrahedra.size() * 4;
    // A point set: its size and its sorted points (unused places 0).
    using Set = std::tuple<int, std::int32_t, std::int32_t, std::int32_t>;
    auto setOf = [&](std::size_t f) {
        const ModelTriangle face = FaceOf(tetrahedra[f / 4], static_cast<int>(f % 4));
        std::array<std::int32_t, 3> v{face.vertexA, face.vertexB, face.vertexC};
        std::sort(v.begin(), v.end());
        const auto end = std::unique(v.begin(), v.end());
        const int size = static_cast<int>(end - v.begin());
        return Set{size, v[0], size > 1 ? v[1] : 0, size > 2 ? v[2] : 0};
    };
    std::vector<Set> queried(faces);
    for (std::size_t f = 0; f < faces; ++f) queried[f] = setOf(f);
    std::sort(queried.begin(), queried.end());
    queried.erase(std::unique(queried.begin(), queried.end()), queried.end());
    auto isQueried = [&](const Set& s) { return std::binary_search(queried.begin(), queried.end(), s); };

    // Every face is listed under each queried subset of its points.
    std::vector<std::pair<Set, std::uint32_t>> entries;
    for (std::size_t f = 0; f < faces; ++f) {
        const auto [size, a, b, c] = setOf(f);
        const std::int32_t v[3] = {a, b, c};
        for (int mask = 1; mask < (1 << size); ++mask) {
            std::int32_t pick[3] = {0, 0, 0};
            int n = 0;
            for (int i = 0; i < size; ++i)
                if (mask & (1 << i)) pick[n++] = v[i];
            const Set subset{n, pick[0], pick[1], pick[2]};
            if (isQueried(subset)) entries.emplace_back(subset, static_cast<std::uint32_t>(f));
        }
    }
    std::sort(entries.begin(), entries.end());

    std::vector<std::size_t> cursor(queried.size()), end(queried.size());
    for (std::size_t q = 0, e = 0; q < queried.size(); ++q) {
        cursor[q] = e;
        while (e < entries.size() && entries[e].first == queried[q]) ++e;
        end[q] = e;
    }
    std::vector<std::uint8_t> isShared(faces, 0);
    for (std::size_t i = 0; i + 1 < faces; ++i) {
        if (isShared[i]) continue;
        const auto q =
            static_cast<std::size_t>(std::lower_bound(queried.begin(), queried.end(), setOf(i)) - queried.begin());
        std::size_t& c = cursor[q];
        while (c < end[q] && (entries[c].second <= i || isShared[entries[c].second])) ++c;
        if (c == end[q]) continue;
        isShared[i] = isShared[entries[c].second] = 1;
        shared += 2;
    }
    for (auto& s : isShared) s = !s;
    return isShared;
}

}  // namespace

ModelTriangle FaceOf(const Tetrahedron& t, int k) {
    return {t[static_cast<std::size_t>(kFaceCorners[k][0])], t[static_cast<std::size_t>(kFaceCorners[k][1])],
            t[static_cast<std::size_t>(kFaceCorners[k][2])]};
}

bool SameVertexSet(const ModelTriangle& p, const ModelTriangle& q) {
    auto in = [&](std::int32_t v) { return v == q.vertexA || v == q.vertexB || v == q.vertexC; };
    return in(p.vertexA) && in(p.vertexB) && in(p.vertexC);
}

BoundaryFaces FindBoundaryFaces(std::span<const Tetrahedron> tetrahedra, parallel::Progress* pairing,
                                parallel::Progress* writing) {
    if (tetrahedra.size() > std::numeric_limits<std::uint32_t>::max() / 4)
        throw std::length_error("too many faces for 32-bit positions");
    const std::size_t faces = tetrahedra.size() * 4;
    BoundaryFaces result;

    const bool anyDegenerate = std::any_of(tetrahedra.begin(), tetrahedra.end(), Degenerate);
    std::int64_t reported = 0;
    std::vector<std::uint8_t> kept = anyDegenerate ? KeptByFirstMatch(tetrahedra, result.sharedEntries)
                                                   : KeptByGroups(tetrahedra, result.sharedEntries, pairing, reported);
    Report(pairing, reported, static_cast<std::int64_t>(faces) - 1);

    // The kept faces in face-list order: counted and copied in parallel slices.
    const std::size_t slotCount = parallel::ParallelSlots(faces, 1 << 18);
    std::vector<std::size_t> start(slotCount + 1, 0);
    parallel::ForEachChunk(faces, slotCount, [&](std::size_t s, std::size_t from, std::size_t to) {
        start[s + 1] = static_cast<std::size_t>(std::count(kept.begin() + static_cast<std::ptrdiff_t>(from),
                                                           kept.begin() + static_cast<std::ptrdiff_t>(to), 1));
    });
    for (std::size_t s = 0; s < slotCount; ++s) start[s + 1] += start[s];
    result.triangles.resize(start[slotCount]);
    parallel::ForEachChunk(faces, slotCount, [&](std::size_t s, std::size_t from, std::size_t to) {
        std::size_t out = start[s];
        for (std::size_t f = from; f < to; ++f)
            if (kept[f]) result.triangles[out++] = FaceOf(tetrahedra[f / 4], static_cast<int>(f % 4));
    });
    // The writing gets its range as its first face goes.
    if (writing && faces > 0) writing->Range(static_cast<std::int64_t>(faces));
    std::int64_t written = 0;
    Report(writing, written, static_cast<std::int64_t>(faces));
    return result;
}

}  // namespace pavio::tess3d
