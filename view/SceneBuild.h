// What the view puts into its vertex buffers after a change of model, a step
// at a time so that a long model never holds up other windows' paints: first
// the stand-in (if asked for), then the model in chunks of one buffer each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/ModelStore.h"
#include "view/SceneGeometry.h"
#include "view/StandIn.h"

namespace pavio {

// One vertex buffer's worth: per vertex x, y, z and, with normals, nx, ny, nz;
// faces also have one edge flag per vertex (the edge from it to the next
// corner is drawn), stored after all the vertices.
struct SceneChunk {
    std::vector<float> vertices;
    std::vector<std::uint8_t> edgeFlags;
    bool faces = false;  // three vertices per face; otherwise one point per vertex
    bool normals = false;
    std::size_t vertexCount() const { return vertices.size() / (normals ? 6 : 3); }
};

// The stand-in as the view draws it: one vertex per cluster (x, y, z and, for
// a triangle model, its normal), shared by index between its faces, the edges
// an outline draws (each once, as its first face has it) and the clusters no
// face uses, drawn as points. A point model's clusters are all points.
struct StandInArrays {
    std::vector<float> vertices;
    bool normals = false;
    std::vector<std::uint32_t> faces;  // three per face
    std::vector<std::uint32_t> edges;  // two per edge
    std::vector<std::uint32_t> loose;  // one per point
    std::size_t vertexCount() const { return vertices.size() / (normals ? 6 : 3); }
};

// The model's faces first … last − 1 as the view draws them: normalised corners,
// the face normal at each, edge flags from `edges` (every edge where it is
// short). Faces with an index outside the active points are left out.
SceneChunk FaceChunk(const ModelStore& store, std::size_t first, std::size_t last, std::span<const std::uint8_t> edges,
                     std::size_t threads);
// The loaded points first … last − 1, normalised, without normals.
SceneChunk PointChunk(const ModelStore& store, std::size_t first, std::size_t last);
StandInArrays StandInArraysOf(const StandIn& standIn);

struct SceneBuildOptions {
    bool standIn = false;
    StandInLimits limits;
    // Faces or points per step of a long pass, and per chunk of the model
    // (each chunk is one step).
    std::size_t stepItems = std::size_t{1} << 18;
    std::size_t chunkItems = std::size_t{1} << 16;
    std::size_t threads = 0;  // per step; 0 for as many as suit
};

class SceneBuild {
public:
    SceneBuild(const ModelStore& store, SceneBuildOptions options);

    // Whether the store still holds the model the build began with (the same
    // arrays of the same sizes). Every step needs it.
    bool Matches(const ModelStore& store) const;

    // One step; returns true once everything is out.
    bool Step(const ModelStore& store);
    bool done() const { return m_phase == Phase::Done; }
    bool standInReady() const { return m_standInReady; }

    // The stand-in, once it is ready (empty if none was asked for).
    StandInArrays TakeStandIn() { return std::move(m_standIn); }
    // The model's chunks finished since the last call, in model order.
    std::vector<SceneChunk> TakeChunks() { return std::move(m_chunks); }
    // The normal of the model's last face once its chunk is out: the current
    // normal after the model is drawn.
    const std::optional<Vec3f>& lastNormal() const { return m_lastNormal; }
    int standInCells() const { return m_standInCells; }

private:
    enum class Phase { StandIn, Edges, Chunks, Done };
    struct Shape {
        bool pointsOnly;
        bool useFiltered;
        const void* points;
        const void* filtered;
        const void* triangles;
        std::size_t pointCount, filteredCount, triangleCount;
        bool operator==(const Shape&) const = default;
    };
    static Shape ShapeOf(const ModelStore& store);
    void NextPhase();

    SceneBuildOptions m_options;
    Shape m_shape;
    Phase m_phase = Phase::StandIn;
    std::size_t m_next = 0;
    std::optional<StandInBuilder> m_standInBuilder;
    std::optional<FirstEdgeFinder> m_edgeFinder;
    std::vector<std::uint8_t> m_edges;
    bool m_standInReady = false;
    int m_standInCells = 0;
    StandInArrays m_standIn;
    std::vector<SceneChunk> m_chunks;
    std::optional<Vec3f> m_lastNormal;
};

}  // namespace pavio
