#include "view/SceneBuild.h"

#include <algorithm>

#include "parallel/Threads.h"

namespace pavio {
namespace {

void PutVertex(float*& out, const Vec3f& p, const Vec3f& n) {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = n[0];
    out[4] = n[1];
    out[5] = n[2];
    out += 6;
}

}  // namespace

SceneChunk FaceChunk(const ModelStore& store, std::size_t first, std::size_t last, std::span<const std::uint8_t> edges,
                     std::size_t threads) {
    const std::span<const ModelPoint> source = store.ActivePoints();
    last = std::min(last, store.triangles.size());
    first = std::min(first, last);
    const std::size_t count = last - first;
    threads = ThreadsFor(count, std::max<std::size_t>(threads, 1));
    // The faces left out shift the later ones: count each part's first.
    std::vector<std::size_t> kept(threads + 1, 0);
    parallel::ForEachChunk(count, threads, [&](std::size_t slot, std::size_t begin, std::size_t end) {
        std::size_t n = 0;
        for (std::size_t t = first + begin; t < first + end; ++t) n += ValidTriangle(store.triangles[t], source.size());
        kept[slot + 1] = n;
    });
    // Turns counts into starting places: with 5, 4 and 6 valid faces in three slots, kept becomes
    // 0, 5, 9, 15. Slot 1 then writes from face 5, which is float 90 and flag 15, and the last
    // entry sizes both arrays.
    for (std::size_t s = 0; s < threads; ++s) kept[s + 1] += kept[s];

    SceneChunk chunk;
    chunk.faces = true;
    chunk.normals = true;
    chunk.vertices.resize(18 * kept[threads]);
    chunk.edgeFlags.resize(3 * kept[threads]);
    // Count and threads must be the same as in the counting pass: with another split the slots
    // would no longer match their starting places and could write over each other.
    parallel::ForEachChunk(count, threads, [&](std::size_t slot, std::size_t begin, std::size_t end) {
        float* out = chunk.vertices.data() + 18 * kept[slot];
        std::uint8_t* flags = chunk.edgeFlags.data() + 3 * kept[slot];
        for (std::size_t t = first + begin; t < first + end; ++t) {
            const ModelTriangle& f = store.triangles[t];
            if (!ValidTriangle(f, source.size())) continue;
            const Vec3f a = NormalisePoint(source[std::size_t(f.vertexA)], store.centre, store.scale);
            const Vec3f b = NormalisePoint(source[std::size_t(f.vertexB)], store.centre, store.scale);
            const Vec3f c = NormalisePoint(source[std::size_t(f.vertexC)], store.centre, store.scale);
            const Vec3f n = TriangleNormal(a, b, c);
            PutVertex(out, a, n);
            PutVertex(out, b, n);
            PutVertex(out, c, n);
            // `edges` is indexed by the face's place in the whole model, not in the chunk. Bit k
            // belongs to the edge from corner k, so 5 gives flags 1, 0, 1.
            const std::uint8_t e = t < edges.size() ? edges[t] : 7;
            for (int k = 0; k < 3; ++k) *flags++ = (e >> k) & 1;
        }
    });
    return chunk;
}

SceneChunk PointChunk(const ModelStore& store, std::size_t first, std::size_t last) {
    last = std::min(last, store.points.size());
    first = std::min(first, last);
    SceneChunk chunk;
    chunk.vertices.reserve(3 * (last - first));
    for (std::size_t i = first; i < last; ++i) {
        const Vec3f p = NormalisePoint(store.points[i], store.centre, store.scale);
        chunk.vertices.insert(chunk.vertices.end(), p.begin(), p.end());
    }
    return chunk;
}

StandInArrays StandInArraysOf(const StandIn& standIn) {
    StandInArrays arrays;
    // Normals are used only when there is one per position; otherwise the layout falls back to
    // three floats per vertex, and vertexCount() divides accordingly.
    arrays.normals = !standIn.normals.empty() && standIn.normals.size() == standIn.positions.size();
    arrays.vertices.reserve((arrays.normals ? 6 : 3) * standIn.positions.size());
    for (std::size_t c = 0; c < standIn.positions.size(); ++c) {
        const Vec3f& p = standIn.positions[c];
        arrays.vertices.insert(arrays.vertices.end(), p.begin(), p.end());
        if (arrays.normals)
            arrays.vertices.insert(arrays.vertices.end(), standIn.normals[c].begin(), standIn.normals[c].end());
    }
    arrays.faces.reserve(3 * standIn.faces.size());
    for (std::size_t i = 0; i < standIn.faces.size(); ++i) {
        const ModelTriangle& f = standIn.faces[i];
        const std::uint32_t c[3] = {static_cast<std::uint32_t>(f.vertexA), static_cast<std::uint32_t>(f.vertexB),
                                    static_cast<std::uint32_t>(f.vertexC)};
        arrays.faces.insert(arrays.faces.end(), c, c + 3);
        const std::uint8_t e = i < standIn.edges.size() ? standIn.edges[i] : 7;
        // Each set bit becomes one index pair, from corner k to the next, wrapping at the last:
        // corners 4, 9, 2 with flags 5 give 4-9 and 2-4.
        for (int k = 0; k < 3; ++k)
            if ((e >> k) & 1) {
                arrays.edges.push_back(c[k]);
                arrays.edges.push_back(c[(k + 1) % 3]);
            }
    }
    arrays.loose = standIn.points;
    return arrays;
}

SceneBuild::SceneBuild(const ModelStore& store, SceneBuildOptions options)
    : m_options(options), m_shape(ShapeOf(store)) {
    const std::size_t items = store.pointsOnly ? store.points.size() : store.triangles.size();
    if (m_options.threads == 0) m_options.threads = parallel::ParallelSlots(items, std::size_t{1} << 15);
    // A chunk size of zero would leave m_next in the same place at every step, so both sizes are
    // at least 1.
    m_options.stepItems = std::max<std::size_t>(m_options.stepItems, 1);
    m_options.chunkItems = std::max<std::size_t>(m_options.chunkItems, 1);
    if (m_options.standIn) {
        m_standInBuilder.emplace(store, m_options.limits, m_options.threads);
    } else {
        // m_phase starts at StandIn, so this call passes over the phase for which no builder was
        // made.
        NextPhase();
    }
}

SceneBuild::Shape SceneBuild::ShapeOf(const ModelStore& store) {
    // Addresses and sizes stand for the model; no element is read, so Matches costs the same
    // whatever the model's size.
    return {store.pointsOnly,       store.useFiltered,   store.points.data(),         store.filteredPoints.data(),
            store.triangles.data(), store.points.size(), store.filteredPoints.size(), store.triangles.size()};
}

bool SceneBuild::Matches(const ModelStore& store) const { return ShapeOf(store) == m_shape; }

void SceneBuild::NextPhase() {
    m_next = 0;
    if (m_phase == Phase::StandIn) {
        m_phase = Phase::Edges;
        if (m_shape.pointsOnly) {
            m_phase = Phase::Chunks;
        } else {
            const std::size_t vertices = m_shape.useFiltered ? m_shape.filteredCount : m_shape.pointCount;
            m_edgeFinder.emplace(m_shape.triangleCount, vertices, m_options.threads);
        }
    } else if (m_phase == Phase::Edges) {
        m_edges = m_edgeFinder->TakeFlags();
        m_edgeFinder.reset();
        m_phase = Phase::Chunks;
    } else {
        m_edges = {};
        m_phase = Phase::Done;
    }
}

bool SceneBuild::Step(const ModelStore& store) {
    const std::size_t step = m_options.stepItems;
    switch (m_phase) {
        case Phase::StandIn:
            if (m_standInBuilder->Step(store, step)) {
                const StandIn standIn = m_standInBuilder->Take();
                m_standInBuilder.reset();
                m_standInCells = standIn.cellsPerAxis;
                m_standIn = StandInArraysOf(standIn);
                m_standInReady = true;
                NextPhase();
            }
            break;
        case Phase::Edges:
            if (m_edgeFinder->Step(store.triangles, step)) NextPhase();
            break;
        case Phase::Chunks: {
            const std::size_t count = m_shape.pointsOnly ? m_shape.pointCount : m_shape.triangleCount;
            const std::size_t first = m_next, last = std::min(count, first + m_options.chunkItems);
            SceneChunk chunk = m_shape.pointsOnly ? PointChunk(store, first, last)
                                                  : FaceChunk(store, first, last, m_edges, m_options.threads);
            // The last three floats are the normal of the last face kept. They are read before the
            // chunk is moved away, and a chunk with no valid face leaves the earlier normal in
            // place.
            if (chunk.faces && !chunk.vertices.empty()) {
                const float* n = chunk.vertices.data() + chunk.vertices.size() - 3;
                m_lastNormal = Vec3f{n[0], n[1], n[2]};
            }
            if (!chunk.vertices.empty()) m_chunks.push_back(std::move(chunk));
            m_next = last;
            // With 200000 faces and 65536 per chunk, three steps reach 196608 and a fourth covers
            // the last 3392. An empty model gets here with count 0 and finishes in this same step.
            if (m_next >= count) NextPhase();
            break;
        }
        case Phase::Done: break;
    }
    return m_phase == Phase::Done;
}

}  // namespace pavio
