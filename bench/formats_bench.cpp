// The exchange formats on 1,000,000 points and 2,000,000 triangles. Writers
// against the point-file writer and text readers against the point-file
// reader, per byte, in the same run; binary PLY and LAS reading against
// `assimp info` and Python's meshio on the same data (neither reads LAS: they
// read the same points as binary PLY).
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchTable.h"
#include "bench/BenchTiming.h"
#include "bench/BenchUserInterface.h"
#include "model/CPavio11Doc.h"
#include "textio/FloatText.h"

using namespace pavio;

namespace {

using BenchUi = bench::BenchUserInterface;

// The best of `repeats` runs.
double Seconds(const std::function<void()>& f, int repeats = 3) { return bench::Best(repeats, f); }

double Bytes(const std::string& file) { return static_cast<double>(std::filesystem::file_size(file)); }

// A command's standard output; `seconds` its wall time.
std::string RunCommand(const std::string& command, double& seconds) {
    // The clock covers the shell, the program's start and its whole run. Errors are discarded and
    // the exit status is not kept, so callers judge success by the text; a pipe that does not open
    // gives an empty one.
    const auto t0 = std::chrono::steady_clock::now();
    std::string output;
    if (std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        // pclose waits for the command to end, so the time taken after it includes the program's
        // exit.
        pclose(pipe);
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return output;
}

// `assimp info`: its whole run, and the import time it reports itself.
void AssimpInfo(const std::string& file, double& wall, double& import) {
    const std::string out = RunCommand("assimp info " + file, wall);
    // The phrase searched for is 20 characters long, so at + 20 is where the number starts, and
    // atof stops at whatever follows it. Without the phrase the import time is -1.
    const std::size_t at = out.find("import took approx. ");
    import = at == std::string::npos ? -1 : std::atof(out.c_str() + at + 20);
    if (out.find("Faces:") == std::string::npos) std::printf("  (assimp could not read %s)\n", file.c_str());
}

// meshio.read timed inside Python, and the whole process.
void MeshioRead(const std::string& file, double& wall, double& read) {
    // The script starts its clock after the imports, so `read` leaves out the start of Python and
    // the loading of meshio, which `wall` includes.
    const std::string script =
        "import sys, time, meshio\nt = time.perf_counter()\nm = meshio.read(sys.argv[1])\n"
        "print(time.perf_counter() - t, len(m.points))\n";
    std::FILE* f = std::fopen("meshio_read.py", "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const std::string out = RunCommand("/usr/bin/python3 meshio_read.py " + file, wall);
    // The script prints the seconds and then the number of points; atof stops at the space, so
    // "0.25 1000000" gives 0.25. No output means the script failed, and gives -1.
    read = out.empty() ? -1 : std::atof(out.c_str());
    if (out.empty()) std::printf("  (meshio could not read %s)\n", file.c_str());
}

// Writes every triangle with its three corners in full, as STL has no shared points: a point
// inside the grid appears six times. The normal is the constant 0 0 1, not computed from the
// corners.
std::string AsciiStl(const ModelStore& store) {
    std::string text = "solid bench\n";
    char line[160];
    for (const ModelTriangle& t : store.triangles) {
        text += "facet normal 0 0 1\n outer loop\n";
        for (int v : {t.vertexA, t.vertexB, t.vertexC}) {
            const ModelPoint& p = store.points[static_cast<std::size_t>(v)];
            char* e = line;
            // Nine characters, without the terminating zero: `e` marks the end of the line as it
            // grows, and the append below copies just the part from `line` to `e`.
            std::memcpy(e, "  vertex ", 9);
            e += 9;
            e = textio::FormatRoundTrip(p.x, e);
            *e++ = ' ';
            e = textio::FormatRoundTrip(p.y, e);
            *e++ = ' ';
            e = textio::FormatRoundTrip(p.z, e);
            *e++ = '\n';
            text.append(line, e);
        }
        text += " endloop\nendfacet\n";
    }
    return text + "endsolid bench\n";
}

// Builds a LAS file in memory: 375 bytes of header, then 30 bytes for each point, so 1,000,000
// points take 30,000,375 bytes.
std::string Las(const ModelStore& store) {
    std::string bytes(375, '\0');
    std::memcpy(bytes.data(), "LASF", 4);
    bytes[24] = 1;
    bytes[25] = 4;
    // Copies as many bytes as the value's type has, in the machine's own order. The type therefore
    // sets the width of the field, which is why the integers below are spelled with theirs; memcpy
    // also allows odd offsets such as 105.
    auto put = [&](std::size_t at, auto value) { std::memcpy(bytes.data() + at, &value, sizeof value); };
    put(94, std::uint16_t{375});
    put(96, std::uint32_t{375});
    bytes[104] = 6;
    put(105, std::uint16_t{30});
    for (int axis = 0; axis < 3; ++axis) {
        // The scale 0.001 and the offset 100 must agree with the conversion in the loop below: a
        // reader computes integer * 0.001 + 100.
        put(131 + 8 * static_cast<std::size_t>(axis), 0.001);
        put(155 + 8 * static_cast<std::size_t>(axis), 100.0);
    }
    put(247, static_cast<std::uint64_t>(store.points.size()));
    // One record serves all points: the loop overwrites its first 12 bytes, and the other 18 stay
    // zero.
    std::string record(30, '\0');
    for (const ModelPoint& p : store.points) {
        // x = 250.5 is stored as (250.5 - 100) * 1000 = 150,500 and reads back as 150.5 + 100. The
        // cast drops anything finer than a thousandth. The grid's coordinates stay below 1000, far
        // inside 32 bits.
        const std::int32_t xyz[3] = {static_cast<std::int32_t>((p.x - 100.0) * 1000),
                                     static_cast<std::int32_t>((p.y - 100.0) * 1000),
                                     static_cast<std::int32_t>((p.z - 100.0) * 1000)};
        std::memcpy(record.data(), xyz, sizeof xyz);
        bytes += record;
    }
    return bytes;
}

// The length comes from size(), so the zero bytes in what Las returns are written like any others.
void Write(const std::string& file, const std::string& text) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / ("pavio-formats-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);

    // A grid of 1000 x 1000 points, jittered, and its 1,996,002 triangles plus 3,998 more: 2,000,000.
    std::mt19937 rng(1);
    // Grid points are 1 apart and move by at most a quarter, so neighbouring columns and rows stay
    // about 0.5 or more from each other.
    std::uniform_real_distribution<float> jitter(-0.25f, 0.25f);
    ModelStore store;
    store.points.resize(1'000'000);
    for (int r = 0; r < 1000; ++r)
        for (int c = 0; c < 1000; ++c)
            store.points[static_cast<std::size_t>(r * 1000 + c)] = {
                static_cast<float>(c) + jitter(rng), static_cast<float>(r) + jitter(rng), 10.0f * jitter(rng)};
    for (int r = 0; r + 1 < 1000; ++r)
        for (int c = 0; c + 1 < 1000; ++c) {
            // Before the jitter both triangles of a cell turn counter-clockwise seen from above,
            // in line with the normal AsciiStl writes. For r = 1, c = 2 they are 1002, 1003, 2002
            // and 1003, 2003, 2002.
            const int i = r * 1000 + c;
            store.triangles.push_back({i, i + 1, i + 1000});
            store.triangles.push_back({i + 1, i + 1001, i + 1000});
        }
    while (store.triangles.size() < 2'000'000) store.triangles.push_back({0, 1, 1000});
    store.dataLoaded = true;

    BenchUi ui;
    CPavio11Doc doc(store, ui);
    std::printf("1,000,000 points, 2,000,000 triangles\n\nWriters, per byte, against the point-file writer\n");
    ui.file = "points.pnt";
    // Seconds per byte, the yardstick for the writers below. Formats differ in size for the same
    // model, so whole times would not compare.
    const double pointWrite = Seconds([&] { doc.OnExportPoints(); }) / Bytes("points.pnt");
    std::printf("  point file            %7.1f MB  %6.2f ns/byte\n", Bytes("points.pnt") / 1e6, pointWrite * 1e9);
    struct Writer {
        const char* file;
        std::function<void()> run;
    } writers[] = {{"ascii.ply", [&] { doc.OnExportPly(false); }},
                   {"binary.ply", [&] { doc.OnExportPly(true); }},
                   {"mesh.obj", [&] { doc.OnExportObj(); }},
                   {"mesh.stl", [&] { doc.OnExportStl(); }}};
    for (const Writer& w : writers) {
        // The export asks for its file through the dialog, and `ui` answers with this name, so it
        // must be set before the timed run.
        ui.file = w.file;
        const double perByte = Seconds(w.run) / Bytes(w.file);
        std::printf("  %-20s  %7.1f MB  %6.2f ns/byte  -> %.2fx the point-file writer's time per byte (goal <= 1.5x)\n",
                    w.file, Bytes(w.file) / 1e6, perByte * 1e9, perByte / pointWrite);
        // The table takes seconds, so the yardstick is scaled to this file's size: at 2 ns per
        // byte, 100 MB count as 0.2 s.
        bench::TableRow(std::string("export ") + w.file + " (1M points, 2M triangles)",
                        "point-file writer, as many bytes", perByte * Bytes(w.file), pointWrite * Bytes(w.file));
    }

    // The lambda is called on the spot and its text passed straight to Write. One line per point,
    // with no count line in front, in decimals meant to give back the same floats.
    Write("points.xyz", [&] {
        std::string text;
        char line[64];
        for (const ModelPoint& p : store.points) {
            char* e = textio::FormatRoundTrip(p.x, line);
            *e++ = ' ';
            e = textio::FormatRoundTrip(p.y, e);
            *e++ = ' ';
            e = textio::FormatRoundTrip(p.z, e);
            *e++ = '\n';
            text.append(line, e);
        }
        return text;
    }());
    Write("ascii.stl", AsciiStl(store));
    Write("points.las", Las(store));
    // Points only: what meshio reads for the LAS comparison (Assimp refuses a file without faces).
    ModelStore cloud;
    cloud.points = store.points;
    cloud.dataLoaded = true;
    {
        // Written once and untimed: it is only input for assimp and meshio, while Pavio reads the
        // same points from points.las.
        BenchUi cloudUi;
        cloudUi.file = "cloud.ply";
        CPavio11Doc cloudDoc(cloud, cloudUi);
        cloud.triangles = {{0, 1, 2}};
        cloudDoc.OnExportPly(true);  // one face, to keep Assimp reading it
    }

    ModelStore target;
    BenchUi readUi;
    CPavio11Doc reader(target, readUi);
    std::printf("\nText readers, per byte, against the point-file reader\n");
    readUi.file = "points.pnt";
    // The readers' yardstick, taken on the file the timed point export left in the directory.
    const double pointRead = Seconds([&] { reader.OnImportPoints(); }) / Bytes("points.pnt");
    std::printf("  point file            %7.1f MB  %6.2f ns/byte\n", Bytes("points.pnt") / 1e6, pointRead * 1e9);
    // The first two files come from the writers' loop and the other two from Write, so those steps
    // have to run before this one.
    for (const char* file : {"ascii.ply", "mesh.obj", "ascii.stl", "points.xyz"}) {
        readUi.file = file;
        const double perByte = Seconds([&] { reader.OnImportExchange(); }) / Bytes(file);
        std::printf("  %-20s  %7.1f MB  %6.2f ns/byte  -> %.2fx the point-file reader's time per byte (goal <= 1.5x)\n",
                    file, Bytes(file) / 1e6, perByte * 1e9, perByte / pointRead);
        bench::TableRow(std::string("import ") + file + " (1M points)", "point-file reader, as many bytes",
                        perByte * Bytes(file), pointRead * Bytes(file));
    }

    std::printf("\nBinary readers against assimp info and meshio.read (goal: at least 5x faster than both)\n");
    struct Binary {
        const char* file;
        const char* reference;  // what the tools read
    } binaries[] = {{"binary.ply", "binary.ply"}, {"points.las", "cloud.ply"}};
    for (const Binary& b : binaries) {
        readUi.file = b.file;
        // The best of three imports, while each tool below is run once.
        const double ours = Seconds([&] { reader.OnImportExchange(); });
        double assimpWall, assimpImport, meshioWall, meshioRead;
        AssimpInfo(b.reference, assimpWall, assimpImport);
        MeshioRead(b.reference, meshioWall, meshioRead);
        // The counts come from the store just filled, so an import that brought in fewer points
        // than expected is visible beside its time.
        std::printf("  %s (%.1f MB): Pavio %.3f s (%d points, %d triangles)\n", b.file, Bytes(b.file) / 1e6, ours,
                    target.pointCount(), target.triangleCount());
        // The names are C strings, so strcmp compares their text where != would compare addresses.
        // Only the LAS case has a different reference.
        if (std::strcmp(b.file, b.reference) != 0)
            std::printf("    the tools read the same points as %s (%.1f MB, one face for Assimp's sake)\n", b.reference,
                        Bytes(b.reference) / 1e6);
        // A ratio above 1 means Pavio is faster. When a tool's own time could not be found it is
        // -1, and the second ratio comes out negative.
        std::printf("    assimp info: %.3f s in all, %.3f s by its own count -> %.1fx / %.1fx faster\n", assimpWall,
                    assimpImport, assimpWall / ours, assimpImport / ours);
        std::printf("    meshio:      %.3f s in all, %.3f s in meshio.read -> %.1fx / %.1fx faster\n", meshioWall,
                    meshioRead, meshioWall / ours, meshioRead / ours);
        // The rows use the tools' whole run, start included, not the time they report themselves.
        // Both carry the same stage name and differ in the reference.
        bench::TableRow(std::string("import ") + b.file + " (1M points)", "assimp info", ours, assimpWall);
        bench::TableRow(std::string("import ") + b.file + " (1M points)", "python3 meshio.read", ours, meshioWall);
    }

    // Leaves the directory before deleting it, so the process does not end up in one that is gone.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return 0;
}
