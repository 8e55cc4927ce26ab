/*
 * Computes face normals, normalises the store's points and marks which edges of each triangle were
 * not already met. The marking puts edges into buckets by their lower vertex in two passes: Count
 * sizes the buckets, EndCounting lays them out, and Fill looks for repeats and clears their flag
 * bits. FirstEdgeFinder::Step takes a slice per call and keeps its place in m_next, so calls must
 * pass the same triangles until it returns true; FirstEdges runs it to the end in one go.
 */
#include "view/SceneGeometry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "parallel/Threads.h"

namespace pavio {

Vec3f TriangleNormal(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const float nx = uy * vz - uz * vy;
    const float ny = uz * vx - ux * vz;
    const float nz = ux * vy - uy * vx;
    const float length = static_cast<float>(std::sqrt(static_cast<double>(nx * nx + ny * ny + nz * nz)));
    // Written as a negation so that a NaN length is caught along with zero: such a face gets a
    // zero normal.
    if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f};
    return {nx / length, ny / length, nz / length};
}

namespace {

// visit(k, low, high) for the three edges of a valid triangle, in order.
template <typename Visit>
void ForEachEdge(const ModelTriangle& tri, Visit&& visit) {
    const std::uint32_t v[3] = {static_cast<std::uint32_t>(tri.vertexA), static_cast<std::uint32_t>(tri.vertexB),
                                static_cast<std::uint32_t>(tri.vertexC)};
    for (int k = 0; k < 3; ++k) {
        // Two faces sharing an edge usually run along it in opposite directions, so its ends are
        // put in order to compare equal. Vertices 5, 2, 9 give (2, 5), (2, 9) and (5, 9).
        const std::uint32_t p = v[k], q = v[(k + 1) % 3];
        visit(k, std::min(p, q), std::max(p, q));
    }
}

}  // namespace

FirstEdgeFinder::FirstEdgeFinder(std::size_t triangleCount, std::size_t vertexCount, std::size_t threads)
    : m_vertexCount(vertexCount), m_slots(std::max<std::size_t>(threads, 1)), m_flags(triangleCount, 7) {
    // Bucket positions are 32-bit: a model beyond them (some 1.4 billion
    // triangles) keeps every edge, which draws the same lines, only slower.
    if (triangleCount == 0 || triangleCount > std::numeric_limits<std::uint32_t>::max() / 3) {
        m_pass = Pass::Done;
        return;
    }
    m_start.assign(vertexCount + 1, 0);
}

bool FirstEdgeFinder::Step(std::span<const ModelTriangle> triangles, std::size_t maxTriangles) {
    if (m_pass == Pass::Done) return true;
    const std::size_t first = m_next;
    const std::size_t last =
        std::min({m_flags.size(), triangles.size(), first + std::max<std::size_t>(maxTriangles, 1)});
    if (m_pass == Pass::Count) {
        // Counts are sums, the same whatever the split.
        parallel::ForEachChunk(
            last - first, ThreadsFor(last - first, m_slots), [&](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t t = first + begin; t < first + end; ++t) {
                    if (!ValidTriangle(triangles[t], m_vertexCount)) continue;
                    ForEachEdge(triangles[t], [&](int, std::uint32_t low, std::uint32_t) {
                        // Counting one place up lets the running sum in EndCounting turn
                        // m_start[low] into the start of bucket low.
                        std::atomic_ref<std::uint32_t>(m_start[low + 1]).fetch_add(1, std::memory_order_relaxed);
                    });
                }
            });
    } else {
        const auto fill = [&](std::size_t slot) {
            // A slot owns the buckets from `from` up to but not including `to`, so their entries
            // in m_fill and m_other need no atomics. Faces are read in model order, so the first
            // face with an edge keeps it whatever the thread count.
            const std::uint32_t from = m_slotFirst[slot], to = m_slotFirst[slot + 1];
            for (std::size_t t = first; t < last; ++t) {
                if (!ValidTriangle(triangles[t], m_vertexCount)) continue;
                ForEachEdge(triangles[t], [&](int k, std::uint32_t low, std::uint32_t high) {
                    if (low < from || low >= to) return;
                    std::uint32_t& end = m_fill[low];
                    // Searches the higher ends already met for this lower vertex. After face 0, 1,
                    // 2, face 2, 1, 3 finds edge (1, 2) again and its flags go from 7 to 6.
                    for (std::uint32_t e = m_start[low]; e < end; ++e)
                        if (m_other[e] == high) {
                            // Other threads clear other bits of the same face.
                            std::atomic_ref<std::uint8_t>(m_flags[t])
                                .fetch_and(static_cast<std::uint8_t>(~(1u << k)), std::memory_order_relaxed);
                            return;
                        }
                    m_other[end++] = high;
                });
            }
        };
        // Every part reads the whole slice: a short slice is done here, part by part.
        if (ThreadsFor(last - first, m_slots) < m_slots) {
            for (std::size_t slot = 0; slot < m_slots; ++slot) fill(slot);
        } else {
            parallel::RunSlots(m_slots, fill);
        }
    }
    m_next = last;
    if (m_next < m_flags.size() && m_next < triangles.size()) return false;
    // The end of counting returns false so that the caller comes back for the fill pass, which
    // starts again at triangle 0.
    if (m_pass == Pass::Count) {
        EndCounting();
        return false;
    }
    m_pass = Pass::Done;
    m_start = {};
    m_fill = {};
    m_other.reset();
    return true;
}

void FirstEdgeFinder::EndCounting() {
    // For faces 0, 1, 2 and 2, 1, 3 the counts 0, 2, 3, 1, 0 become 0, 2, 5, 6, 6, so bucket 1
    // spans places 2 to 4. Repeats are counted too, so a bucket has room for its edges even if
    // none repeat.
    for (std::size_t i = 0; i < m_vertexCount; ++i) m_start[i + 1] += m_start[i];
    const std::uint32_t total = m_start.back();
    // Left unset: every entry is written before it is read, and the pages of so
    // long an array are then touched a slice at a time.
    m_other.reset(new std::uint32_t[total]);
    m_fill.assign(m_start.begin(), m_start.end() - 1);
    // Buckets split so that each thread gets about as many edges.
    m_slotFirst.assign(m_slots + 1, static_cast<std::uint32_t>(m_vertexCount));
    m_slotFirst[0] = 0;
    for (std::size_t s = 1; s < m_slots; ++s) {
        // The product is taken in 64 bits because it can pass 32. With those six edges and two
        // slots, share is 3 and the first start not below it is bucket 2, so the slots take
        // buckets 0 to 1 and 2 to 3.
        const auto share = static_cast<std::uint32_t>(std::uint64_t{total} * s / m_slots);
        const auto at = std::lower_bound(m_start.begin(), m_start.end() - 1, share);
        m_slotFirst[s] = std::max(m_slotFirst[s - 1], static_cast<std::uint32_t>(at - m_start.begin()));
    }
    m_pass = Pass::Fill;
    m_next = 0;
}

std::vector<std::uint8_t> FirstEdges(std::span<const ModelTriangle> triangles, std::size_t vertexCount,
                                     std::size_t threads) {
    if (threads == 0) threads = parallel::ParallelSlots(triangles.size(), std::size_t{1} << 15);
    FirstEdgeFinder finder(triangles.size(), vertexCount, threads);
    while (!finder.Step(triangles, triangles.size())) {}
    return finder.TakeFlags();
}

std::size_t NormaliseTriangles(const ModelStore& store, std::size_t first, std::size_t last,
                               std::vector<SceneFace>& out, std::span<const std::uint8_t> edges) {
    const std::span<const ModelPoint> source = store.ActivePoints();
    const auto valid = [count = source.size()](std::int32_t index) {
        return index >= 0 && static_cast<std::size_t>(index) < count;
    };
    const Vec3f& centre = store.centre;
    const float scale = store.scale;
    if (last > store.triangles.size()) last = store.triangles.size();
    std::size_t skipped = 0;
    out.reserve(out.size() + (last > first ? last - first : 0));
    for (std::size_t i = first; i < last; ++i) {
        const ModelTriangle& t = store.triangles[i];
        if (!valid(t.vertexA) || !valid(t.vertexB) || !valid(t.vertexC)) {
            ++skipped;
            continue;
        }
        SceneFace face;
        face.a = NormalisePoint(source[static_cast<std::size_t>(t.vertexA)], centre, scale);
        face.b = NormalisePoint(source[static_cast<std::size_t>(t.vertexB)], centre, scale);
        face.c = NormalisePoint(source[static_cast<std::size_t>(t.vertexC)], centre, scale);
        face.normal = TriangleNormal(face.a, face.b, face.c);
        // `edges` is indexed by place in the model, which differs from the place in `out` once a
        // face is skipped or `first` is not 0.
        if (i < edges.size()) face.edges = edges[i];
        out.push_back(face);
    }
    return skipped;
}

// Reads the loaded points, where NormaliseTriangles takes the active ones, and appends to `out`
// without clearing it.
void NormalisePoints(const ModelStore& store, std::size_t first, std::size_t last, std::vector<Vec3f>& out) {
    if (last > store.points.size()) last = store.points.size();
    out.reserve(out.size() + (last > first ? last - first : 0));
    for (std::size_t i = first; i < last; ++i)
        out.push_back(NormalisePoint(store.points[i], store.centre, store.scale));
}

}  // namespace pavio
