// What sharing a working directory safely costs the 2D and 3D commands on
// 1,000,000 points: each command through the document (the working
// directory's lock, the imported-file and identity checks, the handover of
// the point file) against its pipeline called alone on the same points, which
// is what the command ran before; the lock and checks alone, many times; and
// the tetrahedralizer's start by fork and exec against posix_spawn, from a
// process that holds the points.
//
//     bench_exchange_bench [POINTS] [RUNS]      (1,000,000 and the best of 3 by default)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchTable.h"
#include "bench/BenchTiming.h"
#include "bench/BenchUserInterface.h"
#include "formats/PointFile.h"
#include "model/CPavio11Doc.h"
#include "tess2d/Pipeline.h"
#include "tess3d/ChildProcess.h"
#include "tess3d/Pipeline.h"
#include "textio/PointList.h"

extern char** environ;

namespace {

using namespace pavio;
using bench::Best;
using bench::Seconds;

std::vector<ModelPoint> RandomSet(std::size_t n) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1000.0f);
    std::vector<ModelPoint> points(n);
    for (auto& p : points) p = {u(rng), u(rng), u(rng)};
    return points;
}

void PrintRatio(const char* what, double measured, double reference) {
    std::printf("%-58s %12.6f s  %12.6f s  ratio %.4f\n", what, measured, reference, measured / reference);
}

// /bin/true started and reaped by posix_spawn, as the child was started before.
void SpawnTrue() {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    waitpid(pid, &status, 0);
}

void ChildTrue() {
    tess3d::ChildProcess child("/bin/true", {}, "", {{}, true});
    while (child.Running()) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const auto work = std::filesystem::temp_directory_path() / ("pavio-exchange-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    std::printf("%zu points, %u cores, best of %d\n", n, std::thread::hardware_concurrency(), runs);
    std::printf("%-58s %12s  %12s\n", "", "Pavio", "reference");

    ModelStore store;
    bench::BenchUserInterface ui;
    CPavio11Doc doc(store, ui);
    doc.tetrahedralizerProgram = PAVIO_DEWALL;
    {
        const std::vector<ModelPoint> points = RandomSet(n);
        textio::AtomicTextWriter out("set.pnt");
        out.Open();
        textio::WritePointList(out, std::span<const ModelPoint>(points), nullptr);
        out.Commit();
    }
    ui.file = "set.pnt";
    if (!doc.OnImportPoints()) return 1;
    const std::vector<ModelPoint> points = store.points;

    // ---- 2D: the command against its pipeline ----
    Tess2DOptions options;
    InitOnOpen(options);
    QuietDialogs quiet;
    double command2D = 1e300, pipeline2D = 1e300;
    for (int r = 0; r < runs; ++r) {
        pipeline2D = std::min(pipeline2D, Seconds([&] { tess2d::RunTessellation2D(points, options, 0.5, "", quiet); }));
        command2D = std::min(command2D, Seconds([&] {
                                 if (!doc.OnTessellation2D()) std::exit(1);
                             }));
    }
    PrintRatio("2D command (lock, checks) / 2D pipeline alone", command2D, pipeline2D);
    bench::TableRow("2D command with its lock and checks (1M random points)", "the 2D pipeline alone", command2D,
                    pipeline2D);

    // ---- 3D: the command against its pipeline, the point file handed over by both ----
    double command3D = 1e300, pipeline3D = 1e300;
    tess3d::Tess3DSettings settings;
    InitOnOpen(settings.options);  // as the command's dialog answers
    settings.pointFile = store.filePath;
    settings.program = PAVIO_DEWALL;
    for (int r = 0; r < runs; ++r) {
        tess3d::ResetHandshake("");
        pipeline3D = std::min(pipeline3D, Seconds([&] { tess3d::RunTessellation3D(points, settings, "", quiet); }));
        // Each run tessellates the points as imported: they are the point file's again.
        store.LoadModel(points, {}, BoundsTracker(), store.fileName, store.filePath, true);
        store.pointFileIdentity = IdentityOf(store.filePath);
        command3D = std::min(command3D, Seconds([&] {
                                 if (!doc.OnTessellation3D()) std::exit(1);
                             }));
    }
    PrintRatio("3D command (lock, checks, identity) / 3D pipeline alone", command3D, pipeline3D);
    bench::TableRow("3D command with its lock and checks (1M random points)", "the 3D pipeline alone", command3D,
                    pipeline3D);

    // ---- the dataset in full precision against six decimals, and against the 3D command ----
    // Random floats below 1000 read back from their six decimals (the dataset is as it was); a set
    // 0.0001 wide needs the shortest texts. The extra time is set against the 3D pipeline that
    // writes its dataset (no point file handed over).
    {
        tess3d::Tess3DSettings withDataset = settings;
        withDataset.pointFile.reset();
        double pipelineWithDataset = 1e300;
        for (int r = 0; r < runs; ++r) {
            tess3d::ResetHandshake("");
            pipelineWithDataset = std::min(pipelineWithDataset,
                                           Seconds([&] { tess3d::RunTessellation3D(points, withDataset, "", quiet); }));
        }
        std::vector<ModelPoint> narrow = points;
        for (ModelPoint& p : narrow) p = {1.0f + p.x * 1e-7f, 2.0f + p.y * 1e-7f, 3.0f + p.z * 1e-7f};
        const std::pair<const char*, const std::vector<ModelPoint>*> sets[] = {{"below 1000", &points},
                                                                               {"0.0001 wide", &narrow}};
        for (const auto& named : sets) {
            const char* name = named.first;
            const std::vector<ModelPoint>* set = named.second;
            double exact = 1e300, fixed = 1e300;
            auto write = [&](bool full) {
                textio::AtomicTextWriter out("dataset.bench");
                out.Open();
                if (full) textio::WriteExactPointList(out, std::span<const ModelPoint>(*set));
                else textio::WritePointList(out, std::span<const ModelPoint>(*set), nullptr);
                out.Commit();
            };
            for (int r = 0; r < runs; ++r) {
                fixed = std::min(fixed, Seconds([&] { write(false); }));
                exact = std::min(exact, Seconds([&] { write(true); }));
            }
            const std::string what = std::string("dataset, full precision / six decimals (") + name + ")";
            PrintRatio(what.c_str(), exact, fixed);
            const std::string extra = std::string("full precision's extra / 3D pipeline with dataset (") + name + ")";
            PrintRatio(extra.c_str(), exact - fixed, pipelineWithDataset);
        }
    }

    // ---- the lock and the checks alone ----
    const int rounds = 1000;
    const double lockAndChecks = Seconds([&] {
                                     for (int k = 0; k < rounds; ++k) {
                                         const CPavio11Doc::WorkingDirectoryHold hold(doc);
                                         CheckNotImportedFile("", {"swap.tmp", "result.ttr", "dataset.tmp"}, store);
                                         if (IdentityOf(store.filePath) != store.pointFileIdentity) std::exit(1);
                                     }
                                 }) /
                                 rounds;
    PrintRatio("lock, checks and identity, one run / 2D pipeline alone", lockAndChecks, pipeline2D);
    PrintRatio("lock, checks and identity, one run / 3D pipeline alone", lockAndChecks, pipeline3D);

    // ---- the tetrahedralizer's start: fork and exec against posix_spawn ----
    const int starts = 50;
    double forked = 1e300, spawned = 1e300;
    for (int r = 0; r < runs; ++r) {
        spawned = std::min(spawned, Seconds([&] {
                                        for (int k = 0; k < starts; ++k) SpawnTrue();
                                    }) / starts);
        forked = std::min(forked, Seconds([&] {
                                      for (int k = 0; k < starts; ++k) ChildTrue();
                                  }) / starts);
    }
    PrintRatio("a child started and reaped: fork and exec / posix_spawn", forked, spawned);
    PrintRatio("fork and exec's extra time / 3D pipeline alone", forked - spawned, pipeline3D);

    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return 0;
}
