// OFF and PCD on 1,000,000 points and 2,000,000 triangles, each against a
// reference measured in the same run: the OFF reader and writer against the
// point-file reader and writer per byte; binary PCD reading against the
// binary PLY reader per byte and, as a whole process converting the file to
// binary PLY, against the point-cloud library's `pcl_pcd2ply`; the
// binary_compressed cloud (made by `pcl_convert_pcd_ascii_binary`) against
// the same cloud in binary.
//   bench_off_pcd_bench [RUNS]      the best of RUNS (default 5) for each figure
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/BenchTable.h"
#include "bench/BenchTiming.h"
#include "bench/BenchUserInterface.h"
#include "formats/OffFile.h"
#include "formats/PcdFile.h"
#include "formats/PlyFile.h"
#include "formats/PointFile.h"
#include "model/ProgressDialogs.h"
#include "textio/InputFile.h"

using namespace pavio;

namespace {

// The size on disk in bytes, as a double so that the divisions below give seconds per byte without
// integer truncation.
double Bytes(const std::string& file) { return static_cast<double>(std::filesystem::file_size(file)); }

// Runs `write` between Open and Commit, so a timing around this call covers opening, formatting
// and committing. A failure of either ends the process with status 1, since a figure taken from an
// unwritten file would mean nothing.
void Write(const std::string& file, const std::function<void(textio::AtomicTextWriter&)>& write) {
    textio::AtomicTextWriter out(file);
    if (!out.Open()) std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), out.failure().c_str()), std::exit(1);
    write(out);
    if (!out.Commit()) std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), out.failure().c_str()), std::exit(1);
}

// The whole file in memory, then `read` over it: as an import reads.
template <typename Read>
void ReadFile(const std::string& file, Read read) {
    // `in` owns the text and is destroyed on return, so `read` must not keep the view it is
    // handed. Loading happens inside the call, hence inside any timing around it.
    textio::InputFile in;
    if (!in.Open(file)) std::fprintf(stderr, "cannot read %s: %s\n", file.c_str(), in.reason().c_str()), std::exit(1);
    read(in.text());
}

// A whole process, from its start to its end.
void Run(const std::string& command) {
    // std::system goes through a shell, so each command timed this way pays for the same shell
    // start. A non-zero status is reported on stderr and the benchmark goes on.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// `command -v` is answered by the shell itself and gives status 0 only when the name resolves, so
// the program is looked up without being started.
bool Has(const std::string& program) { return std::system(("command -v " + program + " >/dev/null").c_str()) == 0; }

// The PCD file the point-cloud library writes for points x y z: header and float records.
void WriteBinaryPcd(const std::string& file, const std::vector<ModelPoint>& points) {
    // The header promises three 4-byte floats a point, in the order x y z, and PutBytes copies the
    // array as it lies in memory. This holds only while ModelPoint is exactly those three floats
    // without padding: 12 bytes a point, 12,000,000 for a million points.
    Write(file, [&](textio::AtomicTextWriter& out) {
        const std::string n = std::to_string(points.size());
        out.Put(
            "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\n"
            "COUNT 1 1 1\nWIDTH " +
            n + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + n + "\nDATA binary\n");
        out.PutBytes(points.data(), points.size() * sizeof(ModelPoint));
    });
}

// What the process runs when it is the converter being timed.
int Convert(const std::string& in, const std::string& out) {
    // Reads the cloud completely before opening the output. The WritePly arguments match those
    // main uses for cloud.ply, so the conversion produces the same kind of file.
    ExchangeMesh cloud;
    ReadFile(in, [&](std::string_view content) { cloud = ReadPcd(content, in, nullptr); });
    Write(out, [&](textio::AtomicTextWriter& writer) { WritePly(writer, cloud.points, {}, true, {}); });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before RUNS is parsed: atoi turns "--convert" into 0, which the clamp raises to 1,
    // and the child would start the whole benchmark instead of converting. The count of 4 is the
    // program name, the flag and two paths.
    if (argc == 4 && std::strcmp(argv[1], "--convert") == 0) return Convert(argv[2], argv[3]);
    // atoi returns 0 for text that is not a number, so the clamp gives one run for that as well as
    // for zero or negative values.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Resolved here because the path is later used in a shell command, where /proc/self/exe would
    // name the shell rather than this program.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    // The process id keeps benchmarks running at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("pavio-off-pcd-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // From here on the bare file names refer to this directory, also in child processes, which
    // inherit it.
    std::filesystem::current_path(dir);
    auto best = [&](const std::function<void()>& f) { return bench::Best(runs, f); };
    bench::QuietWaitDialog quiet;
    BarProgress quietPoints(quiet, wait::kPointsBar);
    BarProgress quietModelPoints(quiet, wait::kModelPointsBar), quietTriangles(quiet, wait::kModelTrianglesBar);
    // Holds the addresses of the two bars above, which therefore have to outlive it.
    const MeshProgress quietMesh{&quietModelPoints, &quietTriangles};

    // A grid of 1000 x 1000 points, jittered, and its 1,996,002 triangles plus 3,998 more: 2,000,000.
    std::mt19937 rng(1);
    // With offsets of at most 0.25 either way, neighbours in a row stay about 0.5 or more apart in
    // x, so the grid keeps its order and no triangle folds over. Heights are ten times the offset,
    // from -2.5 to 2.5.
    std::uniform_real_distribution<float> jitter(-0.25f, 0.25f);
    std::vector<ModelPoint> points(1'000'000);
    // Row-major order, position r * 1000 + c, which the triangle indices below depend on. The
    // braces evaluate left to right, so the draws go to x, y and z in a fixed sequence.
    for (int r = 0; r < 1000; ++r)
        for (int c = 0; c < 1000; ++c)
            points[static_cast<std::size_t>(r * 1000 + c)] = {static_cast<float>(c) + jitter(rng),
                                                              static_cast<float>(r) + jitter(rng), 10.0f * jitter(rng)};
    std::vector<ModelTriangle> triangles;
    triangles.reserve(2'000'000);
    // Both loops stop one short of the edge, because a cell needs the next row and the next
    // column: 999 x 999 cells with two triangles each.
    for (int r = 0; r + 1 < 1000; ++r)
        for (int c = 0; c + 1 < 1000; ++c) {
            // The cell's corner with the lowest position. For r = 2 and c = 3 it is 2003, giving
            // {2003, 2004, 3003} and {2004, 3004, 3003}: they share the diagonal 2004-3003 and
            // both wind counter-clockwise seen from above.
            const int i = r * 1000 + c;
            triangles.push_back({i, i + 1, i + 1000});
            triangles.push_back({i + 1, i + 1001, i + 1000});
        }
    while (triangles.size() < 2'000'000) triangles.push_back({0, 1, 1000});
    std::printf("1,000,000 points, 2,000,000 triangles; %u cores; best of %d runs\n\n",
                std::thread::hardware_concurrency(), runs);

    std::printf("OFF against the point file, per byte (goal: within 1.5x)\n");
    const double pointWrite =
        best([&] {
            Write("points.pnt", [&](textio::AtomicTextWriter& out) { WritePointFile(out, points, &quietPoints); });
        }) /
        Bytes("points.pnt");
    const double offWrite =
        best([&] {
            Write("mesh.off", [&](textio::AtomicTextWriter& out) { WriteOff(out, points, triangles, quietMesh); });
        }) /
        Bytes("mesh.off");
    std::printf("  writer: point file %6.1f MB %5.2f ns/byte, OFF %6.1f MB %5.2f ns/byte -> %.2fx\n",
                Bytes("points.pnt") / 1e6, pointWrite * 1e9, Bytes("mesh.off") / 1e6, offWrite * 1e9,
                offWrite / pointWrite);
    // The files differ in size, so the reference's seconds per byte are scaled to the OFF file's
    // bytes. At 2 ns/byte, for example, 50 MB would count as 0.1 s. The first product just
    // restores the measured seconds.
    bench::TableRow("export OFF (1M points, 2M triangles)", "point-file writer, as many bytes",
                    offWrite * Bytes("mesh.off"), pointWrite * Bytes("mesh.off"));
    // The scanner and the bounds are built anew inside the lambda, so each run parses from the
    // start of the text.
    const double pointRead = best([&] {
                                 ReadFile("points.pnt", [&](std::string_view text) {
                                     textio::NumberScanner in(text, "points.pnt");
                                     BoundsTracker bounds;
                                     ReadPointFile(in, bounds, &quietPoints);
                                 });
                             }) /
                             Bytes("points.pnt");
    const double offRead =
        best([&] {
            ReadFile("mesh.off", [&](std::string_view text) { ReadOff(text, "mesh.off", &quietModelPoints); });
        }) /
        Bytes("mesh.off");
    std::printf("  reader: point file %5.2f ns/byte, OFF %5.2f ns/byte -> %.2fx\n", pointRead * 1e9, offRead * 1e9,
                offRead / pointRead);
    bench::TableRow("import OFF (1M points, 2M triangles)", "point-file reader, as many bytes",
                    offRead * Bytes("mesh.off"), pointRead * Bytes("mesh.off"));

    std::printf("\nBinary PCD (x y z floats) against the binary PLY reader, per byte (goal: within 2x)\n");
    // Written once and untimed. The same cloud.pcd later feeds the reader, both converters and the
    // compression.
    WriteBinaryPcd("cloud.pcd", points);
    Write("cloud.ply", [&](textio::AtomicTextWriter& out) { WritePly(out, points, {}, true, {}); });
    const double plyRead =
        best([&] {
            ReadFile("cloud.ply", [&](std::string_view content) { ReadPly(content, "cloud.ply", quietMesh); });
        }) /
        Bytes("cloud.ply");
    // Kept in seconds, not divided at once, because the table row and the binary_compressed
    // comparison need the whole time.
    const double pcdSeconds = best(
        [&] { ReadFile("cloud.pcd", [&](std::string_view content) { ReadPcd(content, "cloud.pcd", &quietPoints); }); });
    const double pcdRead = pcdSeconds / Bytes("cloud.pcd");
    std::printf("  PLY %5.2f ns/byte, PCD %5.2f ns/byte -> %.2fx\n", plyRead * 1e9, pcdRead * 1e9, pcdRead / plyRead);
    bench::TableRow("import binary PCD (1M points)", "binary PLY reader, as many bytes", pcdSeconds,
                    plyRead * Bytes("cloud.pcd"));

    // Both tools are required together; without either one the process and compression figures are
    // skipped and the clean-up still runs.
    if (!Has("pcl_pcd2ply") || !Has("pcl_convert_pcd_ascii_binary")) {
        std::printf(
            "\npcl-tools is not installed (scripts/setup.sh installs it): the comparisons with it are left out\n");
    } else {
        std::printf("\nConverting the binary PCD to binary PLY, a whole process each (goal: at least 5x faster)\n");
        // Starts this program again through the --convert branch at the top of main, so process
        // start, reading and writing count here just as they do for the other converter.
        const double ours = best([&] { Run(self + " --convert cloud.pcd ours.ply"); });
        const double theirs = best([&] { Run("pcl_pcd2ply -format 1 -use_camera 0 cloud.pcd theirs.ply"); });
        std::printf("  Pavio %.3f s, pcl_pcd2ply %.3f s -> %.1fx faster\n", ours, theirs, theirs / ours);
        bench::TableRow("binary PCD to binary PLY (1M points, a process)", "pcl_pcd2ply", ours, theirs);

        std::printf("\nbinary_compressed against binary, the same cloud (goal: within 3x)\n");
        // The final argument 2 selects binary_compressed output. It is made once, outside the
        // timing.
        Run("pcl_convert_pcd_ascii_binary cloud.pcd compressed.pcd 2");
        // Compared in seconds rather than per byte: both files hold the same points, and a smaller
        // file would distort a per-byte figure.
        const double compressedSeconds = best([&] {
            ReadFile("compressed.pcd",
                     [&](std::string_view content) { ReadPcd(content, "compressed.pcd", &quietPoints); });
        });
        std::printf("  binary %.1f MB %.4f s, binary_compressed %.1f MB %.4f s -> %.2fx\n", Bytes("cloud.pcd") / 1e6,
                    pcdSeconds, Bytes("compressed.pcd") / 1e6, compressedSeconds, compressedSeconds / pcdSeconds);
    }

    // Steps out of the directory first, so that the process is not left with a deleted working
    // directory.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return 0;
}
