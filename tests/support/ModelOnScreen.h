// A model on screen before a command runs, and what it takes to hold a failed
// command to its promise: the store exactly as it was, no wait cursor or waiting
// dialog left open.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ModelStore.h"
#include "tests/support/FakeUserInterface.h"

namespace pavio::testing {

// Four points, two triangles, the filtered copy in use, a current file and the
// change flags cleared, as an earlier command would have left them.
void PutModelOnScreen(ModelStore& store, const std::string& name = "before.mdl",
                      const std::string& path = "/before/before.mdl");

// Everything a command may change in the store.
struct StoreState {
    explicit StoreState(const ModelStore& store);
    bool operator==(const StoreState&) const = default;

    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    std::vector<ModelPoint> filteredPoints;
    std::string fileName;
    std::string filePath;
    double tolerance;
    std::vector<bool> flags;    // useFiltered, dataLoaded, pointsOnly, modelChanged, resetViewPending
    std::vector<Vec3f> bounds;  // bboxMin, bboxMax, centre
    float scale;
    std::array<double, 3> shift;
    std::optional<FileIdentity> pointFileIdentity;
};

// Which parts of the store differ from `before`, or success.
::testing::AssertionResult SameStore(const StoreState& before, const ModelStore& after);

// The store as `before` and the person's screen at rest: no wait cursor, no waiting dialog.
::testing::AssertionResult LeftAsItWas(const StoreState& before, const ModelStore& after, const FakeUserInterface& ui);

}  // namespace pavio::testing
