// HRBF fitting and sampling (hull, FitHrbfLayers, SampleHrbfSurface writing
// temp1.pnt) on generated terrains, against references measured in this run:
// the described loops themselves on a 10,000-point terrain, and the 2D
// triangulation of the large terrain's own samples (the library call alone, and
// the whole Tessellation 2D command). Peak memory is measured in child processes,
// and held against what the check before the fitting estimates; that check's
// time against the fitting's.
//
//   bench_hrbf_bench [large-points] [runs]
#include <sys/resource.h>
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
#include "hrbf/ResourceCheck.h"
#include "hrbf/SampleFile.h"
#include "hrbf/Sampling.h"
#include "model/CPavio11Doc.h"
#include "reference/LiteralHrbf.h"
#include "tess2d/DelaunayLibrary.h"
#include "textio/AtomicTextWriter.h"
#include "textio/InputFile.h"
#include "textio/RecordReader.h"

using namespace pavio;
using namespace pavio::hrbf;

namespace {

using bench::Best;
using bench::Seconds;

// The two long waves set the relief and the short ripple adds detail that a coarse grid cannot
// follow. The amplitudes 40, 15 and 5 keep the height within 60 of zero before TerrainSet adds its
// noise.
float Terrain(float x, float y) {
    return 40.0f * std::sin(x / 160.0f) * std::cos(y / 210.0f) + 15.0f * std::sin((x + y) / 70.0f) +
           5.0f * std::sin(x / 9.0f) * std::sin(y / 13.0f);
}

// The same n, side and seed give the same points again within one build. The memory measurement
// relies on this: a child process regenerates LargeSet's terrain from n alone, so the side 2000
// and the seed 1 in PeakMain must match those in LargeSet.
std::vector<ModelPoint> TerrainSet(std::size_t n, float side, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> xy(0.0f, side);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<ModelPoint> points(n);
    for (auto& p : points) {
        // Two declarators in one declaration are evaluated in order, so x takes its random number
        // before y. The noise draw comes from the same generator afterwards, and reordering these
        // draws changes the whole terrain.
        const float x = xy(rng), y = xy(rng);
        p = {x, y, Terrain(x, y) + noise(rng)};
    }
    return points;
}

// The returned list is positional: minimum then maximum for x, y and z in turn, which has to match
// the field order of HrbfBounds.
HrbfBounds BoundsOfPoints(const std::vector<ModelPoint>& points) {
    BoundsTracker t;
    for (const auto& p : points) t.Add(p.x, p.y, p.z);
    return {t.minX, t.maxX, t.minY, t.maxY, t.minZ, t.maxZ};
}

HrbfParameters Defaults(const HrbfBounds& bounds) {
    HrbfParameters params;
    InitOnOpen(params, bounds);
    return params;
}

// The outcome of one timed run. The times are in seconds, and written is the count that
// SampleHrbfSurface returns.
struct Run {
    CoefficientStore store;
    std::int32_t written = 0;
    double fitting = 0.0, sampling = 0.0;
};

// What the command times as "Tempo di calcolo dei coeff." (hull included) and
// "Tempo Campionamento" (without reading the file back).
Run FitAndSample(const std::vector<ModelPoint>& points, unsigned threads, const std::string& path) {
    Run run;
    const HrbfBounds bounds = BoundsOfPoints(points);
    const HrbfParameters params = Defaults(bounds);
    HullPolygon hull;
    // The hull is declared outside the lambda because sampling needs it too, but it is built
    // inside so that its cost counts as fitting. Bounds and parameters are computed before the
    // clock starts.
    run.fitting = Seconds([&] {
        hull = HullOfPoints(points);
        run.store = FitHrbfLayers(points, bounds, params, hull, nullptr, threads);
    });
    // SampleHrbfSurface writes the file at path itself, so this time includes the output.
    run.sampling = Seconds([&] {
        run.written =
            SampleHrbfSurface(hull, params.samplingStep, run.store, params.layerCount, path, nullptr, threads);
    });
    return run;
}

// Keeps the run with the smallest sum of both times, so its fitting and sampling figures belong
// together and are not two separate minima. With runs of 0.5 + 0.3 s and 0.4 + 0.5 s, the first is
// kept at 0.8 s. Each run writes to the same path.
Run BestOf(int runs, const std::vector<ModelPoint>& points, unsigned threads, const std::string& path) {
    Run best;
    for (int r = 0; r < runs; ++r) {
        Run run = FitAndSample(points, threads, path);
        // The test for r == 0 is needed because best starts with both times at zero, which no real
        // run could beat.
        if (r == 0 || run.fitting + run.sampling < best.fitting + best.sampling) best = std::move(run);
    }
    return best;
}

// Compares bit patterns, not values, so 0.0 and -0.0 count as different. The size test comes first
// and keeps memcmp from reading past the shorter array.
bool SameStore(const CoefficientStore& a, const CoefficientStore& b) {
    return a.values.size() == b.values.size() &&
           std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)) == 0;
}

std::string FileText(const std::string& path) {
    textio::InputFile file;
    file.Open(path);
    // Copies the text into a string of its own, because the InputFile is destroyed on return.
    return std::string(file.text());
}

// The samples as the command reads them back: x and y of every line.
std::vector<double> SampleXY(const std::string& path) {
    const std::string text = FileText(path);
    textio::NumberScanner in(text, path);
    const std::int32_t count = in.Int("count");
    std::vector<double> xy;
    xy.reserve(2 * static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) {
        xy.push_back(in.Float("x"));
        xy.push_back(in.Float("y"));
        // The height is not kept, but it has to be read so that the scanner stands at the next
        // line's x.
        in.Float("z");
    }
    return xy;
}

// The 2D command on the samples, as HRBF runs it nested (no filter, no report).
double Tessellation2DCommand(const std::string& path, std::size_t& triangles) {
    ModelStore store;
    bench::BenchUserInterface ui;
    CPavio11Doc doc(store, ui);
    const std::string text = FileText(path);
    textio::NumberScanner in(text, path);
    const std::int32_t count = in.Int("count");
    store.points.resize(static_cast<std::size_t>(count));
    // A braced list is evaluated from left to right, so the three reads fill x, y and z in file
    // order. Ordinary function arguments would not guarantee that.
    for (auto& p : store.points) p = {in.Float("x"), in.Float("y"), in.Float("z")};
    // Only the command is timed; the file has been read and the points stored before the clock
    // starts.
    const double seconds = Seconds([&] { doc.OnTessellation2D(true); });
    triangles = store.triangles.size();
    return seconds;
}

// The samples read back as the command reads them, and their nested 2D tessellation.
void SamplesTessellated(const std::string& path) {
    ModelStore store;
    bench::BenchUserInterface ui;
    CPavio11Doc doc(store, ui);
    store.points = ReadSampleFile(path);
    doc.OnTessellation2D(true);
}

// Runs this program again with --peak and reads the single number it prints. A process's peak
// resident size never goes down, so each mode needs a fresh process. Returns -1 if the
// executable's path, the child or its output cannot be had.
long PeakOfChild(const std::string& mode, std::size_t n) {
    char self[4096];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return -1;
    const std::string command =
        std::string(self, static_cast<std::size_t>(length)) + " --peak " + mode + " " + std::to_string(n);
    std::FILE* child = popen(command.c_str(), "r");
    long bytes = -1;
    if (child && std::fscanf(child, "%ld", &bytes) != 1) bytes = -1;
    if (child) pclose(child);
    return bytes;
}

// Peak resident memory above the process's size after generating the terrain:
// "hrbf" fits and samples it, "triangulate" triangulates its samples (from the
// file the parent left), "tess2d" reads them back and runs the nested 2D command.
int PeakMain(const std::string& mode, std::size_t n) {
    const auto points = TerrainSet(n, 2000.0f, 1);
    std::vector<double> xy;
    // The coordinates are loaded before the first reading of the peak, so that the growth measured
    // afterwards is the triangulation's and not theirs. The relative name works because the child
    // inherits the parent's working directory.
    if (mode == "triangulate") xy = SampleXY("peak.pnt");
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    if (mode == "hrbf") FitAndSample(points, 0, "peak-child.pnt");
    else if (mode == "tess2d") SamplesTessellated("peak.pnt");
    else tess2d::Triangulate(xy, {});
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Linux reports ru_maxrss in units of 1024 bytes: a rise from 512,000 to 612,000 prints
    // 102,400,000. The parent parses the first thing on standard output as this number, so nothing
    // may be printed before it.
    std::printf("%ld\n", (after.ru_maxrss - before.ru_maxrss) * 1024);
    return 0;
}

void SmallSet(int runs) {
    const auto points = TerrainSet(10000, 200.0f, 2);
    const HrbfBounds bounds = BoundsOfPoints(points);
    const HrbfParameters params = Defaults(bounds);
    std::printf("Small terrain: 10,000 points over 200 x 200, finest grid %d x %d\n", params.gaussiansX,
                params.gaussiansY);

    CoefficientStore literalStore;
    std::string literalFile;
    const double literalFit = Seconds([&] {
        const HullPolygon hull = HullOfPoints(points);
        literalStore = literal::FitLayers(points, bounds, params, hull);
    });
    // Needs the store filled by the lambda above. Writing literal.pnt is part of the timed work
    // because the fast sampling also writes its file within its time.
    const double literalSampling = Seconds([&] {
        const HullPolygon hull = HullOfPoints(points);
        literalFile =
            literal::SampleFileText(literal::SampleSurface(hull, params.samplingStep, literalStore, params.layerCount));
        textio::AtomicTextWriter out("literal.pnt");
        out.Open();
        out.Put(literalFile);
        out.Commit();
    });
    // One thread, so the ratio shows the gain of the algorithm and not that of more cores.
    const Run fast = BestOf(runs, points, 1, "small.pnt");
    const bool same = SameStore(fast.store, literalStore) && FileText("small.pnt") == literalFile;
    const double literalTotal = literalFit + literalSampling, fastTotal = fast.fitting + fast.sampling;
    std::printf("  described loops: fitting %.3f s, sampling %.3f s\n", literalFit, literalSampling);
    std::printf("  fast, 1 thread:  fitting %.4f s, sampling %.4f s, %d samples written\n", fast.fitting, fast.sampling,
                fast.written);
    std::printf("  ratio described / fast: fitting %.0fx, sampling %.0fx, together %.0fx (goal >= 50x)\n",
                literalFit / fast.fitting, literalSampling / fast.sampling, literalTotal / fastTotal);
    std::printf("  store and temp1.pnt identical to the described loops: %s\n", same ? "yes" : "NO");
    bench::TableRow("HRBF fitting and sampling, 10k points, 1 thread", "the described loops", fastTotal, literalTotal);
}

void LargeSet(std::size_t n, int runs) {
    const auto points = TerrainSet(n, 2000.0f, 1);
    const HrbfBounds bounds = BoundsOfPoints(points);
    const HrbfParameters params = Defaults(bounds);
    std::printf("Large terrain: %zu points over 2,000 x 2,000, finest grid %d x %d\n", n, params.gaussiansX,
                params.gaussiansY);

    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    std::vector<Run> results;
    std::vector<unsigned> counts;
    // The larger thread count comes first, and index 0 of results and counts is used below for the
    // samples, the memory figures and the table row. With 8 hardware threads the two counts become
    // 8 and 2.
    for (unsigned threads : {15u, 2u}) {
        threads = std::min(threads, hardware);
        counts.push_back(threads);
        results.push_back(BestOf(runs, points, threads, "large-" + std::to_string(threads) + ".pnt"));
    }
    const bool same =
        SameStore(results[0].store, results[1].store) && FileText("large-" + std::to_string(counts[0]) + ".pnt") ==
                                                             FileText("large-" + std::to_string(counts[1]) + ".pnt");

    const std::string samples = "large-" + std::to_string(counts[0]) + ".pnt";
    const std::vector<double> xy = SampleXY(samples);
    std::size_t triangles = 0;
    // The lambda also stores the triangle count, which is printed below.
    const double library = Best(runs, [&] { triangles = tess2d::Triangulate(xy, {}).triangleCount; });
    std::size_t commandTriangles = 0;
    // A start value larger than any real time, so the first run replaces it. The minimum is taken
    // by hand because Tessellation2DCommand returns its own time, which leaves out reading the
    // file.
    double command = 1e300;
    for (int r = 0; r < runs; ++r) command = std::min(command, Tessellation2DCommand(samples, commandTriangles));

    std::printf("  %d samples written, %zu triangles\n", results[0].written, triangles);
    std::printf("  2D triangulation of the samples: library call %.3f s, whole 2D command %.3f s\n", library, command);
    // Matched by index with results, so the order must follow that of the thread counts above.
    const char* goals[] = {"goal <= 1 with 8 or more cores", "goal <= 3 on 2 cores"};
    for (std::size_t k = 0; k < results.size(); ++k) {
        const double total = results[k].fitting + results[k].sampling;
        std::printf(
            "  %2u threads: fitting %.3f s + sampling %.3f s = %.3f s; / library call %.2f, / 2D command "
            "%.2f (%s)\n",
            counts[k], results[k].fitting, results[k].sampling, total, total / library, total / command, goals[k]);
    }
    std::printf("  store and temp1.pnt identical at %u and %u threads: %s\n", counts[0], counts[1],
                same ? "yes" : "NO");

    // Memory: the store, the samples' x, y and height, and what the triangulation needs.
    std::filesystem::copy_file(samples, "peak.pnt", std::filesystem::copy_options::overwrite_existing);
    const long peak = PeakOfChild("hrbf", n);
    const long triangulation = PeakOfChild("triangulate", n);
    const double storeBytes = static_cast<double>(results[0].store.values.size() * sizeof(float));
    const SamplingGridSize grid = SamplingGridOf(results[0].store, params.samplingStep);
    // Three floats per grid position, 12 bytes with 4-byte floats: a grid of 1,000,000 positions
    // counts as 12 MB.
    const double sampleBytes = static_cast<double>(grid.count()) * 3 * sizeof(float);
    const double budget = storeBytes + sampleBytes + static_cast<double>(triangulation);
    std::printf(
        "  peak memory of fitting and sampling %.1f MB; store %.1f MB + samples %.1f MB + triangulation "
        "%.1f MB = %.1f MB; ratio %.2f (goal <= 2)\n",
        peak / 1e6, storeBytes / 1e6, sampleBytes / 1e6, triangulation / 1e6, budget / 1e6,
        static_cast<double>(peak) / budget);
    bench::TableRow("HRBF fitting and sampling, " + std::to_string(n / 1000) + "k points, " +
                        std::to_string(counts[0]) + " threads",
                    "2D triangulation of the samples (library call)", results[0].fitting + results[0].sampling, library,
                    peak);

    // The check before the fitting: what it reckons the samples' 2D tessellation holds, against its peak.
    const long nested = PeakOfChild("tess2d", n);
    const HullPolygon hull = HullOfPoints(points);
    const RunNeeds needs = EstimateRun(hull, bounds, params);
    // Multiplies by the samples actually written, not by the estimated number, so the ratio tests
    // the bytes-per-sample constant alone. The estimated count is printed beside the written one
    // for its own comparison.
    const double reckoned = static_cast<double>(kTess2DBytesPerSample) * results[0].written;
    std::printf(
        "  check before the fitting: %lld samples reckoned for %d written; their 2D tessellation reckoned %.1f MB, "
        "measured %.1f MB; ratio %.2f (goal 1 to 1.3)\n",
        static_cast<long long>(needs.samples), results[0].written, reckoned / 1e6, nested / 1e6,
        reckoned / static_cast<double>(nested));
    // The "." is the working directory, which main has set to the temporary directory that
    // receives the sample files.
    const double check = Best(runs, [&] { CheckBeforeFitting(hull, bounds, params, "."); });
    std::printf("  the check took %.6f s, %.5f of the fitting at %u threads (goal <= 0.01)\n", check,
                check / results[0].fitting, counts[0]);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the ordinary arguments are parsed and before a directory is created: a
    // child must stay in the directory it inherited, where the parent left peak.pnt.
    if (argc == 4 && std::string(argv[1]) == "--peak") {
        return PeakMain(argv[2], static_cast<std::size_t>(std::atol(argv[3])));
    }
    std::size_t n = 100000;
    int runs = 3;
    if (argc > 1) n = static_cast<std::size_t>(std::atol(argv[1]));
    if (argc > 2) runs = std::atoi(argv[2]);
    // The process id keeps benchmarks running at the same time apart. The sample files are named
    // relative to this directory, so it becomes the working directory before either set runs.
    const auto dir = std::filesystem::temp_directory_path() / ("pavio-hrbf-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    SmallSet(runs);
    if (n > 0) LargeSet(n, runs);  // 0 points: the small set alone
    // Steps out of the directory first, so that the working directory is not the one being
    // removed.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    return 0;
}
