// Import and export of point and model files against a plain fscanf/fprintf
// loop over the same files, measured in the same run. Peak memory of an
// import is measured in a child process, against the store's arrays plus the file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "bench/BenchTable.h"
#include "bench/BenchTiming.h"
#include "bench/BenchUserInterface.h"
#include "model/CPavio11Doc.h"

using namespace pavio;

namespace {

using BenchUi = bench::BenchUserInterface;

// The best of `repeats` runs.
double Seconds(const std::function<void()>& f, int repeats = 3) { return bench::Best(repeats, f); }

// The comparison writer: a count line, then one line per item, with six decimals from %f. Case
// compares its file byte for byte with the document's export, so a change to a format string here
// shows up there as a difference.
void ReferenceWrite(const ModelStore& s, const char* path, bool model) {
    std::FILE* f = std::fopen(path, "w");
    std::fprintf(f, "%d\n", s.pointCount());
    for (const auto& p : s.points) std::fprintf(f, "%f %f %f\n", p.x, p.y, p.z);
    if (model) {
        std::fprintf(f, "%d\n", s.triangleCount());
        for (const auto& t : s.triangles) std::fprintf(f, "%d %d %d\n", t.vertexA, t.vertexB, t.vertexC);
    }
    std::fclose(f);
}

// Reads back the layout ReferenceWrite produces, into arrays sized from the count lines, and drops
// them on return. A count or line that does not parse aborts the program, so a partial read is
// never reported as a fast one.
void ReferenceRead(const char* path, bool model) {
    std::FILE* f = std::fopen(path, "r");
    int n = 0;
    if (std::fscanf(f, "%d", &n) != 1) std::abort();
    std::vector<ModelPoint> points(static_cast<std::size_t>(n));
    for (auto& p : points)
        if (std::fscanf(f, "%f %f %f", &p.x, &p.y, &p.z) != 3) std::abort();
    if (model) {
        int m = 0;
        if (std::fscanf(f, "%d", &m) != 1) std::abort();
        std::vector<ModelTriangle> triangles(static_cast<std::size_t>(m));
        for (auto& t : triangles)
            if (std::fscanf(f, "%d %d %d", &t.vertexA, &t.vertexB, &t.vertexC) != 3) std::abort();
    }
    std::fclose(f);
}

// Peak resident memory of one import, measured in a fresh process running this
// program with --peak, in bytes above that process's resident size before it.
long PeakImportBytes(const std::string& path, bool model) {
    std::string command = "/proc/self/exe";
    char self[4096];
    // The link is resolved here because popen hands the command to a shell, and a process started
    // from there would find its own program behind /proc/self/exe. readlink adds no terminating
    // zero, so n gives the length of the copy.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) command.assign(self, static_cast<std::size_t>(n));
    command += " --peak " + path + (model ? " model" : " points");
    // The child inherits the working directory, so a relative path names the same file there. It
    // prints one number; -1 stands for a child that did not start or printed none.
    std::FILE* child = popen(command.c_str(), "r");
    long bytes = -1;
    if (child && std::fscanf(child, "%ld", &bytes) != 1) bytes = -1;
    if (child) pclose(child);
    return bytes;
}

// The child's side of PeakImportBytes: one import, then one number on stdout for the parent's
// fscanf.
int PeakMain(const std::string& path, bool model) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    ModelStore store;
    BenchUi ui;
    ui.file = path;
    CPavio11Doc doc(store, ui);
    model ? doc.OnImportModel() : doc.OnImportPoints();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is a high-water mark, so the difference is the growth beyond the earlier peak, the
    // store and document included. Linux counts it in kilobytes, hence the 1024.
    std::printf("%ld\n", (after.ru_maxrss - before.ru_maxrss) * 1024);
    return 0;
}

// Runs one kind of file through export, comparison, import and peak memory. The order matters: the
// imports and the child read the files the exports left, and these are removed only at the end.
void Case(const char* title, ModelStore& source, bool model) {
    const std::string kind = model ? "model file (1M points, 2M triangles)" : "point file (1M points)";
    const std::string ours = model ? "bench-ours.mdl" : "bench-ours.pnt";
    const std::string ref = model ? "bench-ref.mdl" : "bench-ref.pnt";
    BenchUi ui;
    CPavio11Doc doc(source, ui);
    ui.file = ours;
    const double exportOurs = Seconds([&] { model ? doc.OnExportModel() : doc.OnExportPoints(); });
    const double exportRef = Seconds([&] { ReferenceWrite(source, ref.c_str(), model); });
    // cmp -s is silent and exits with 0 only for identical files. A difference is reported, but
    // the timings still follow.
    if (std::system(("cmp -s " + ours + " " + ref).c_str()) != 0) std::printf("  OUTPUT DIFFERS from fprintf!\n");

    // Imports go to a second store, leaving `source` as it was for the array sizes below.
    ModelStore target;
    BenchUi readUi;
    readUi.file = ours;
    CPavio11Doc reader(target, readUi);
    const double importOurs = Seconds([&] { model ? reader.OnImportModel() : reader.OnImportPoints(); });
    const double importRef = Seconds([&] { ReferenceRead(ref.c_str(), model); });

    const long fileBytes = static_cast<long>(std::filesystem::file_size(ours));
    // What the loaded data itself occupies. The point case runs before main builds any triangles,
    // so their term is then 0.
    const long arrays =
        static_cast<long>(source.points.size() * sizeof(ModelPoint) + source.triangles.size() * sizeof(ModelTriangle));
    const long peak = PeakImportBytes(ours, model);
    std::printf("%s (%.1f MB file)\n", title, fileBytes / 1e6);
    std::printf("  export: %.3f s, fprintf loop %.3f s  -> %.1fx faster (goal 3x)\n", exportOurs, exportRef,
                exportRef / exportOurs);
    std::printf("  import: %.3f s, fscanf loop  %.3f s  -> %.1fx faster (goal 5x)\n", importOurs, importRef,
                importRef / importOurs);
    std::printf("  import peak memory %.1f MB = %.2fx (arrays %.1f MB + file %.1f MB) (goal <= 1.5x)\n", peak / 1e6,
                static_cast<double>(peak) / static_cast<double>(arrays + fileBytes), arrays / 1e6, fileBytes / 1e6);
    bench::TableRow("export, " + kind, "fprintf loop", exportOurs, exportRef);
    bench::TableRow("import, " + kind, "fscanf loop", importOurs, importRef, peak);
    std::filesystem::remove(ours);
    std::filesystem::remove(ref);
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before the directory is made and entered: the child must stay in the one it
    // inherited, where the parent's file is.
    if (argc == 4 && std::string(argv[1]) == "--peak") return PeakMain(argv[2], std::string(argv[3]) == "model");
    const auto dir = std::filesystem::temp_directory_path() / ("pavio-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);

    std::mt19937 rng(1);
    std::uniform_real_distribution<float> coord(-1000.0f, 1000.0f);
    ModelStore store;
    store.points.resize(1'000'000);
    for (auto& p : store.points) p = {coord(rng), coord(rng), coord(rng) * 0.01f};
    Case("Point file, 1,000,000 points", store, false);

    // A grid of 1000 x 1000 points and its 2 x 999 x 999 (about 2,000,000) triangles.
    store.triangles.clear();
    for (int r = 0; r + 1 < 1000; ++r)
        for (int c = 0; c + 1 < 1000; ++c) {
            // The cell's corners are i, i + 1, i + 1000 and i + 1001. The first cell gives 0, 1,
            // 1000 and 1, 1001, 1000; the last has i = 998,998 and reaches point 999,999, the end
            // of the array.
            const int i = r * 1000 + c;
            store.triangles.push_back({i, i + 1, i + 1000});
            store.triangles.push_back({i + 1, i + 1001, i + 1000});
        }
    Case("Model file, 1,000,000 points, 1,996,002 triangles", store, true);

    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return 0;
}
