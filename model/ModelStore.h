// The model shared by every subsystem: points, triangles, the filtered copy,
// bounds for the view, the current file and the flags through which the
// document, the main frame and the view tell each other what changed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/WorkingDirectory.h"
#include "textio/ModelTypes.h"

namespace pavio {

class BoundsTracker;

using Shift = std::array<double, 3>;

// How imports choose the global shift: by the rule (formats/StoredCoordinate.h),
// never, or exactly the one given.
struct ShiftChoice {
    enum class Mode { Auto, Off, Fixed };  // no "None": X11 has it as a macro
    Mode mode = Mode::Auto;
    Shift value{0.0, 0.0, 0.0};  // Fixed's
};

class ModelStore {
public:
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    std::vector<ModelPoint> filteredPoints;
    bool useFiltered = false;

    Vec3f bboxMin{0.0f, 0.0f, 0.0f};
    Vec3f bboxMax{0.0f, 0.0f, 0.0f};
    Vec3f centre{0.0f, 0.0f, 0.0f};
    float scale = 0.0f;
    // The global shift: a stored coordinate plus this is the coordinate of the file it came from. Zero
    // unless an import of large coordinates (survey data) took it off to keep the floats' resolution.
    Shift shift{0.0, 0.0, 0.0};
    ShiftChoice shiftChoice;  // what the next imports do

    std::string fileName;
    std::string filePath;
    // The point file the points were read from, as it was then, when they came
    // from one: the 3D tessellation hands that file over while it is unchanged.
    std::optional<FileIdentity> pointFileIdentity;
    double tolerance = 0.5;

    bool dataLoaded = false;
    bool pointsOnly = false;
    bool modelChanged = false;
    bool resetViewPending = false;
    bool lightOn = false;

    // Counts are the sizes of the arrays; they are 32-bit in every file format.
    std::int32_t pointCount() const { return static_cast<std::int32_t>(points.size()); }
    std::int32_t triangleCount() const { return static_cast<std::int32_t>(triangles.size()); }
    std::int32_t filteredCount() const { return static_cast<std::int32_t>(filteredPoints.size()); }

    void ResetModel();
    void SetCurrentFile(std::string name, std::string path);
    std::string CurrentDirectory() const;
    std::span<const ModelPoint> ActivePoints() const;
    void MarkModelLoaded(bool pointsOnlyModel);
    // What every import does once its file was read to the end: the new
    // points and triangles, with their bounds and the shift taken off their
    // coordinates, become the model of `name`.
    void LoadModel(std::vector<ModelPoint> newPoints, std::vector<ModelTriangle> newTriangles,
                   const BoundsTracker& bounds, std::string name, std::string path, bool pointsOnlyModel,
                   const Shift& newShift = {});
    void MarkModelTessellated();
};

// Accumulates the bounding box while an importer reads its points; all in
// 32-bit floats, with no guard on a zero or negative extent.
class BoundsTracker {
public:
    static constexpr float kStart = 999999.875f;

    BoundsTracker() { Reset(); }
    void Reset();
    void Add(float x, float y, float z) {
        if (x > maxX) maxX = x;
        if (x < minX) minX = x;
        if (y > maxY) maxY = y;
        if (y < minY) minY = y;
        if (z > maxZ) maxZ = z;
        if (z < minZ) minZ = z;
    }
    // Takes in the points another tracker saw after this one's: the same result
    // as adding them here one by one.
    void Merge(const BoundsTracker& later) {
        if (later.maxX > maxX) maxX = later.maxX;
        if (later.minX < minX) minX = later.minX;
        if (later.maxY > maxY) maxY = later.maxY;
        if (later.minY < minY) minY = later.minY;
        if (later.maxZ > maxZ) maxZ = later.maxZ;
        if (later.minZ < minZ) minZ = later.minZ;
    }
    void Store(ModelStore& store) const;

    float minX, minY, minZ, maxX, maxY, maxZ;
};

// The bounds of `points` as one tracker fed in order would give them, on several threads.
void AddBoundsInOrder(std::span<const ModelPoint> points, BoundsTracker& bounds);

}  // namespace pavio
