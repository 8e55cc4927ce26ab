// VRML export and import of a 1,000,000-point, 2,000,000-triangle model,
// against a plain fprintf / fgets+sscanf loop over the same lines, measured
// in the same run. Prints the ratio reference time / Pavio time for each way.
//
//   bench_vrml_bench [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchTable.h"
#include "formats/VrmlReader.h"
#include "formats/VrmlWriter.h"
#include "model/ModelStore.h"
#include "textio/AtomicTextWriter.h"
#include "textio/InputFile.h"

namespace {

using namespace pavio;

// Vertex indices run from 0 to kPoints - 1, so this count also bounds every index drawn for the
// triangles.
constexpr int kPoints = 1'000'000;
constexpr int kTriangles = 2'000'000;

struct Model {
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
};

// Built on the first call and kept for the rest of the process, so later calls return the same
// object at no cost. The fixed seed makes repeated runs of one build work on the same data.
const Model& TheModel() {
    static const Model model = [] {
        Model m;
        std::mt19937 random(2024);
        std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
        m.points.resize(kPoints);
        // A braced list is evaluated from left to right, so x, y and z take successive draws in
        // that order. Drawing them as ordinary function arguments would leave the order open.
        for (ModelPoint& p : m.points) p = {coordinate(random), coordinate(random), coordinate(random)};
        // The integer distribution includes both ends, hence the minus one: the highest index is
        // 999999, the last valid point.
        std::uniform_int_distribution<int> index(0, kPoints - 1);
        m.triangles.resize(kTriangles);
        for (ModelTriangle& t : m.triangles) t = {index(random), index(random), index(random)};
        return m;
    }();
    return model;
}

// The first call creates the directory and later calls return the same path, so exporters,
// importers and the final cleanup agree on one place.
std::string Directory() {
    static const std::string dir = [] {
        // On Linux /dev/shm is held in memory, which keeps disk speed out of the measured times.
        // The ordinary temporary directory is the fallback.
        std::string base =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/pavio-vrml-bench-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // afterwards pattern holds the real name.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        return pattern;
    }();
    return dir;
}

std::string OursFile() { return Directory() + "/ours.wrl"; }
std::string ReferenceFile() { return Directory() + "/reference.wrl"; }

void ExportOurs() {
    const Model& m = TheModel();
    textio::AtomicTextWriter out(OursFile());
    if (!out.Open()) throw std::runtime_error("cannot create " + OursFile());
    WriteVrml(out, m.points, false, m.triangles, {});
    // The commit is part of the measured work, and a failure throws, so an incomplete export never
    // passes as a fast one.
    if (!out.Commit()) throw std::runtime_error("cannot write " + OursFile());
}

// The same text written the plain way: one fprintf per line.
void ExportReference() {
    const Model& m = TheModel();
    std::FILE* f = std::fopen(ReferenceFile().c_str(), "w");
    if (!f) throw std::runtime_error("cannot create " + ReferenceFile());
    std::fprintf(f, "#VRML V2.0 utf8\n");
    std::fprintf(
        f, "#PAVIO - Pavio: mesh di triangoli da insiemi di punti 3D con la tessellazione di Delaunay 2D e 3D,\n");
    std::fprintf(f, "#        la ricostruzione di superfici HRBF e la visualizzazione OpenGL interattiva\n");
    // main compares both exports byte for byte, so every blank and line here has to match what
    // WriteVrml produces. The empty first entry yields a blank line after the header comments.
    const char* const head[] = {"",
                                "Viewpoint {",
                                "        position 0 0 3",
                                "        orientation 0 0 1 0",
                                "        fieldOfView 0",
                                "}",
                                "DirectionalLight {",
                                "        intensity 0.2",
                                "        ambientIntensity 0.2",
                                "        color 0.9 0.9 0.9",
                                "        direction 0 -1 -1",
                                "}",
                                "Group {",
                                "children Group{",
                                "children [",
                                "Transform {",
                                "children Shape {",
                                "appearance Appearance {",
                                "material Material {",
                                "ambientIntensity 1",
                                "diffuseColor 0.9 0.9 0.9",
                                "specularColor 0 0 0",
                                "emissiveColor 0 0 0",
                                "shininess 0",
                                "transparency 0",
                                "}",
                                "}",
                                "geometry IndexedFaceSet {",
                                "coord Coordinate {",
                                "point ["};
    for (const char* line : head) std::fprintf(f, "%s\n", line);
    // %f prints six decimals, so -12.5 becomes -12.500000. Very small coordinates can lose digits
    // this way, so the text does not always restore the exact float.
    for (const ModelPoint& p : m.points) std::fprintf(f, "         %f %f %f,\n", p.x, p.y, p.z);
    std::fprintf(f, "]\n}\ncolor Color {\ncolor [\n");
    // One colour per point, in point order, so that a point's index also finds its colour.
    for (std::size_t i = 0; i < m.points.size(); ++i) std::fprintf(f, "    0.9 0.9 0.9,\n");
    std::fprintf(f, "]\n}\ncoordIndex [\n");
    // In VRML -1 ends a face: the triangle 4, 7, 9 is written as "4, 7, 9, -1,".
    for (const ModelTriangle& t : m.triangles)
        std::fprintf(f, "        %d, %d, %d, -1,\n", t.vertexA, t.vertexB, t.vertexC);
    std::fprintf(f, "]\ncolorIndex [\n");
    // The colour indices repeat the coordinate indices, which works because both lists have one
    // entry per point in the same order.
    for (const ModelTriangle& t : m.triangles)
        std::fprintf(f, "        %d, %d, %d, -1,\n", t.vertexA, t.vertexB, t.vertexC);
    std::fprintf(f,
                 "]\ncolorPerVertex TRUE\nccw TRUE\nsolid TRUE\ncreaseAngle 8\n}\n}\n"
                 "translation 0 0 0\ncenter 0 0 0\nscale 1 1 1\n}\n]\n}\n}\n");
    std::fclose(f);
}

VrmlModel ImportOurs() {
    textio::InputFile file;
    if (!file.Open(OursFile())) throw std::runtime_error("cannot read " + OursFile());
    std::optional<VrmlModel> model = ReadVrml(file.text(), "ours.wrl");
    return std::move(*model);
}

// The same lines read the plain way: fgets, trimming and lowercasing by
// hand, strcmp for the keywords, sscanf for the numbers.
struct ReferenceResult {
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
};

// Reads the file written by ExportOurs, not the reference file, so both importers parse the same
// bytes. It therefore needs an export to have run first.
ReferenceResult ImportReference() {
    ReferenceResult r;
    std::FILE* f = std::fopen(OursFile().c_str(), "r");
    if (!f) throw std::runtime_error("cannot read " + OursFile());
    // Every line is read into this one buffer and next returns a pointer into it, so a returned
    // line is valid only until the following call.
    static char buffer[4096];
    auto next = [&](bool lower) -> const char* {
        if (!std::fgets(buffer, sizeof buffer, f)) throw std::runtime_error("unexpected end");
        std::size_t n = std::strlen(buffer);
        // The newline goes first and then a carriage return, so lines ending in either style
        // compare equal to the bare keywords.
        if (n && buffer[n - 1] == '\n') buffer[--n] = 0;
        if (n && buffer[n - 1] == '\r') buffer[--n] = 0;
        char* p = buffer;
        while (*p == ' ') ++p;
        // Only keyword lines need lowercasing: "        coordIndex [" becomes "coordindex [".
        // Number lines are requested with false and skip this pass.
        if (lower)
            for (char* q = p; *q; ++q)
                if (*q >= 'A' && *q <= 'Z') *q = static_cast<char>(*q - 'A' + 'a');
        return p;
    };
    const char* line = next(true);
    // Ten characters cover "#vrml v2.0" exactly, so the encoding name after it is not compared.
    if (std::strncmp(line, "#vrml v2.0", 10) != 0) throw std::runtime_error("not version 2");
    // Accepts the bracket on the keyword's line or on the next one, which the extra next call
    // consumes. If the keyword never comes, next throws at the end of the file, so the loop cannot
    // run forever.
    for (;;) {
        line = next(true);
        if (!std::strcmp(line, "point [")) break;
        if (!std::strcmp(line, "point")) {
            next(false);
            break;
        }
    }
    BoundsTracker bounds;
    while (std::strcmp(line = next(false), "]") != 0) {
        float x, y, z;
        // sscanf stops after the third number, so the comma that closes each line needs no
        // handling.
        if (std::sscanf(line, "%f %f %f", &x, &y, &z) != 3) throw std::runtime_error("bad point");
        r.points.push_back({x, y, z});
        bounds.Add(x, y, z);
    }
    // Continues where the points ended. The colour block is passed over line by line because none
    // of its lines equals the keyword.
    for (;;) {
        line = next(true);
        if (!std::strcmp(line, "coordindex [")) break;
        if (!std::strcmp(line, "coordindex")) {
            next(false);
            break;
        }
    }
    while (std::strcmp(line = next(false), "]") != 0) {
        int a, b, c, d;
        // %d skips blanks before a number, so "4, 7, 9, -1," matches although the format has none.
        // Three values suffice; the closing -1 is read but not stored.
        if (std::sscanf(line, "%d,%d,%d,%d", &a, &b, &c, &d) < 3) throw std::runtime_error("bad face");
        r.triangles.push_back({a, b, c});
    }
    std::fclose(f);
    return r;
}

void ExportPavio(benchmark::State& state) {
    for (auto _ : state) ExportOurs();
}
void ExportFprintf(benchmark::State& state) {
    for (auto _ : state) ExportReference();
}
void ImportPavio(benchmark::State& state) {
    for (auto _ : state) {
        // The model is destroyed at the end of each pass, so releasing its memory counts in the
        // time, as it does for the reference import.
        VrmlModel m = ImportOurs();
        benchmark::DoNotOptimize(m.points.data());
    }
}
void ImportSscanf(benchmark::State& state) {
    for (auto _ : state) {
        ReferenceResult r = ImportReference();
        benchmark::DoNotOptimize(r.points.data());
    }
}

// Keeps the console output and remembers each benchmark's real time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    // The key is the bare function name, without suffixes for iterations or timing, so it matches
    // the names main looks up. With repetitions each run overwrites the previous one and the mean,
    // reported last, stays. The division by 1000 relies on main registering every benchmark in
    // milliseconds: 1500 becomes 1.5.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;  // ms → s
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Building the model here keeps its generation out of the first timed export.
    TheModel();
    // Both ways must agree before their speeds mean anything.
    ExportOurs();
    ExportReference();
    {
        // These files are released at the end of the block, before the benchmarks write to the
        // same paths again.
        textio::InputFile a, b;
        if (!a.Open(OursFile()) || !b.Open(ReferenceFile()) || a.text() != b.text()) {
            std::fprintf(stderr, "the two exports differ\n");
            return 1;
        }
        const VrmlModel ours = ImportOurs();
        const ReferenceResult reference = ImportReference();
        // Triangles are also checked against the source model, since integers survive the text
        // exactly. Points are compared only between the two importers because six decimals may
        // round them.
        if (ours.points != reference.points || ours.triangles != reference.triangles ||
            ours.triangles != TheModel().triangles) {
            std::fprintf(stderr, "the two imports differ\n");
            return 1;
        }
        std::printf("file: %zu bytes, %d points, %d triangles\n", a.text().size(), kPoints, kTriangles);
    }

    // Three iterations per run and wall-clock time apply to all four. The imports find ours.wrl
    // even when a filter leaves out the exports, because the check above has already written it.
    for (auto [name, fn] : {std::pair{"ExportPavio", &ExportPavio}, std::pair{"ExportFprintf", &ExportFprintf},
                            std::pair{"ImportPavio", &ImportPavio}, std::pair{"ImportSscanf", &ImportSscanf}})
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Above 1 means Pavio is faster: 6 s against 1.5 s gives 4.0. A benchmark that was filtered
    // out gives 0, and count is asked first because operator[] would insert a missing name.
    auto ratio = [&](const char* reference, const char* ours) {
        return reporter.seconds.count(reference) && reporter.seconds.count(ours) && reporter.seconds[ours] > 0
                   ? reporter.seconds[reference] / reporter.seconds[ours]
                   : 0.0;
    };
    std::printf("export: fprintf loop / Pavio = %.1fx (goal >= 5x)\n", ratio("ExportFprintf", "ExportPavio"));
    std::printf("import: fgets+sscanf loop / Pavio = %.1fx (goal >= 5x)\n", ratio("ImportSscanf", "ImportPavio"));
    auto seconds = [&](const char* name) { return reporter.seconds.count(name) ? reporter.seconds[name] : 0.0; };
    bench::TableRow("VRML export (1M points, 2M triangles)", "fprintf loop", seconds("ExportPavio"),
                    seconds("ExportFprintf"));
    bench::TableRow("VRML import (1M points, 2M triangles)", "fgets+sscanf loop", seconds("ImportPavio"),
                    seconds("ImportSscanf"));
    // Runs after the last benchmark, since the importers read from this directory.
    std::filesystem::remove_all(Directory());
    return 0;
}
