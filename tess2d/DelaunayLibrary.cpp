// The only file that sees triangle.h. The library's fatal exits (triexit) and
// its allocator (trimalloc, trifree) are exported routines that it calls
// through the dynamic linker, so the definitions below take their place:
// allocation failures become an exception that unwinds out of the library,
// and every block it still held is freed here.
#include "tess2d/DelaunayLibrary.h"

#include <cfenv>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

extern "C" {
#include <triangle.h>
}

namespace pavio::tess2d {
namespace {

struct Allocations {
    std::unordered_set<void*> live;  // blocks handed out during the current call
    bool tracking = false;
    std::int64_t count = 0;   // all blocks alive, tracked or not
    std::int64_t failIn = 0;  // test seam: fail the n-th allocation from now
};

Allocations& State() {
    static Allocations state;
    return state;
}

// The library keeps its exact-arithmetic constants and its random seed in
// globals: one call at a time.
std::mutex& CallMutex() {
    static std::mutex mutex;
    return mutex;
}

void FreeAll(Allocations& a) {
    for (void* p : a.live) {
        std::free(p);
        --a.count;
    }
    a.live.clear();
}

}  // namespace

void LibraryFree::operator()(int* p) const { trifree(p); }

void FailLibraryAllocation(std::int64_t n) { State().failIn = n; }
std::int64_t LiveLibraryAllocations() { return State().count; }

DelaunayMesh Triangulate(std::span<const double> xy, const Tess2DOptions& options) {
    std::lock_guard<std::mutex> lock(CallMutex());
    Allocations& a = State();

    // Divide and conquer crashes when every vertex lies on the same spot;
    // incremental insertion gives the same empty triangulation.
    bool allEqual = true;
    for (std::size_t i = 2; i + 1 < xy.size() && allEqual; i += 2) allEqual = xy[i] == xy[0] && xy[i + 1] == xy[1];

    std::string switches = "Q";  // quiet; no switch that adds, moves or drops vertices
    if (options.incremental() || allEqual) switches += 'i';
    if (options.verticalCuts()) switches += 'l';

    triangulateio in{};
    triangulateio out{};
    in.pointlist = const_cast<double*>(xy.data());  // only read
    in.numberofpoints = static_cast<int>(xy.size() / 2);

    // The library sets the x87 control word for its exact arithmetic (double
    // precision, invalid and overflow traps unmasked) and never restores it:
    // the rest of the program needs its own back.
    std::fenv_t environment;
    std::fegetenv(&environment);
    a.tracking = true;
    try {
        triangulate(switches.data(), &in, &out, nullptr);
    } catch (...) {
        std::fesetenv(&environment);
        a.tracking = false;
        FreeAll(a);  // the output arrays and the library's pools alike
        throw;
    }
    std::fesetenv(&environment);
    a.tracking = false;
    a.live.clear();  // what is left are the output arrays, owned by the mesh now

    DelaunayMesh mesh;
    mesh.corners.reset(out.trianglelist);
    mesh.triangleCount = static_cast<std::size_t>(out.numberoftriangles);
    mesh.hullMarkers.reset(out.pointmarkerlist);
    mesh.vertexCount = static_cast<std::size_t>(out.numberofpoints);
    trifree(out.pointlist);  // the input coordinates again
    return mesh;
}

}  // namespace pavio::tess2d

// ---- replacements for the library's exported allocator and exit ----

extern "C" {

VOID* trimalloc(int size) {  // NOLINT(readability-identifier-naming): the library's name
    using pavio::tess2d::DelaunayError;
    auto& a = pavio::tess2d::State();
    if (a.failIn > 0 && --a.failIn == 0) throw DelaunayError(DelaunayError::Kind::OutOfMemory, "out of memory");
    // The library passes sizes as int and its own allocator reads them as unsigned.
    void* p = std::malloc(size ? static_cast<unsigned int>(size) : 1u);
    if (!p) throw DelaunayError(DelaunayError::Kind::OutOfMemory, "out of memory");
    if (a.tracking) {
        try {
            a.live.insert(p);
        } catch (const std::bad_alloc&) {
            std::free(p);
            throw DelaunayError(DelaunayError::Kind::OutOfMemory, "out of memory");
        }
    }
    ++a.count;
    return p;
}

void trifree(VOID* memptr) {
    if (!memptr) return;
    auto& a = pavio::tess2d::State();
    if (a.tracking) a.live.erase(memptr);
    --a.count;
    std::free(memptr);
}

void triexit(int /*status*/) {  // NOLINT(readability-identifier-naming): the library's name
    // Reached only on the library's internal errors: never end the process.
    throw pavio::tess2d::DelaunayError(pavio::tess2d::DelaunayError::Kind::Internal, "internal error");
}

}  // extern "C"
