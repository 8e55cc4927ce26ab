// The reduced stand-in drawn while a drag moves the camera or the light: the
// points clustered on a grid over the scene cube, each cluster at the mean of
// its points, and the faces over three different clusters, once each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/ModelStore.h"
#include "view/SceneGeometry.h"

namespace pavio {

struct StandIn {
    // Per cluster: the mean of its points.
    std::vector<Vec3f> positions;
    // Per cluster of a triangle model: the mean of the normals of the faces
    // with a corner in it, so the reduced surface is lit smoothly, as the many
    // small faces of the whole model look.
    std::vector<Vec3f> normals;
    // Faces over three clusters, once per set of three, in the order of the
    // first model face over them, and their edge flags as FirstEdges gives them.
    std::vector<ModelTriangle> faces;
    std::vector<std::uint8_t> edges;
    // Clusters drawn as points: every one of a point model, and those of a
    // triangle model that no face uses (parts thinner than a cell).
    std::vector<std::uint32_t> points;
    // The grid the clusters came from, cells per axis.
    int cellsPerAxis = 0;
};

struct StandInLimits {
    // The finest grid to try, cells per axis of the scene cube −1 … 1.
    int cellsPerAxis = 128;
    // The grid is made coarser until the stand-in holds about this many faces
    // (triangle models) or at most this many points (point models).
    std::size_t faces = 60000;
    std::size_t points = 150000;
};

// Builds the stand-in of the store's current model a slice at a time; every
// slice spreads over `threads` threads (at least one) and the result never depends on the split.
class StandInBuilder {
public:
    StandInBuilder(const ModelStore& store, StandInLimits limits, std::size_t threads);

    // Up to `maxItems` more points or faces of the current pass; the store
    // holds the same model at every step. Returns true once the stand-in is ready.
    bool Step(const ModelStore& store, std::size_t maxItems);
    bool done() const { return m_phase == Phase::Done; }
    StandIn Take() { return std::move(m_result); }

private:
    enum class Phase { Mark, Occupy, Rank, Sum, Faces, Finish, Done };
    struct Record {
        std::uint32_t cluster[3];
        std::uint32_t face;
    };

    std::size_t VertexCount(const ModelStore& store) const;
    std::uint32_t Cell(const Vec3f& p) const;
    std::uint32_t Cluster(std::uint32_t cell) const;
    void Restart(int cellsPerAxis);
    void Rank();
    void Finish();
    template <typename Fn>
    void ForRange(std::size_t count, std::size_t maxItems, Phase next, Fn&& fn);

    StandInLimits m_limits;
    std::size_t m_slots;
    bool m_pointsOnly;
    int m_cells = 0;
    Phase m_phase = Phase::Mark;
    std::size_t m_next = 0;
    std::vector<std::uint8_t> m_used;        // per point: some valid face has it (triangle models)
    std::vector<std::uint64_t> m_occupied;   // one bit per cell
    std::vector<std::uint32_t> m_rankBase;   // occupied cells before each word of m_occupied
    std::vector<std::int64_t> m_sums;        // per cluster: x, y, z in fixed point
    std::vector<std::uint32_t> m_counts;     // per cluster: points summed
    std::vector<std::int64_t> m_normalSums;  // per cluster: the normals of its faces in fixed point
    std::vector<Record> m_records;           // faces over three clusters
    StandIn m_result;
};

// The whole stand-in at once.
StandIn BuildStandIn(const ModelStore& store, StandInLimits limits, std::size_t threads = 0);

}  // namespace pavio
