// The only file that sees triangle.h. The library's fatal exits (triexit) and
// its allocator (trimalloc, trifree) are exported routines that it calls
// through the dynamic linker, so the definitions below take their place:
// allocation failures become an exception that unwinds out of the library,
// and every block it still held is freed here.
#include "tess2d/DelaunayLibrary.h"

#include <atomic>
#include <cfenv>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "parallel/Threads.h"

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
    // Called at the second allocation of a call: the first is the block of
    // all the input vertices, which the library fills from the input before
    // it asks for anything else, so the input is no longer read from then on.
    std::function<void()> inputCopied;
    int callAllocations = 0;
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

namespace {

// Mixes a vertex number into 64 bits, one to one: sums of distinct numbers'
// mixes cancel only by chance.
std::uint64_t Mixed(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// One call of the library on `xy` with `switches`, its failures freeing all
// it allocated; `inputCopied` as in Allocations.
triangulateio Call(std::span<const double> xy, std::string switches, std::function<void()> inputCopied) {
    Allocations& a = State();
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
    a.callAllocations = 0;
    a.inputCopied = std::move(inputCopied);
    auto endCall = [&] {
        std::fesetenv(&environment);
        a.tracking = false;
        a.inputCopied = nullptr;
    };
    try {
        triangulate(switches.data(), &in, &out, nullptr);
    } catch (...) {
        endCall();
        FreeAll(a);  // the output arrays and the library's pools alike
        throw;
    }
    endCall();
    a.live.clear();  // what is left are the output arrays, the caller's now
    return out;
}

std::string SwitchesFor(std::span<const double> xy, const Tess2DOptions& options) {
    // Divide and conquer crashes when every vertex lies on the same spot;
    // incremental insertion gives the same empty triangulation.
    bool allEqual = true;
    for (std::size_t i = 2; i + 1 < xy.size() && allEqual; i += 2) allEqual = xy[i] == xy[0] && xy[i + 1] == xy[1];
    // Quiet; no switch that adds, moves or drops vertices.
    std::string switches = "Q";
    if (options.incremental() || allEqual) switches += 'i';
    if (options.verticalCuts()) switches += 'l';
    return switches;
}

// The vertices are left out of the library's output ("N"): they are the
// input's, and their hull markers follow from the triangles, so the library's
// copy of them never sits beside its working mesh. Only where there are no
// triangles (all vertices on a line) does it mark vertices by rules of its
// own: then it is asked again for them, on `again()`'s coordinates.
DelaunayMesh Run(std::span<const double> xy, const Tess2DOptions& options, std::function<void()> inputCopied,
                 const std::function<std::span<const double>()>& again, bool boundaryMarkers) {
    std::lock_guard<std::mutex> lock(CallMutex());
    const std::size_t vertexCount = xy.size() / 2;
    const std::string switches = SwitchesFor(xy, options);
    const triangulateio out = Call(xy, switches + 'N', std::move(inputCopied));

    DelaunayMesh mesh;
    mesh.corners.reset(out.trianglelist);
    mesh.triangleCount = static_cast<std::size_t>(out.numberoftriangles);
    if (mesh.triangleCount > 0) {
        if (boundaryMarkers) mesh.hullMarkers = BoundaryMarkers(mesh.corners.get(), mesh.triangleCount, vertexCount);
        return mesh;
    }
    const triangulateio own = Call(again(), switches, {});
    const LibraryArray markers(own.pointmarkerlist), corners(own.trianglelist);
    trifree(own.pointlist);
    mesh.hullMarkers.assign(markers.get(), markers.get() + own.numberofpoints);
    return mesh;
}

}  // namespace

DelaunayMesh Triangulate(std::span<const double> xy, const Tess2DOptions& options) {
    auto same = [xy] { return xy; };
    return Run(xy, options, {}, same, true);
}

DelaunayMesh Triangulate(std::vector<double>&& xy, const Tess2DOptions& options,
                         const std::function<std::vector<double>()>& again) {
    std::vector<double> input = std::move(xy);
    auto release = [&input] { std::vector<double>().swap(input); };
    auto restore = [&]() -> std::span<const double> {
        if (input.empty()) input = again();
        return input;
    };
    return Run(input, options, release, restore, false);
}

std::vector<std::uint8_t> BoundaryMarkers(const int* corners, std::size_t triangleCount, std::size_t vertexCount) {
    // Around an inner vertex every neighbour follows it in one triangle and
    // precedes it in another; around a boundary vertex the fan's first and
    // last neighbours are left over. The mixed numbers of the neighbours that
    // follow less those that precede add up to zero only for the first.
    std::vector<std::uint64_t> balance(vertexCount, 0);
    const std::size_t chunks = parallel::ParallelSlots(triangleCount, 1 << 16);
    parallel::ForEachChunk(triangleCount, chunks, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            const int* c = corners + 3 * t;
            for (int k = 0; k < 3; ++k) {
                const auto v = static_cast<std::size_t>(c[k] - 1);
                const auto next = static_cast<std::uint64_t>(c[(k + 1) % 3]);
                const auto previous = static_cast<std::uint64_t>(c[(k + 2) % 3]);
                std::atomic_ref<std::uint64_t>(balance[v])
                    .fetch_add(Mixed(next) - Mixed(previous), std::memory_order_relaxed);
            }
        }
    });
    std::vector<std::uint8_t> markers(vertexCount);
    parallel::ForEachChunk(vertexCount, parallel::ParallelSlots(vertexCount, 1 << 16),
                           [&](std::size_t, std::size_t begin, std::size_t end) {
                               for (std::size_t v = begin; v < end; ++v) markers[v] = balance[v] != 0;
                           });
    return markers;
}

}  // namespace pavio::tess2d

// ---- replacements for the library's exported allocator and exit ----

extern "C" {

VOID* trimalloc(int size) {  // NOLINT(readability-identifier-naming): the library's name
    using pavio::tess2d::DelaunayError;
    auto& a = pavio::tess2d::State();
    if (a.failIn > 0 && --a.failIn == 0) throw DelaunayError(DelaunayError::Kind::OutOfMemory, "out of memory");
    if (a.tracking && ++a.callAllocations == 2 && a.inputCopied) a.inputCopied();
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
