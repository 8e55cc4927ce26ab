/*
 * Sets up a small loaded model and later tells whether a command changed it. A test fills the
 * store, takes a StoreState as a snapshot, runs the command, and compares the store with the
 * snapshot. The comparison names every part that differs, and the wider check also looks at the
 * fake interface for a wait cursor or dialog left behind.
 */
#include "tests/support/ModelOnScreen.h"

#include <cstring>

namespace pavio::testing {
namespace {

// The same bits: a point with an undefined coordinate kept as it was is the same point.
template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    // The empty case is settled first because data() may then be null, which memcmp must not be
    // given.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

}  // namespace

void PutModelOnScreen(ModelStore& store, const std::string& name, const std::string& path) {
    // The fourth point is raised to z = 1, so the model spans 4 by 4 by 1 and its bounds are not
    // flat.
    store.points = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 1}};
    store.triangles = {{0, 1, 2}, {1, 3, 2}};
    store.filteredPoints = store.points;
    BoundsTracker bounds;
    for (const ModelPoint& p : store.points) bounds.Add(p.x, p.y, p.z);
    bounds.Store(store);
    store.SetCurrentFile(name, path);
    store.dataLoaded = true;
    store.useFiltered = true;
    store.pointsOnly = false;
    // Cleared last, after the calls above, so a flag found set later comes from the command under
    // test.
    store.modelChanged = store.resetViewPending = false;
}

// Copies every value, so later changes to the store do not reach the snapshot.
StoreState::StoreState(const ModelStore& s)
    : points(s.points),
      triangles(s.triangles),
      filteredPoints(s.filteredPoints),
      fileName(s.fileName),
      filePath(s.filePath),
      tolerance(s.tolerance),
      flags{s.useFiltered, s.dataLoaded, s.pointsOnly, s.modelChanged, s.resetViewPending},
      bounds{s.bboxMin, s.bboxMax, s.centre},
      scale(s.scale),
      shift(s.shift),
      pointFileIdentity(s.pointFileIdentity) {}

::testing::AssertionResult SameStore(const StoreState& before, const ModelStore& after) {
    const StoreState now(after);
    std::string changed;
    // Collects each difference instead of stopping at the first, giving for example "points, the
    // shift". The defaulted operator== would not do: it compares floats by value, so an unchanged
    // NaN would count as a change.
    auto check = [&](bool same, const char* what) {
        if (!same) changed += std::string(changed.empty() ? "" : ", ") + what;
    };
    check(SameBits(now.points, before.points), "points");
    check(now.triangles == before.triangles, "triangles");
    check(SameBits(now.filteredPoints, before.filteredPoints), "filteredPoints");
    check(now.fileName == before.fileName && now.filePath == before.filePath, "the current file");
    check(now.tolerance == before.tolerance, "tolerance");
    check(now.flags == before.flags, "the flags");
    check(SameBits(now.bounds, before.bounds) && std::memcmp(&now.scale, &before.scale, sizeof now.scale) == 0,
          "the bounds");
    check(now.shift == before.shift, "the shift");
    check(now.pointFileIdentity == before.pointFileIdentity, "the point file the points came from");
    if (changed.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the store changed: " << changed;
}

::testing::AssertionResult LeftAsItWas(const StoreState& before, const ModelStore& after, const FakeUserInterface& ui) {
    ::testing::AssertionResult same = SameStore(before, after);
    // A changed store is reported first; the cursor and dialogs are looked at only when it is
    // intact.
    if (!same) return same;
    if (ui.waitCursorDepth != 0) return ::testing::AssertionFailure() << "the wait cursor was left on";
    if (ui.openWaitDialogs != 0) return ::testing::AssertionFailure() << "a waiting dialog was left open";
    return ::testing::AssertionSuccess();
}

}  // namespace pavio::testing
