// The 3D tessellation pieces against references measured in this run, on all
// cores and on two (taskset): dewall (read, tetrahedralize, write) with and
// without its checks; CGAL's Delaunay_triangulation_3, sequential and
// parallel, writing the same tetrahedra (bench/reference/cgal_delaunay.cpp);
// `tetgen -Q`; dewall on ten million points, random and terrain, with the
// growth of its time and memory from one million; the boundary faces of the
// 1,000,000-point result against dewall's own time, with their peak memory
// against the 16-byte face list; and the literal quadratic pairing on the
// largest result it finishes in a minute. Each program runs as a child of its
// own, timed from start to exit, its peak resident memory from the system
// (through a small process of this program that starts it, see MeasureMain).
#include <fcntl.h>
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
#include <thread>
#include <vector>

#include "bench/BenchTable.h"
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

// The cores of "on two": the first two.
constexpr const char* kTwoCores = "0,1";

// One run of a program: wall time from start to exit, peak resident memory.
struct Run {
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// In a small process of its own (this program with --measure), forks and
// runs `args` there, then prints its wall time, peak memory and success. The
// peak the system reports for a process counts the memory of the one it was
// started from, until it starts the program: started from here, which holds
// the points and the results read back, every program would seem as large.
int MeasureMain(char** args) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(args[0], args);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0);
    return 0;
}

std::string Self();

// Runs `args` (through taskset on `cores` unless empty), its output thrown
// away.
Run RunChild(std::vector<std::string> args, const std::string& cores) {
    if (!cores.empty()) args.insert(args.begin(), {"taskset", "-c", cores});
    std::string command = "'" + Self() + "' --measure";
    for (const auto& a : args) command += " '" + a + "'";
    Run run;
    std::FILE* child = popen(command.c_str(), "r");
    long peakKiB = 0;
    int ok = 0;
    if (!child || std::fscanf(child, "%lf %ld %d", &run.seconds, &peakKiB, &ok) != 3) ok = 0;
    if (child) pclose(child);
    run.peakMiB = static_cast<double>(peakKiB) / 1024.0;
    run.ok = ok == 1;
    if (!run.ok) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return run;
}

// The best time of `runs` and the highest peak among them.
Run BestRun(int runs, const std::vector<std::string>& args, const std::string& cores) {
    Run best;
    best.seconds = 1e300;
    best.ok = true;
    for (int r = 0; r < runs; ++r) {
        const Run run = RunChild(args, cores);
        best.seconds = std::min(best.seconds, run.seconds);
        best.peakMiB = std::max(best.peakMiB, run.peakMiB);
        best.ok &= run.ok;
    }
    return best;
}

std::vector<ModelPoint> RandomSet(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1000.0f);
    std::vector<ModelPoint> points(n);
    for (auto& p : points) p = {u(rng), u(rng), u(rng)};
    return points;
}

// x and y on a jittered side x side grid, z a smooth function: nearly flat.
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

void WriteDataset(const std::vector<ModelPoint>& points) {
    textio::AtomicTextWriter dataset("dataset.pnt");
    dataset.Open();
    textio::WritePointList(dataset, std::span<const ModelPoint>(points), nullptr);
    dataset.Commit();
}

// The same numbers for tetgen, 0-based.
void WriteNodes(const std::vector<ModelPoint>& points) {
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

// The count at the head of a tetrahedra file.
long CountIn(const char* path) {
    long count = -1;
    if (std::FILE* f = std::fopen(path, "r")) {
        if (std::fscanf(f, "%ld", &count) != 1) count = -1;
        std::fclose(f);
    }
    return count;
}

const std::vector<std::string> kDewall{PAVIO_DEWALL, "dataset.pnt", "result.ttr"};
const std::vector<std::string> kDewallChecked{PAVIO_DEWALL, "-c", "-t", "dataset.pnt", "result.ttr"};
const std::vector<std::string> kCgalParallel{PAVIO_CGAL_DELAUNAY, "--parallel", "dataset.pnt", "reference.ttr"};
const std::vector<std::string> kCgalSequential{PAVIO_CGAL_DELAUNAY, "--sequential", "dataset.pnt", "reference.ttr"};
const std::vector<std::string> kTetgen{"tetgen", "-Q", "points.node"};

void PrintRun(const char* what, const Run& run) {
    std::printf("    %-34s %8.3f s %9.0f MiB%s\n", what, run.seconds, run.peakMiB, run.ok ? "" : "  FAILED");
}

struct DewallRuns {
    Run all, two,
        checked;  // dewall on all cores and on two, and with its checks on all
};

// dewall with and without its checks, and CGAL's parallel triangulation, on
// all cores and on two; on the million-point case CGAL's sequential one on one
// core and tetgen too.
DewallRuns DewallCase(const char* name, const std::vector<ModelPoint>& points, int runs, bool sequentialReferences) {
    WriteDataset(points);
    std::printf("%s: %zu points\n", name, points.size());
    DewallRuns result;
    for (const std::string& cores : {std::string(), std::string(kTwoCores)}) {
        const char* label = cores.empty() ? "all cores" : "2 cores";
        const Run dewall = BestRun(runs, kDewall, cores);
        const long count = CountIn("result.ttr");
        const Run checked = BestRun(runs, kDewallChecked, cores);
        const Run cgal = BestRun(runs, kCgalParallel, cores);
        const long reference = CountIn("reference.ttr");
        std::printf("  %s:\n", label);
        PrintRun("dewall", dewall);
        PrintRun("dewall -c -t", checked);
        PrintRun("CGAL parallel (lock grid)", cgal);
        std::printf("    -> checks cost %+.1f %% of dewall (goal <= +15 %%)\n",
                    100.0 * (checked.seconds / dewall.seconds - 1));
        std::printf(
            "    -> dewall %.2fx faster than CGAL parallel, peak %.2f of "
            "its (goals > 1, <= 1)%s\n",
            cgal.seconds / dewall.seconds, dewall.peakMiB / cgal.peakMiB,
            count == reference ? "" : "  TETRAHEDRA COUNTS DIFFER!");
        const auto mib = [](const Run& run) { return static_cast<long>(run.peakMiB * 1024 * 1024); };
        const std::size_t n = points.size();
        const std::string size = n % 1000000 == 0 ? std::to_string(n / 1000000) + "M" : std::to_string(n / 1000) + "k";
        const std::string set = "dewall, " + size + " " + name + " points, ";
        bench::TableRow(set + label, "CGAL parallel (lock grid)", dewall.seconds, cgal.seconds, mib(dewall));
        (cores.empty() ? result.all : result.two) = dewall;
        if (cores.empty()) result.checked = checked;
        if (!sequentialReferences || cores.empty()) continue;
        WriteNodes(points);
        const Run tetgen = BestRun(runs, kTetgen, cores);
        const Run cgalOne = BestRun(runs, kCgalSequential, "0");
        const Run dewallOne = BestRun(runs, kDewall, "0");
        PrintRun("tetgen -Q", tetgen);
        PrintRun("CGAL sequential, 1 core", cgalOne);
        PrintRun("dewall, 1 core", dewallOne);
        bench::TableRow(set + "2 cores", "tetgen -Q, 2 cores", dewall.seconds, tetgen.seconds, mib(dewall));
        bench::TableRow(set + "1 core", "CGAL sequential, 1 core", dewallOne.seconds, cgalOne.seconds, mib(dewallOne));
        std::printf("    -> dewall on 2 cores %.2fx faster than tetgen -Q (goal >= 2.5)\n",
                    tetgen.seconds / dewall.seconds);
        std::printf(
            "    -> dewall on 2 cores %.2fx faster than CGAL sequential on "
            "1 core (goal >= 1.5); "
            "on 1 core %.2fx\n",
            cgalOne.seconds / dewall.seconds, cgalOne.seconds / dewallOne.seconds);
        if (CountIn("reference.ttr") != count) std::printf("    TETRAHEDRA COUNTS DIFFER!\n");
    }
    return result;
}

// dewall alone on ten million points, as Pavio runs it (with its checks) and
// without, and how its time and memory grew from the million-point run:
// n log n from 1M to 10M is an exponent of 1.07.
void LargeCase(const char* name, const std::vector<ModelPoint>& points, const Run& million, int runs) {
    WriteDataset(points);
    std::printf("%s: %zu points\n", name, points.size());
    for (const std::string& cores : {std::string(), std::string(kTwoCores)}) {
        const Run dewall = BestRun(runs, kDewall, cores);
        const Run checked = BestRun(runs, kDewallChecked, cores);
        std::printf("  %s:\n", cores.empty() ? "all cores" : "2 cores");
        PrintRun("dewall", dewall);
        PrintRun("dewall -c -t", checked);
        if (!cores.empty()) continue;
        const double ratio = static_cast<double>(points.size()) / 1e6;
        std::printf(
            "    -> growth from 1M: time exponent %.2f, memory exponent "
            "%.2f (n log n: %.2f)\n",
            std::log(dewall.seconds / million.seconds) / std::log(ratio),
            std::log(dewall.peakMiB / million.peakMiB) / std::log(ratio),
            std::log(ratio * std::log(static_cast<double>(points.size())) / std::log(1e6)) / std::log(ratio));
    }
}

std::vector<Tetrahedron> ReadResult(std::int32_t points) {
    return tess3d::ReadTetrahedraFile("result.ttr", points, nullptr).value_or(std::vector<Tetrahedron>{});
}

std::string Self() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("/proc/self/exe");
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

// Peak resident memory of reading result.ttr and finding its boundary, in a
// fresh process running this program with --peak, above its size before.
long PeakExtractionBytes(std::int32_t points) {
    std::FILE* child = popen((Self() + " --peak " + std::to_string(points)).c_str(), "r");
    long bytes = -1;
    if (child && std::fscanf(child, "%ld", &bytes) != 1) bytes = -1;
    if (child) pclose(child);
    return bytes;
}

// The boundary of the result of `points` and the whole --tess3d step, against
// dewall's own times.
void BoundaryCase(const std::vector<ModelPoint>& points, int runs, const DewallRuns& dewall) {
    WriteDataset(points);
    RunChild(kDewall, "");  // the result read below
    const auto count = static_cast<std::int32_t>(points.size());
    std::size_t faces = 0, kept = 0;
    auto extract = [&] {
        const auto tetrahedra = ReadResult(count);
        const auto found = tess3d::FindBoundaryFaces(tetrahedra, nullptr);
        faces = 4 * tetrahedra.size();
        kept = found.triangles.size();
    };
    const double read = Best(runs, [&] { ReadResult(count); });
    const double extraction = Best(runs, extract);
    const Run extractionTwo = BestRun(runs, {Self(), "--extract", std::to_string(count)}, kTwoCores);
    const long peak = PeakExtractionBytes(count);
    const double faceList = 16.0 * static_cast<double>(faces);
    std::printf(
        "  boundary: %zu faces, %zu kept; read + pairing %.3f s (reading "
        "%.3f s) -> %.2f of dewall's time (goal < 1)\n",
        faces, kept, extraction, read, extraction / dewall.all.seconds);
    std::printf(
        "            on 2 cores %.3f s (whole process) -> %.2f of "
        "dewall's time on 2 cores\n",
        extractionTwo.seconds, extractionTwo.seconds / dewall.two.seconds);
    std::printf(
        "            peak memory %.1f MB = %.2fx the 16-byte face list "
        "of %.1f MB (goal <= 2x)\n",
        peak / 1e6, static_cast<double>(peak) / faceList, faceList / 1e6);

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
    std::printf(
        "  whole --tess3d step: %.3f s -> %.2fx dewall with its checks "
        "alone (goal <= 2x)\n",
        command, command / dewall.checked.seconds);
}

// The literal loop on growing Delaunay results until the next size (four times
// the work) would pass a minute.
void LiteralReference(int runs) {
    double last = 0;
    for (std::size_t n = 1000; last * 4.2 < 60.0; n *= 2) {
        WriteDataset(RandomSet(n, 7));
        RunChild(kDewall, "");
        const auto tetrahedra = ReadResult(static_cast<std::int32_t>(n));
        tess3d::BoundaryFaces literal;
        last = Seconds([&] { literal = tess3d::LiteralPairing(tetrahedra); });
        tess3d::BoundaryFaces fast;
        const double ours = Best(runs, [&] { fast = tess3d::FindBoundaryFaces(tetrahedra, nullptr); });
        std::printf(
            "  literal pairing, %zu points, %zu faces: %.3f s, ours %.5f s "
            "-> %.0fx faster%s\n",
            n, 4 * tetrahedra.size(), last, ours, last / ours,
            fast.triangles == literal.triangles && fast.sharedEntries == literal.sharedEntries ? ""
                                                                                               : "  RESULTS DIFFER!");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--measure") return MeasureMain(argv + 2);
    if (argc == 3 && std::string(argv[1]) == "--peak") return PeakMain(std::atoi(argv[2]));
    if (argc == 3 && std::string(argv[1]) == "--extract") {
        const auto tetrahedra = ReadResult(std::atoi(argv[2]));
        return tess3d::FindBoundaryFaces(tetrahedra, nullptr).triangles.empty() ? 1 : 0;
    }
    std::setvbuf(stdout, nullptr, _IOLBF,
                 0);  // each figure as soon as it is measured
    int runs = 3;
    bool large = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-10m") large = false;
        else runs = std::atoi(argv[i]);
    }
    if (runs < 1) {
        std::fprintf(stderr,
                     "usage: bench_tess3d_bench [RUNS] [--no-10m]   (RUNS >= 1, "
                     "the best of which is kept; default 3;\n"
                     "       --no-10m leaves out the ten-million-point sets)\n");
        return 2;
    }
    const auto dir = std::filesystem::temp_directory_path() / ("pavio-tess3d-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::printf("%u hardware threads, best of %d runs; \"2 cores\" is taskset -c %s\n",
                std::thread::hardware_concurrency(), runs, kTwoCores);
    DewallCase("random", RandomSet(100'000, 1), runs, false);
    const auto million = RandomSet(1'000'000, 1);
    const DewallRuns random1m = DewallCase("random", million, runs, true);
    BoundaryCase(million, runs, random1m);
    DewallCase("random", RandomSet(4'000'000, 1), runs, false);
    const auto terrain = TerrainSet(1000);
    const DewallRuns terrain1m = DewallCase("terrain", terrain, runs, false);
    BoundaryCase(terrain, runs, terrain1m);
    if (large) {
        LargeCase("random", RandomSet(10'000'000, 1), random1m.all, 1);
        LargeCase("terrain", TerrainSet(3163), terrain1m.all, 1);
    }
    LiteralReference(runs);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    return 0;
}
