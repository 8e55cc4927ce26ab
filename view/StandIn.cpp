/*
 * Reduces a model to a small clustered copy by running Step repeatedly through a chain of phases,
 * with m_phase and m_next recording where the next slice starts. Triangle models go through Mark,
 * Occupy, Rank, Sum, Faces and Finish; point models start at Occupy and skip Faces. Occupy sets
 * one bit per grid cell that holds a point, Rank turns those bits into dense cluster numbers, and
 * the later passes add into arrays indexed by those numbers. Rank and Finish can both reject the
 * grid as too fine, and Restart then sends the work back to Occupy with fewer cells. Worker
 * threads share the arrays through relaxed atomic integer operations, whose outcome does not
 * depend on their order.
 */
#include "view/StandIn.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <numeric>
#include <tuple>

#include "parallel/Threads.h"

namespace pavio {
namespace {

// The floor for coarsening: at 8 cells per axis Rank and Finish accept whatever they have, even
// above the limits, so the restarts come to an end.
constexpr int kMinCells = 8;
constexpr int kMaxCells = 256;  // 2^24 cells: 2 MB of occupancy bits

// Sums in fixed point are exact, so they come out the same in any order.
constexpr double kFixedUnit = 1 << 20;
std::int64_t Fixed(float v) {
    // Scene coordinates lie in −1 … 1; anything else (a model of zero extent
    // gives NaN) counts as the centre rather than overflowing the sum.
    if (!(std::fabs(v) <= 1024.0f)) return 0;
    // The step is 2^-20, so 0.5 becomes 524288. With the bound above, one term is at most 2^30 in
    // size, which leaves a 64-bit sum room for billions of terms.
    return std::llround(static_cast<double>(v) * kFixedUnit);
}

// Gives atomic access to one element of an ordinary vector, so the passes that write from several
// threads need no locks and the single-threaded phases can read the same vector plainly.
template <typename T>
std::atomic_ref<T> Shared(T& value) {
    return std::atomic_ref<T>(value);
}

// The three cluster numbers of a record, smallest first: faces over the same
// three clusters are one stand-in face.
std::tuple<std::uint32_t, std::uint32_t, std::uint32_t> Key(const std::uint32_t (&c)[3]) {
    const std::uint32_t lo = std::min({c[0], c[1], c[2]}), hi = std::max({c[0], c[1], c[2]});
    // The middle number is what remains of the sum: {7, 2, 5} gives 14 - 2 - 7 = 5. Should the
    // unsigned sum wrap, the subtraction wraps back to the right value.
    return {lo, c[0] + c[1] + c[2] - lo - hi, hi};
}

// One record per set of three clusters, the one of the first face, in face order.
template <typename Record>
void KeepFirstOfEach(std::vector<Record>& records) {
    // Sorting by key and then by face puts the lowest face at the front of each group, and that is
    // the one std::unique keeps. Of {1, 2, 3} from face 9 and {3, 1, 2} from face 4, the second
    // survives with its own corner order, and so its winding.
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return std::tuple_cat(Key(a.cluster), std::tie(a.face)) < std::tuple_cat(Key(b.cluster), std::tie(b.face));
    });
    records.erase(std::unique(records.begin(), records.end(),
                              [](const Record& a, const Record& b) { return Key(a.cluster) == Key(b.cluster); }),
                  records.end());
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.face < b.face; });
}

// Direction of a summed normal. The fixed-point factor cancels in the division, so it need not be
// removed first. Normals that cancel out exactly give the zero vector.
Vec3f Unit(const std::int64_t* sum) {
    const double x = static_cast<double>(sum[0]), y = static_cast<double>(sum[1]), z = static_cast<double>(sum[2]);
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0)) return {0.0f, 0.0f, 0.0f};
    return {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
}

}  // namespace

StandInBuilder::StandInBuilder(const ModelStore& store, StandInLimits limits, std::size_t threads)
    : m_limits(limits), m_slots(std::max<std::size_t>(threads, 1)), m_pointsOnly(store.pointsOnly) {
    if (m_pointsOnly) {
        // Must be set before Restart, which leaves the phase alone while it is still Mark. A point
        // model has no faces to mark and leaves m_used empty.
        m_phase = Phase::Occupy;
    } else {
        m_used.assign(VertexCount(store), 0);
    }
    Restart(std::clamp(limits.cellsPerAxis, kMinCells, kMaxCells));
}

std::size_t StandInBuilder::VertexCount(const ModelStore& store) const {
    return m_pointsOnly ? store.points.size() : store.ActivePoints().size();
}

// Drops everything that depends on the grid size. m_used does not depend on it and is kept, so a
// coarser attempt resumes at Occupy without marking the faces again.
void StandInBuilder::Restart(int cellsPerAxis) {
    m_cells = cellsPerAxis;
    const std::size_t cells = std::size_t(m_cells) * m_cells * m_cells;
    // Rounded up to whole words: 9 cells per axis make 729 cells, which need 12 words of 64 bits.
    m_occupied.assign((cells + 63) / 64, 0);
    m_rankBase.clear();
    m_sums.clear();
    m_counts.clear();
    m_normalSums.clear();
    m_records.clear();
    m_next = 0;
    if (m_phase != Phase::Mark) m_phase = Phase::Occupy;
}

// Number of the grid cell holding a scene point, with x varying fastest, then y, then z. With 8
// cells per axis, -1 falls in cell 0, 0 in cell 4, and 1, which would give 8, is held at 7.
// Coordinates outside the cube go to the border cells.
std::uint32_t StandInBuilder::Cell(const Vec3f& p) const {
    const float half = 0.5f * static_cast<float>(m_cells);
    const auto axis = [this, half](float v) {
        const float t = (v + 1.0f) * half;
        if (!(t > 0.0f)) return 0u;  // NaN too
        if (t >= static_cast<float>(m_cells)) return static_cast<std::uint32_t>(m_cells - 1);
        return static_cast<std::uint32_t>(t);
    };
    const auto n = static_cast<std::uint32_t>(m_cells);
    return (axis(p[2]) * n + axis(p[1])) * n + axis(p[0]);
}

// Dense number of an occupied cell: the count of occupied cells before it. For cell 70 that is
// m_rankBase[1] plus the set bits among bits 0 to 5 of word 1. Valid only after Rank has filled
// m_rankBase, and only for a cell whose bit is set; an empty cell would get the number of the next
// occupied one.
std::uint32_t StandInBuilder::Cluster(std::uint32_t cell) const {
    const std::uint64_t below = (std::uint64_t{1} << (cell & 63)) - 1;
    return m_rankBase[cell >> 6] + static_cast<std::uint32_t>(std::popcount(m_occupied[cell >> 6] & below));
}

// Runs fn(begin, end) on the next slice of [0, count) over the threads, and
// moves on to `next` once the whole range is done.
template <typename Fn>
void StandInBuilder::ForRange(std::size_t count, std::size_t maxItems, Phase next, Fn&& fn) {
    const std::size_t first = m_next;
    // At least one item is taken even when maxItems is 0, so repeated steps finish. An empty range
    // moves on to the next phase at once.
    const std::size_t last = std::min(count, first + std::max<std::size_t>(maxItems, 1));
    parallel::ForEachChunk(last - first, ThreadsFor(last - first, m_slots),
                           [&](std::size_t, std::size_t begin, std::size_t end) { fn(first + begin, first + end); });
    m_next = last;
    if (m_next >= count) {
        m_next = 0;
        m_phase = next;
    }
}

// Runs one slice of the current phase. Rank and Finish are not sliced: each does its whole work in
// one call, whatever maxItems says.
bool StandInBuilder::Step(const ModelStore& store, std::size_t maxItems) {
    const std::span<const ModelPoint> points =
        m_pointsOnly ? std::span<const ModelPoint>(store.points) : store.ActivePoints();
    const std::span<const ModelTriangle> faces(store.triangles);
    // The caller keeps the model the same; the sizes seen at the start bound every index anyway.
    const std::size_t vertexCount = m_pointsOnly ? points.size() : std::min(points.size(), m_used.size());
    const auto scene = [&store](const ModelPoint& p) { return NormalisePoint(p, store.centre, store.scale); };
    // The test of m_pointsOnly comes first because m_used is empty for a point model and must not
    // be indexed.
    const auto used = [this](std::size_t v) { return m_pointsOnly || m_used[v] != 0; };

    switch (m_phase) {
        case Phase::Mark:
            ForRange(faces.size(), maxItems, Phase::Occupy, [&](std::size_t begin, std::size_t end) {
                for (std::size_t t = begin; t < end; ++t) {
                    const ModelTriangle& f = faces[t];
                    // A face with an index out of range marks none of its points. Points left
                    // unmarked get no cell and no cluster, so they cannot show up as loose points.
                    if (!ValidTriangle(f, vertexCount)) continue;
                    for (std::int32_t v : {f.vertexA, f.vertexB, f.vertexC})
                        Shared(m_used[static_cast<std::size_t>(v)]).store(1, std::memory_order_relaxed);
                }
            });
            break;
        case Phase::Occupy:
            ForRange(vertexCount, maxItems, Phase::Rank, [&](std::size_t begin, std::size_t end) {
                for (std::size_t v = begin; v < end; ++v) {
                    if (!used(v)) continue;
                    const std::uint32_t cell = Cell(scene(points[v]));
                    const std::uint64_t bit = std::uint64_t{1} << (cell & 63);
                    auto word = Shared(m_occupied[cell >> 6]);
                    // Many points share a cell, so the plain load spares most of them the costlier
                    // read-modify-write. Two threads may both see the bit clear; setting it twice
                    // does no harm.
                    if ((word.load(std::memory_order_relaxed) & bit) == 0)
                        word.fetch_or(bit, std::memory_order_relaxed);
                }
            });
            break;
        case Phase::Rank: Rank(); break;
        case Phase::Sum:
            ForRange(vertexCount, maxItems, m_pointsOnly ? Phase::Finish : Phase::Faces,
                     [&](std::size_t begin, std::size_t end) {
                         for (std::size_t v = begin; v < end; ++v) {
                             if (!used(v)) continue;
                             const Vec3f p = scene(points[v]);
                             // The cell is computed exactly as in Occupy, which guarantees its bit
                             // is set and the cluster number is in range. A change to the mapping
                             // or to the used() test has to apply to both passes.
                             const std::size_t c = Cluster(Cell(p));
                             for (int axis = 0; axis < 3; ++axis)
                                 Shared(m_sums[3 * c + std::size_t(axis)])
                                     .fetch_add(Fixed(p[std::size_t(axis)]), std::memory_order_relaxed);
                             Shared(m_counts[c]).fetch_add(1, std::memory_order_relaxed);
                         }
                     });
            break;
        case Phase::Faces: {
            // Each thread keeps the faces of its own part, once per set of
            // three clusters; the parts are joined, and thinned again, at the end.
            std::vector<std::vector<Record>> found(m_slots);
            // Does the slicing of ForRange by hand because the work needs the slot number to pick
            // its own list. ThreadsFor returns at most m_slots, the size of found.
            const std::size_t first = m_next;
            const std::size_t last = std::min(faces.size(), first + std::max<std::size_t>(maxItems, 1));
            parallel::ForEachChunk(
                last - first, ThreadsFor(last - first, m_slots),
                [&](std::size_t slot, std::size_t begin, std::size_t end) {
                    for (std::size_t t = first + begin; t < first + end; ++t) {
                        const ModelTriangle& f = faces[t];
                        if (!ValidTriangle(f, vertexCount)) continue;
                        const Vec3f a = scene(points[std::size_t(f.vertexA)]);
                        const Vec3f b = scene(points[std::size_t(f.vertexB)]);
                        const Vec3f c = scene(points[std::size_t(f.vertexC)]);
                        const Record r{{Cluster(Cell(a)), Cluster(Cell(b)), Cluster(Cell(c))},
                                       static_cast<std::uint32_t>(t)};
                        // The normal comes from the original corners, not the cluster means, and
                        // has unit length, so a large face weighs no more than a small one. A face
                        // of zero area adds nothing.
                        const Vec3f n = TriangleNormal(a, b, c);
                        const std::int64_t q[3] = {Fixed(n[0]), Fixed(n[1]), Fixed(n[2])};
                        for (int k = 0; k < 3; ++k) {
                            const std::uint32_t cluster = r.cluster[k];
                            // A face adds its normal once per cluster, not once per corner: with
                            // clusters {4, 4, 9}, the second corner is skipped and 4 and 9 each
                            // get it once.
                            if ((k > 0 && cluster == r.cluster[0]) || (k > 1 && cluster == r.cluster[1])) continue;
                            for (std::size_t axis = 0; axis < 3; ++axis)
                                Shared(m_normalSums[3 * std::size_t{cluster} + axis])
                                    .fetch_add(q[axis], std::memory_order_relaxed);
                        }
                        // Faces that collapse to a line or a point are dropped only here, after
                        // their normals have counted towards the shading of their clusters.
                        if (r.cluster[0] != r.cluster[1] && r.cluster[1] != r.cluster[2] &&
                            r.cluster[0] != r.cluster[2])
                            found[slot].push_back(r);
                    }
                    KeepFirstOfEach(found[slot]);
                });
            // Slices can repeat sets of clusters found by earlier ones, so m_records holds
            // duplicates until Finish thins it.
            for (const std::vector<Record>& part : found) m_records.insert(m_records.end(), part.begin(), part.end());
            m_next = last;
            if (m_next >= faces.size()) {
                m_next = 0;
                m_phase = Phase::Finish;
            }
            break;
        }
        case Phase::Finish: Finish(); break;
        case Phase::Done: break;
    }
    return m_phase == Phase::Done;
}

// Counts the occupied cells and either restarts with a coarser grid or numbers the clusters and
// sizes the sums for them.
void StandInBuilder::Rank() {
    std::size_t occupied = 0;
    for (std::uint64_t word : m_occupied) occupied += static_cast<std::size_t>(std::popcount(word));
    // A surface has about twice as many faces as points.
    const std::size_t wanted = std::max<std::size_t>(1, m_pointsOnly ? m_limits.points : m_limits.faces / 2);
    if (occupied > wanted && m_cells > kMinCells) {
        // Cells touched by a surface grow with the square of the cells per axis, hence the root.
        // With 128 cells per axis, 120000 occupied and 30000 wanted, the factor is 0.5 and the
        // next grid has 64.
        const double shrink = std::sqrt(static_cast<double>(wanted) / static_cast<double>(occupied));
        // The upper bound m_cells - 1 makes each retry strictly coarser even when the factor is
        // close to 1. The check above that m_cells exceeds kMinCells keeps the bounds in the order
        // std::clamp requires.
        Restart(std::clamp(static_cast<int>(m_cells * shrink), kMinCells, m_cells - 1));
        return;
    }
    m_rankBase.resize(m_occupied.size());
    std::uint32_t below = 0;
    // A running total that excludes the word itself: words with 3, 0 and 5 bits set get the bases
    // 0, 3 and 3, and the final total of 8 is the number of clusters.
    for (std::size_t w = 0; w < m_occupied.size(); ++w) {
        m_rankBase[w] = below;
        below += static_cast<std::uint32_t>(std::popcount(m_occupied[w]));
    }
    m_sums.assign(3 * std::size_t{below}, 0);
    m_counts.assign(below, 0);
    if (!m_pointsOnly) m_normalSums.assign(3 * std::size_t{below}, 0);
    m_next = 0;
    m_phase = Phase::Sum;
}

// Removes the duplicates left between slices, then either restarts or turns the sums into the
// result. With a face limit of 60000, up to 120000 faces are accepted; above that the new grid
// aims at 60000 itself, and the sums and records of this attempt are discarded.
void StandInBuilder::Finish() {
    KeepFirstOfEach(m_records);
    // Made coarser if the surface had many more faces per point than a plain one.
    if (m_records.size() > 2 * m_limits.faces && m_cells > kMinCells) {
        const double shrink = std::sqrt(static_cast<double>(m_limits.faces) / static_cast<double>(m_records.size()));
        Restart(std::clamp(static_cast<int>(m_cells * shrink), kMinCells, m_cells - 1));
        return;
    }

    const std::size_t clusters = m_counts.size();
    StandIn result;
    result.cellsPerAxis = m_cells;
    result.positions.resize(clusters);
    for (std::size_t c = 0; c < clusters; ++c) {
        // Divides by count and fixed-point factor together: x values 0.25 and 0.75 sum to 1048576,
        // and over 2 * 1048576 that gives 0.5.
        const double n = std::max<std::uint32_t>(m_counts[c], 1) * kFixedUnit;
        for (std::size_t axis = 0; axis < 3; ++axis)
            result.positions[c][axis] = static_cast<float>(static_cast<double>(m_sums[3 * c + axis]) / n);
    }
    if (!m_pointsOnly) {
        result.normals.resize(clusters);
        for (std::size_t c = 0; c < clusters; ++c) result.normals[c] = Unit(&m_normalSums[3 * c]);
        result.faces.resize(m_records.size());
        std::vector<std::uint8_t> inFace(clusters, 0);
        for (std::size_t i = 0; i < m_records.size(); ++i) {
            const std::uint32_t* c = m_records[i].cluster;
            result.faces[i] = {static_cast<std::int32_t>(c[0]), static_cast<std::int32_t>(c[1]),
                               static_cast<std::int32_t>(c[2])};
            inFace[c[0]] = inFace[c[1]] = inFace[c[2]] = 1;
        }
        result.edges = FirstEdges(result.faces, clusters, m_slots);
        for (std::size_t c = 0; c < clusters; ++c)
            if (!inFace[c]) result.points.push_back(static_cast<std::uint32_t>(c));
    } else {
        result.points.resize(clusters);
        std::iota(result.points.begin(), result.points.end(), std::uint32_t{0});
    }
    m_records = {};
    m_result = std::move(result);
    m_phase = Phase::Done;
}

StandIn BuildStandIn(const ModelStore& store, StandInLimits limits, std::size_t threads) {
    const std::size_t items = std::max(store.points.size(), store.triangles.size());
    if (threads == 0) threads = parallel::ParallelSlots(items, std::size_t{1} << 15);
    StandInBuilder builder(store, limits, threads);
    // Each step offers enough items for a whole pass over the stored points or faces, so the loop
    // mainly walks through the phases, including those repeated after a restart.
    while (!builder.Step(store, items)) {}
    return builder.Take();
}

}  // namespace pavio
