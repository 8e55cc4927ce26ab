// The 3D tessellation pieces against references measured in this run: dewall
// (read, tetrahedralize, write) against `tetgen -Q` on the same points, on all
// cores and on two; the boundary faces of the 1,000,000-point result against
// dewall's own time, with their peak memory against the 16-byte face list; and
// the literal quadratic pairing on the largest result it finishes in a minute.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/BenchUserInterface.h"
#include "model/CPavio11Doc.h"
#include "reference/LiteralPairing.h"
#include "tess3d/BoundaryFaces.h"
#include "tess3d/TetrahedraFile.h"
#include "textio/PointList.h"

namespace {

using namespace pavio;
using tess3d::Tetrahedron;

using bench::Best;
using bench::Seconds;

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

std::vector<ModelPoint> RandomSet(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1000.0f);
    std::vector<ModelPoint> points(n);
    for (auto& p : points) p = {u(rng), u(rng), u(rng)};
    return points;
}

// x and y on a jittered 1000 x 1000 grid, z a smooth function: nearly flat.
std::vector<ModelPoint> TerrainSet(std::size_t side) {
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    std::vector<ModelPoint> points;
    points.reserve(side * side);
    for (std::size_t i = 0; i < side; ++i)
        for (std::size_t j = 0; j < side; ++j) {
            const float x = static_cast<float>(i) + jitter(rng), y = static_cast<float>(j) + jitter(rng);
            const float z = 40.0f * std::sin(x / 160.0f) * std::cos(y / 210.0f) + 15.0f * std::sin((x + y) / 70.0f);
            points.push_back({x, y, z});
        }
    return points;
}

void WriteInputs(const std::vector<ModelPoint>& points) {
    textio::AtomicTextWriter dataset("dataset.pnt");
    dataset.Open();
    textio::WritePointList(dataset, std::span<const ModelPoint>(points), nullptr);
    dataset.Commit();
    // The same numbers for tetgen, 0-based.
    textio::AtomicTextWriter node("points.node");
    node.Open();
    node.PutInt(static_cast<std::int64_t>(points.size()));
    node.Put(" 3 0 0\n");
    textio::WriteLines(node, points.size(), 24 + textio::kMaxPointLine, [&](std::size_t i, char* p) {
        p = textio::FormatInt(static_cast<std::int64_t>(i), p);
        *p++ = ' ';
        return textio::FormatPointLine(points[i], p);
    });
    node.Commit();
}

std::vector<Tetrahedron> ReadResult(std::int32_t points) {
    return tess3d::ReadTetrahedraFile("result.ttr", points, nullptr).value_or(std::vector<Tetrahedron>{});
}

std::string Self() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("/proc/self/exe");
}

// Peak resident memory of reading result.ttr and finding its boundary, in a
// fresh process running this program with --peak, above its size before.
long PeakExtractionBytes(std::int32_t points, const std::string& launcher) {
    std::FILE* child = popen((launcher + Self() + " --peak " + std::to_string(points)).c_str(), "r");
    long bytes = -1;
    if (child && std::fscanf(child, "%ld", &bytes) != 1) bytes = -1;
    if (child) pclose(child);
    return bytes;
}

int PeakMain(std::int32_t points) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto tetrahedra = ReadResult(points);
    const auto boundary = tess3d::FindBoundaryFaces(tetrahedra, nullptr);
    getrusage(RUSAGE_SELF, &after);
    std::printf("%ld\n", (after.ru_maxrss - before.ru_maxrss) * 1024);
    return 0;
}

struct Timings {
    double dewall = 0, dewallChecks = 0, tetgen = 0;
};

Timings Measure(const std::string& launcher, int runs) {
    Timings t;
    t.dewall = Best(runs, [&] { Run(launcher + PAVIO_DEWALL " dataset.pnt result.ttr"); });
    t.dewallChecks = Best(runs, [&] { Run(launcher + PAVIO_DEWALL " -c -t dataset.pnt result.ttr"); });
    t.tetgen = Best(runs, [&] { Run(launcher + "tetgen -Q points.node > /dev/null"); });
    return t;
}

void Case(const char* name, const std::vector<ModelPoint>& points, int runs, bool boundary) {
    WriteInputs(points);
    const Timings all = Measure("", runs);
    const Timings two = Measure("taskset -c 0,1 ", runs);
    const auto count = static_cast<std::int32_t>(points.size());
    std::printf("%s: %zu points\n", name, points.size());
    for (const auto& [cores, t, goal] : {std::tuple("all cores", all, 8.0), std::tuple("2 cores  ", two, 2.5)})
        std::printf(
            "  %s: dewall %.3f s (with -c -t %.3f s), tetgen -Q %.3f s -> %.2fx faster (%.2fx with checks; goal %.1fx)\n",
            cores, t.dewall, t.dewallChecks, t.tetgen, t.tetgen / t.dewall, t.tetgen / t.dewallChecks, goal);
    if (!boundary) return;

    Run(PAVIO_DEWALL " dataset.pnt result.ttr");  // the result read below
    std::size_t faces = 0, kept = 0;
    auto extract = [&] {
        const auto tetrahedra = ReadResult(count);
        const auto found = tess3d::FindBoundaryFaces(tetrahedra, nullptr);
        faces = 4 * tetrahedra.size();
        kept = found.triangles.size();
    };
    const double read = Best(runs, [&] { ReadResult(count); });
    const double extraction = Best(runs, extract);
    const double extractionTwo =
        Best(runs, [&] { Run("taskset -c 0,1 " + Self() + " --extract " + std::to_string(count)); });
    const long peak = PeakExtractionBytes(count, "");
    const double faceList = 16.0 * static_cast<double>(faces);
    std::printf(
        "  boundary: %zu faces, %zu kept; read + pairing %.3f s (reading %.3f s) -> %.2f of dewall's time (goal < 1)\n",
        faces, kept, extraction, read, extraction / all.dewall);
    std::printf("            on 2 cores %.3f s (whole process) -> %.2f of dewall's time on 2 cores\n", extractionTwo,
                extractionTwo / two.dewall);
    std::printf("            peak memory %.1f MB = %.2fx the 16-byte face list of %.1f MB (goal <= 2x)\n", peak / 1e6,
                static_cast<double>(peak) / faceList, faceList / 1e6);

    // The whole command, as pavio-batch --tess3d runs it: the point file handed
    // over, dewall with its checks, the handshake, the boundary, the commit.
    ModelStore store;
    bench::BenchUserInterface ui;
    CPavio11Doc doc(store, ui);
    doc.tetrahedralizerProgram = PAVIO_DEWALL;
    BoundsTracker bounds;
    for (const ModelPoint& p : points) bounds.Add(p.x, p.y, p.z);
    store.LoadModel(points, {}, bounds, "dataset.pnt", std::filesystem::absolute("dataset.pnt").string(), true);
    const double command = Best(runs, [&] {
        if (!doc.OnTessellation3D()) std::fprintf(stderr, "command failed: %s\n", ui.lastMessage.c_str());
    });
    std::printf("  whole --tess3d step: %.3f s -> %.2fx dewall with its checks alone (goal <= 2x)\n", command,
                command / all.dewallChecks);
}

// The literal loop on growing Delaunay results until the next size (four times
// the work) would pass a minute.
void LiteralReference(int runs) {
    double last = 0;
    for (std::size_t n = 1000; last * 4.2 < 60.0; n *= 2) {
        WriteInputs(RandomSet(n, 7));
        Run(PAVIO_DEWALL " dataset.pnt result.ttr");
        const auto tetrahedra = ReadResult(static_cast<std::int32_t>(n));
        tess3d::BoundaryFaces literal;
        last = Seconds([&] { literal = tess3d::LiteralPairing(tetrahedra); });
        tess3d::BoundaryFaces fast;
        const double ours = Best(runs, [&] { fast = tess3d::FindBoundaryFaces(tetrahedra, nullptr); });
        std::printf("  literal pairing, %zu points, %zu faces: %.3f s, ours %.5f s -> %.0fx faster%s\n", n,
                    4 * tetrahedra.size(), last, ours, last / ours,
                    fast.triangles == literal.triangles && fast.sharedEntries == literal.sharedEntries
                        ? ""
                        : "  RESULTS DIFFER!");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--peak") return PeakMain(std::atoi(argv[2]));
    if (argc == 3 && std::string(argv[1]) == "--extract") {
        const auto tetrahedra = ReadResult(std::atoi(argv[2]));
        return tess3d::FindBoundaryFaces(tetrahedra, nullptr).triangles.empty() ? 1 : 0;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
    int runs = 3;
    if (argc > 1) runs = std::atoi(argv[1]);
    if (runs < 1) {
        std::fprintf(stderr, "usage: bench_tess3d_bench [RUNS]   (RUNS >= 1, the best of which is kept; default 3)\n");
        return 2;
    }
    const auto dir = std::filesystem::temp_directory_path() / ("pavio-tess3d-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::printf("%u hardware threads\n", std::thread::hardware_concurrency());
    Case("random", RandomSet(100'000, 1), runs, false);
    Case("random", RandomSet(1'000'000, 1), runs, true);
    Case("terrain", TerrainSet(1000), runs, true);
    LiteralReference(runs);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    return 0;
}
