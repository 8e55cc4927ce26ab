/*
 * Swaps a whole new model into memory and keeps the view data derived from it in step. An import
 * feeds a BoundsTracker, then LoadModel moves the arrays in, records the file, has the tracker
 * store box, centre and scale, and raises the change flags last. MarkModelTessellated raises fewer
 * flags and leaves the choice between full and filtered points as it was.
 */
#include "model/ModelStore.h"

#include <utility>

#include "parallel/Threads.h"

namespace pavio {

void ModelStore::ResetModel() {
    // Release the memory, not just the size: a New after a big model must give it back.
    std::vector<ModelPoint>().swap(points);
    std::vector<ModelTriangle>().swap(triangles);
    filePath.clear();
    pointFileIdentity.reset();
    dataLoaded = false;
    shift = {};
}

void ModelStore::SetCurrentFile(std::string name, std::string path) {
    fileName = std::move(name);
    filePath = std::move(path);
}

std::string ModelStore::CurrentDirectory() const {
    // The name has to be the tail of the path: "/data/a.pnt" less "a.pnt" leaves "/data/",
    // separator included. ResetModel empties the path but keeps the name, and without this test
    // the subtraction would wrap around.
    if (filePath.size() < fileName.size()) return {};
    return filePath.substr(0, filePath.size() - fileName.size());
}

std::span<const ModelPoint> ModelStore::ActivePoints() const {
    return useFiltered ? std::span<const ModelPoint>(filteredPoints) : std::span<const ModelPoint>(points);
}

void ModelStore::MarkModelLoaded(bool pointsOnlyModel) {
    pointsOnly = pointsOnlyModel;
    modelChanged = true;
    resetViewPending = true;
    dataLoaded = true;
    // A filtered copy of the previous model would otherwise still be what ActivePoints returns.
    useFiltered = false;
}

void ModelStore::LoadModel(std::vector<ModelPoint> newPoints, std::vector<ModelTriangle> newTriangles,
                           const BoundsTracker& bounds, std::string name, std::string path, bool pointsOnlyModel,
                           const Shift& newShift) {
    points = std::move(newPoints);
    triangles = std::move(newTriangles);
    shift = newShift;
    SetCurrentFile(std::move(name), std::move(path));
    pointFileIdentity.reset();  // the point import records it once it has read its file
    bounds.Store(*this);
    MarkModelLoaded(pointsOnlyModel);
}

void ModelStore::MarkModelTessellated() {
    pointsOnly = false;
    modelChanged = true;
    resetViewPending = true;
}

void BoundsTracker::Reset() {
    // Inverted limits, so that the first coordinate between them replaces both minimum and
    // maximum.
    minX = minY = minZ = kStart;
    maxX = maxY = maxZ = -kStart;
}

void BoundsTracker::Store(ModelStore& store) const {
    store.bboxMin = {minX, minY, minZ};
    store.bboxMax = {maxX, maxY, maxZ};
    const float dx = maxX - minX;
    const float dy = maxY - minY;
    const float dz = maxZ - minZ;
    float largest = dx > dy ? dx : dy;
    largest = largest > dz ? largest : dz;
    store.centre = {(minX + maxX) * 0.5f, (minY + maxY) * 0.5f, (minZ + maxZ) * 0.5f};
    // Brings the longest side to 2 units: a box of 4 by 2 by 1 gives 0.5.
    store.scale = 2.0f / largest;
}

void AddBoundsInOrder(std::span<const ModelPoint> points, BoundsTracker& bounds) {
    std::vector<BoundsTracker> parts(parallel::ParallelSlots(points.size(), 1 << 16));
    parallel::ForEachChunk(points.size(), parts.size(), [&](std::size_t k, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) parts[k].Add(points[i].x, points[i].y, points[i].z);
    });
    // Merging in order keeps the sequential result, down to which of two equal zeros is kept.
    for (const auto& part : parts) bounds.Merge(part);
}

}  // namespace pavio
