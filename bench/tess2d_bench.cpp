// The 2D tessellation on 1,000,000 points against Triangle's own program
// (`triangle -Q` on the same tri.node) and against the library call alone,
// all measured in this run; plus the near-point filter at a tolerance that
// removes about 10 % of the points. First, the whole processes on 4,000,000
// points: `pavio-batch --import-points F --tess2d` against `triangle -Q` on
// the same points as a node file, their peak resident memory and time, on all
// cores and on two (taskset).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/BenchUserInterface.h"
#include "model/CPavio11Doc.h"
#include "tess2d/DelaunayLibrary.h"
#include "tess2d/ExchangeFiles.h"
#include "tess2d/NearPointFilter.h"
#include "textio/AtomicTextWriter.h"
#include "textio/PointList.h"

namespace {

using namespace pavio;

using bench::Best;
using bench::Seconds;

std::string Self() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::vector<ModelPoint> RandomSet(std::size_t n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> xy(0.0f, 1000.0f), z(0.0f, 10.0f);
    std::vector<ModelPoint> points(n);
    for (auto& p : points) p = {xy(rng), xy(rng), z(rng)};
    return points;
}

std::vector<ModelPoint> TerrainSet(std::size_t n, unsigned seed = 2) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> xy(0.0f, 1000.0f);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<ModelPoint> points(n);
    for (auto& p : points) {
        const float x = xy(rng), y = xy(rng);
        const float z =
            40.0f * std::sin(x / 160.0f) * std::cos(y / 210.0f) + 15.0f * std::sin((x + y) / 70.0f) + noise(rng);
        p = {x, y, z};
    }
    return points;
}

// The tolerance at which the filter removes close to 10 % of the points.
double TenPercentTolerance(const std::vector<ModelPoint>& points) {
    double low = 1e-3, high = 10.0;
    for (int i = 0; i < 30; ++i) {
        const double mid = std::sqrt(low * high);
        auto removed = tess2d::NearPointRemovedMask(points, mid);
        const double share =
            static_cast<double>(std::count(removed.begin(), removed.end(), 1)) / static_cast<double>(points.size());
        if (std::fabs(share - 0.10) < 0.002) return mid;
        (share < 0.10 ? low : high) = mid;
    }
    return std::sqrt(low * high);
}

void Run(const char* name, std::vector<ModelPoint> points, int runs) {
    ModelStore store;
    bench::BenchUserInterface ui;
    CPavio11Doc doc(store, ui);
    store.points = points;

    double command = 1e300;
    Report2D report;  // the report of the fastest run
    for (int r = 0; r < runs; ++r) {
        const double seconds = Seconds([&] {
            if (!doc.OnTessellation2D()) std::fprintf(stderr, "command failed: %s\n", ui.lastMessage.c_str());
        });
        if (seconds < command) {
            command = seconds;
            report = ui.report2D;
        }
    }
    const std::size_t triangles = store.triangles.size();

    double reference = Best(runs, [] {
        if (std::system("triangle -Q tri > /dev/null") != 0) std::fprintf(stderr, "triangle failed\n");
    });

    Tess2DOptions options;
    InitOnOpen(options);
    // The values the command gives the library: those of its "tri.node".
    const std::vector<double> xy = tess2d::NodeCoordinates(points, {});
    double library = Best(runs, [&] { tess2d::Triangulate(xy, options); });
    const double nodeFile = Best(runs, [&] {
        textio::AtomicTextWriter out("bench.node");
        out.Open();
        tess2d::PutNodeFile(out, points, {});
        out.Commit();
    });
    auto mesh = tess2d::Triangulate(xy, options);
    const double vertexFile = Best(runs, [&] {
        textio::AtomicTextWriter out("bench.1.node");
        out.Open();
        tess2d::PutVertexFile(out, points, mesh.hullMarkers);
        out.Commit();
    });
    const double elementFile = Best(runs, [&] {
        textio::AtomicTextWriter out("bench.1.ele");
        out.Open();
        tess2d::PutElementFile(out, mesh.corners.get(), mesh.triangleCount);
        out.Commit();
    });

    const double tolerance = TenPercentTolerance(points);
    std::size_t removedCount = 0;
    double filter = Best(runs, [&] {
        auto removed = tess2d::NearPointRemovedMask(points, tolerance);
        removedCount = static_cast<std::size_t>(std::count(removed.begin(), removed.end(), 1));
    });

    std::printf("%s: %zu points, %zu triangles\n", name, points.size(), triangles);
    std::printf("  command (tri.node, triangulation, tri.1.node, tri.1.ele, triangles): %.3f s\n", command);
    std::printf("    report: formatting %.3f s, tessellation %.3f s\n", report.formatTime, report.tessTime);
    std::printf("    pieces alone: tri.node %.3f s, tri.1.node %.3f s, tri.1.ele %.3f s\n", nodeFile, vertexFile,
                elementFile);
    std::printf("  triangle -Q on the same tri.node:                                  %.3f s\n", reference);
    std::printf("  library call alone:                                                %.3f s\n", library);
    std::printf("  ratio command / triangle -Q:    %.2f   (goal <= 0.80)\n", command / reference);
    std::printf("  ratio command / library call:   %.2f   (goal <= 1.15)\n", command / library);
    std::printf("  filter, tolerance %.4f, %.1f %% removed: %.3f s; ratio filter / library call: %.2f (goal < 1)\n",
                tolerance, 100.0 * static_cast<double>(removedCount) / static_cast<double>(points.size()), filter,
                filter / library);
}

// One whole process: wall time from start to exit, peak resident memory.
struct ProcessRun {
    double seconds = 1e300;
    double peakMiB = 0;
    bool ok = true;
};

// Runs `args` (through taskset on `cores` unless empty), its output thrown
// away; the best time and the highest peak of `runs`. This process holds
// only a few megabytes when it forks, so the peak is the program's own.
ProcessRun RunProcess(std::vector<std::string> args, const std::string& cores, int runs) {
    if (!cores.empty()) args.insert(args.begin(), {"taskset", "-c", cores});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ProcessRun best;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        std::fflush(nullptr);  // nothing buffered here goes out twice from the child
        const pid_t pid = fork();
        if (pid == 0) {
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return {1e300, 0, false};
        best.seconds =
            std::min(best.seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        best.peakMiB = std::max(best.peakMiB, static_cast<double>(usage.ru_maxrss) / 1024.0);
        best.ok &= WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!best.ok) std::fprintf(stderr, "failed: %s\n", args[cores.empty() ? 0 : 3].c_str());
    return best;
}

// The same points as Pavio's point file and as Triangle's node file, written
// a chunk at a time so that this process stays small.
void WritePointAndNodeFiles(const char* set, std::size_t n) {
    textio::AtomicTextWriter points("peak.pnt"), nodes("peak.node");
    points.Open();
    nodes.Open();
    points.PutInt(static_cast<std::int64_t>(n));
    points.Put("\n");
    nodes.PutInt(static_cast<std::int64_t>(n));
    nodes.Put(" 2 0 0\n");
    constexpr std::size_t kChunk = 1 << 18;
    for (std::size_t begin = 0; begin < n; begin += kChunk) {
        // Each chunk from a seed of its own: the same points whatever else runs.
        const std::size_t count = std::min(kChunk, n - begin);
        std::vector<ModelPoint> chunk =
            std::strcmp(set, "terrain") == 0 ? TerrainSet(count, 100 + begin) : RandomSet(count, 100 + begin);
        textio::WriteLines(points, count, textio::kMaxPointLine,
                           [&](std::size_t i, char* p) { return textio::FormatPointLine(chunk[i], p); });
        // What the point file gives back, six decimals, as Triangle reads it.
        textio::WriteLines(nodes, count, 24 + textio::kMaxPointLine, [&](std::size_t i, char* p) {
            p = textio::FormatInt(static_cast<std::int64_t>(begin + i + 1), p);
            *p++ = ' ';
            p = textio::FormatFixed6(chunk[i].x, p);
            *p++ = ' ';
            p = textio::FormatFixed6(chunk[i].y, p);
            *p++ = '\n';
            return p;
        });
    }
    points.Commit();
    nodes.Commit();
}

// Whole processes on `n` points: the 2D command from the point file against
// `triangle -Q` on the node file (goal: peak at most 1.3 times Triangle's, no slower).
void PeakMemory(std::size_t n, int runs) {
    const std::string batch =
        (std::filesystem::path(Self()).parent_path().parent_path() / "bin" / "pavio-batch").string();
    std::printf("whole processes on %zu points, best time and highest peak of %d runs; \"2 cores\" is taskset -c 0,1\n",
                n, runs);
    for (const char* set : {"random", "terrain"}) {
        WritePointAndNodeFiles(set, n);
        for (const char* cores : {"", "0,1"}) {
            const ProcessRun pavio = RunProcess({batch, "--import-points", "peak.pnt", "--tess2d"}, cores, runs);
            const ProcessRun triangle = RunProcess({"triangle", "-Q", "peak.node"}, cores, runs);
            const char* name = *cores ? "2 cores" : "all cores";
            std::printf("  %-7s %-9s pavio-batch --tess2d %7.2f s %6.0f MiB   triangle -Q %7.2f s %6.0f MiB\n", set,
                        name, pavio.seconds, pavio.peakMiB, triangle.seconds, triangle.peakMiB);
            std::printf("  %-7s %-9s ratio peak %.2f (goal <= 1.30), time %.2f (goal <= 1)%s\n", set, name,
                        pavio.peakMiB / triangle.peakMiB, pavio.seconds / triangle.seconds,
                        pavio.ok && triangle.ok ? "" : "  FAILED");
            std::fflush(stdout);
        }
    }
    for (const char* f : {"peak.pnt", "peak.node", "peak.1.node", "peak.1.ele", "tri.node", "tri.1.node", "tri.1.ele"})
        std::filesystem::remove(f);
}

// The filter where a pairwise loop would be at its worst or a grid could
// degenerate: everything within the tolerance, a dense chain, a huge extent.
void FilterStress(std::size_t n) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), wide(-3e38f, 3e38f);
    struct Case {
        const char* name;
        double tolerance;
        std::function<ModelPoint(std::size_t)> point;
    };
    const Case cases[] = {
        {"all within the tolerance of the first", 0.5,
         [&](std::size_t) {
             return ModelPoint{unit(rng) * 0.2f, unit(rng) * 0.2f, 0};
         }},
        {"chain spaced at a tenth of the tolerance", 1.0,
         [](std::size_t i) {
             return ModelPoint{static_cast<float>(i) * 0.1f, 0, 0};
         }},
        {"coordinates up to 3e38, tolerance 1e-4", 1e-4,
         [&](std::size_t) {
             return ModelPoint{wide(rng), wide(rng), wide(rng)};
         }},
    };
    for (const Case& c : cases) {
        std::vector<ModelPoint> points(n);
        for (std::size_t i = 0; i < n; ++i) points[i] = c.point(i);
        std::size_t removedCount = 0;
        const double seconds = Seconds([&] {
            auto removed = tess2d::NearPointRemovedMask(points, c.tolerance);
            removedCount = static_cast<std::size_t>(std::count(removed.begin(), removed.end(), 1));
        });
        std::printf("  filter stress, %s: %.3f s, %zu of %zu removed\n", c.name, seconds, removedCount, n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t n = 1'000'000;
    int runs = 3;
    std::size_t peakPoints = 4'000'000;
    if (argc > 1) n = static_cast<std::size_t>(std::atol(argv[1]));
    if (argc > 2) runs = std::atoi(argv[2]);
    if (argc > 3) peakPoints = static_cast<std::size_t>(std::atol(argv[3]));
    const auto dir = std::filesystem::temp_directory_path() / ("pavio-tess2d-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    if (peakPoints > 0) PeakMemory(peakPoints, runs);
    if (n == 0) {
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(dir);
        return 0;
    }
    Run("random", RandomSet(n), runs);
    Run("terrain", TerrainSet(n), runs);
    FilterStress(n);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    return 0;
}
