// The 2D tessellation on 1,000,000 points against Triangle's own program
// (`triangle -Q` on the same tri.node) and against the library call alone,
// all measured in this run; plus the near-point filter at a tolerance that
// removes about 10 % of the points.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

namespace {

using namespace pavio;

using bench::Best;
using bench::Seconds;

std::vector<ModelPoint> RandomSet(std::size_t n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> xy(0.0f, 1000.0f), z(0.0f, 10.0f);
    std::vector<ModelPoint> points(n);
    for (auto& p : points) p = {xy(rng), xy(rng), z(rng)};
    return points;
}

std::vector<ModelPoint> TerrainSet(std::size_t n) {
    std::mt19937 rng(2);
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
        tess2d::PutVertexFile(out, xy, mesh.hullMarkers.get());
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
    if (argc > 1) n = static_cast<std::size_t>(std::atol(argv[1]));
    if (argc > 2) runs = std::atoi(argv[2]);
    const auto dir = std::filesystem::temp_directory_path() / "pavio-tess2d-bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    Run("random", RandomSet(n), runs);
    Run("terrain", TerrainSet(n), runs);
    FilterStress(n);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    return 0;
}
