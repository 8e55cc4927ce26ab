// The exchange formats against independent readers and writers from Debian:
// Python's meshio (python3-meshio) and Assimp's command-line tool
// (assimp-utils), both installed by scripts/setup.sh. Every export is read
// back by them, and files they write import to the same points and faces.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/batch/BatchRun.h"
#include "tests/support/BinaryBuilder.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

using testing::ReadWholeFile;
using testing::RunPavioBatch;
using testing::WriteWholeFile;

// Debian's interpreter, where python3-meshio lives, whatever python3 comes first on the path.
constexpr const char* kPython = "/usr/bin/python3";

// The common form into which every reader here turns its input, so that any two can be compared.
// Triangles hold zero-based indices into points; formats that count from one are converted while
// parsing.
struct Mesh {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 3>> triangles;
};

// A wavy grid whose coordinates need all of a float's digits.
Mesh ReferenceMesh() {
    Mesh mesh;
    // 7 by 5 points make 35 points and 6 * 4 * 2 = 48 triangles, the counts the tools must report.
    const int columns = 7, rows = 5;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Near 1000 neighbouring floats lie about 0.00006 apart, so a writer that keeps only
            // six significant digits would move these x values visibly.
            const float x = 1000.125f + static_cast<float>(c) * 0.3333333f;
            const float y = -20.0f + static_cast<float>(r) * 1.7f;
            // c * 7 + r differs for each point, since r stays below 7, so heights don't repeat in
            // a pattern that could hide swapped points.
            const float z = std::sin(static_cast<float>(c * 7 + r)) * 0.01f;
            mesh.points.push_back({x, y, z});
        }
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            // Points are numbered row by row. For r = 1, c = 2 this is 9, and the cell gives the
            // triangles 9 10 16 and 10 17 16, both wound the same way, so a reader that flips or
            // reorders corners is noticed.
            const int i = r * columns + c;
            mesh.triangles.push_back({i, i + 1, i + columns});
            mesh.triangles.push_back({i + 1, i + columns + 1, i + columns});
        }
    return mesh;
}

// Writes the point count, one line of coordinates a point, the triangle count and one line of
// zero-based indices a triangle. ReadModelFile and the Python writer script read this same layout,
// so the three have to change together.
std::string ModelFileOf(const Mesh& mesh) {
    std::string text = std::to_string(mesh.points.size()) + "\n";
    char line[128];
    for (const auto& p : mesh.points) {
        // Nine digits, so that the model file holds these very floats.
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p[0], p[1], p[2]);
        text += line;
    }
    text += std::to_string(mesh.triangles.size()) + "\n";
    for (const auto& t : mesh.triangles)
        text += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
    return text;
}

// Reads by whitespace, not by lines, and checks no stream state. Empty text leaves both counts at
// 0 and gives an empty mesh, which the size checks of the comparisons then report.
Mesh ReadModelFile(const std::string& path) {
    std::istringstream in(ReadWholeFile(path));
    Mesh mesh;
    std::size_t n = 0, m = 0;
    in >> n;
    mesh.points.resize(n);
    for (auto& p : mesh.points) in >> p[0] >> p[1] >> p[2];
    in >> m;
    mesh.triangles.resize(m);
    for (auto& t : mesh.triangles) in >> t[0] >> t[1] >> t[2];
    return mesh;
}

// Runs a command; its standard output and error, and its status.
std::pair<int, std::string> RunCommand(const std::string& command) {
    // The pipe is read to its end before pclose, so that a command with much output isn't cut off
    // while still writing. The status is the raw wait status, not the exit code: an exit with 1
    // arrives as 256, so callers compare it with 0 only.
    std::string output;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int status = pclose(pipe);
    return {status, output};
}

// A relative tolerance around the expected b, with a floor for small values: near 1000 it allows
// about 0.001, near 0.01 it allows 0.000001. Grid columns are a third apart, so neighbouring
// points can't be taken for each other.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

// The same triangles, in order, over points of the same coordinates (the
// numbering of the points may differ: STL has none of its own).
void ExpectSameTriangles(const Mesh& got, const Mesh& expected, const std::string& what) {
    // A fatal assertion leaves only this helper, and the calling test goes on to its next check.
    // The sizes have to agree first, because the loop indexes both lists with the same i.
    ASSERT_EQ(got.triangles.size(), expected.triangles.size()) << what;
    for (std::size_t i = 0; i < expected.triangles.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            // Indices in got come from a tool's output, so at() turns one out of range into an
            // exception, which the test reports. Those in expected come from the grid built above.
            const auto& a = got.points.at(static_cast<std::size_t>(got.triangles[i][static_cast<std::size_t>(k)]));
            const auto& b =
                expected.points[static_cast<std::size_t>(expected.triangles[i][static_cast<std::size_t>(k)])];
            for (std::size_t axis = 0; axis < 3; ++axis)
                ASSERT_TRUE(Near(a[axis], b[axis])) << what << ": triangle " << i << " corner " << k << " axis " << axis
                                                    << ": " << a[axis] << " vs " << b[axis];
        }
}

// Stricter than ExpectSameTriangles: the points must also have the same count and order. It
// therefore suits only formats that store a numbered list of points.
void ExpectSamePoints(const Mesh& got, const Mesh& expected, const std::string& what) {
    ASSERT_EQ(got.points.size(), expected.points.size()) << what;
    for (std::size_t i = 0; i < expected.points.size(); ++i)
        for (std::size_t axis = 0; axis < 3; ++axis)
            ASSERT_TRUE(Near(got.points[i][axis], expected.points[i][axis])) << what << ": point " << i;
}

// What meshio reads: lines "P x y z" and "T a b c".
constexpr const char* kMeshioRead = R"(
import sys, meshio
for name in sys.argv[1:]:
    mesh = meshio.read(name)
    print("FILE", name)
    for p in mesh.points:
        print("P", repr(float(p[0])), repr(float(p[1])), repr(float(p[2])))
    for block in mesh.cells:
        if block.type == "triangle":
            for t in block.data:
                print("T", int(t[0]), int(t[1]), int(t[2]))
)";

// Writes the mesh given as a model file in every form meshio writes.
constexpr const char* kMeshioWrite = R"(
import sys, numpy, meshio
with open(sys.argv[1]) as f:
    words = f.read().split()
n = int(words[0])
points = numpy.array([float(w) for w in words[1:1 + 3 * n]]).reshape(n, 3)
m = int(words[1 + 3 * n])
triangles = numpy.array([int(w) for w in words[2 + 3 * n:2 + 3 * n + 3 * m]]).reshape(m, 3)
mesh = meshio.Mesh(points, [("triangle", triangles)])
meshio.write("meshio-ascii.ply", mesh, binary=False)
meshio.write("meshio-binary.ply", mesh, binary=True)
meshio.write("meshio.obj", mesh)
meshio.write("meshio-ascii.stl", mesh, binary=False)
meshio.write("meshio-binary.stl", mesh, binary=True)
meshio.write("meshio-points.ply", meshio.Mesh(points, []), binary=True)
)";

// Splits the reader script's output into one mesh a file. Each FILE line chooses the mesh that the
// P and T lines after it fill, until the next FILE line.
std::map<std::string, Mesh> ParseMeshio(const std::string& output) {
    std::map<std::string, Mesh> meshes;
    std::istringstream in(output);
    std::string tag, file;
    // Null until the first FILE line, so earlier words that happen to be "P" or "T" are skipped as
    // noise. The pointer stays valid while more files are added, because a std::map doesn't move
    // its elements.
    Mesh* mesh = nullptr;
    while (in >> tag) {
        if (tag == "FILE") {
            in >> file;
            // The lookup creates the entry, so a file that was read but held nothing still
            // appears, as an empty mesh.
            mesh = &meshes[file];
        } else if (tag == "P" && mesh) {
            std::array<double, 3> p{};
            in >> p[0] >> p[1] >> p[2];
            mesh->points.push_back(p);
        } else if (tag == "T" && mesh) {
            std::array<int, 3> t{};
            in >> t[0] >> t[1] >> t[2];
            mesh->triangles.push_back(t);
        } else {
            std::string rest;
            std::getline(in, rest);  // a warning line
        }
    }
    return meshes;
}

// The counts and bounds `assimp info` prints.
struct AssimpInfo {
    // -1 stays when the line isn't found, and no real count equals it, so a changed output format
    // fails the comparison instead of passing.
    long vertices = -1, faces = -1;
    std::array<double, 3> minimum{}, maximum{};
};

AssimpInfo ParseAssimpInfo(const std::string& output) {
    AssimpInfo info;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 matches only at the start of the line. 9 and 6 are the lengths of
        // the labels with their colons, and stol skips the blanks that follow.
        if (line.rfind("Vertices:", 0) == 0) info.vertices = std::stol(line.substr(9));
        if (line.rfind("Faces:", 0) == 0) info.faces = std::stol(line.substr(6));
        // Reads three numbers separated by blanks after the opening bracket: "Minimum point (1 2
        // 3)" gives 1, 2 and 3, and the closing bracket is never reached. Lines with another label
        // leave p alone.
        auto point = [&](const char* label, std::array<double, 3>& p) {
            if (line.rfind(label, 0) != 0) return;
            std::istringstream values(line.substr(line.find('(') + 1));
            values >> p[0] >> p[1] >> p[2];
        };
        point("Minimum point", info.minimum);
        point("Maximum point", info.maximum);
    }
    return info;
}

// An OBJ as Assimp writes it: "v x y z" and "f a//n b//n c//n" lines.
Mesh ParseObj(const std::string& text) {
    Mesh mesh;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        // The whole first word is compared, so "vn" lines with normals aren't taken for points.
        if (tag == "v") {
            std::array<double, 3> p{};
            words >> p[0] >> p[1] >> p[2];
            mesh.points.push_back(p);
        } else if (tag == "f") {
            std::array<int, 3> t{};
            for (int& v : t) {
                std::string token;
                words >> token;
                // Keeps the point index before the first slash and makes it zero-based: "12//5"
                // becomes 11. A token without a slash is converted whole, since find then returns
                // npos.
                v = std::stoi(token.substr(0, token.find('/'))) - 1;
            }
            mesh.triangles.push_back(t);
        }
    }
    return mesh;
}

// Gives each test the reference mesh, both in memory and as reference.mdl. Missing tools make the
// tests fail, not skip: a fatal failure in SetUp keeps the test body from running.
class ExchangeTools : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kPython)) << kPython << " is missing (scripts/setup.sh installs it)";
        ASSERT_EQ(RunCommand(std::string(kPython) + " -c 'import meshio'").first, 0)
            << "python3-meshio is not installed (scripts/setup.sh installs it)";
        ASSERT_EQ(RunCommand("assimp version").first, 0)
            << "assimp-utils is not installed (scripts/setup.sh installs it)";
        // The file has to be written before it is read back. From then on the reference is the
        // mesh as its text gives it, the same text that Pavio and the Python script start from.
        WriteWholeFile("reference.mdl", ModelFileOf(reference));
        reference = ReadModelFile("reference.mdl");  // the floats the model file holds
    }
    testing::ScopedTempDir dir;
    // Holds the generated grid only until SetUp replaces it.
    Mesh reference = ReferenceMesh();
};

TEST_F(ExchangeTools, EveryExportReadsBackInMeshioAndAssimp) {
    // One run writes all four files from a single loaded model. --binary belongs to the
    // --export-ply before it, so only out-binary.ply is binary.
    const auto run =
        RunPavioBatch({"--import-model", "reference.mdl", "--export-ply", "out-ascii.ply", "--export-ply",
                       "out-binary.ply", "--binary", "--export-obj", "out.obj", "--export-stl", "out.stl"});
    ASSERT_EQ(run.status, 0) << run.err;
    WriteWholeFile("read.py", kMeshioRead);
    const auto [status, output] =
        RunCommand(std::string(kPython) + " read.py out-ascii.ply out-binary.ply out.obj out.stl");
    ASSERT_EQ(status, 0) << output;
    const auto meshes = ParseMeshio(output);
    for (const char* file : {"out-ascii.ply", "out-binary.ply", "out.obj", "out.stl"}) {
        // Stops here when a file is absent from the output, since at() below would throw without
        // showing what meshio printed.
        ASSERT_TRUE(meshes.count(file)) << file << "\n" << output;
        const Mesh& mesh = meshes.at(file);
        ExpectSameTriangles(mesh, reference, std::string("meshio ") + file);
        // meshio welds and sorts STL's corners; the other formats keep the points in order.
        if (std::string(file) != "out.stl") {
            ExpectSamePoints(mesh, reference, std::string("meshio ") + file);
            // Indices are compared exactly: with the points in the same order, the numbering has
            // to survive too.
            EXPECT_EQ(mesh.triangles, reference.triangles) << file;
        }
    }
    for (const char* file : {"out-ascii.ply", "out-binary.ply", "out.obj", "out.stl"}) {
        // The same four files again through the second reader, first by its summary and then by
        // its coordinates.
        const auto [infoStatus, infoText] = RunCommand(std::string("assimp info ") + file);
        ASSERT_EQ(infoStatus, 0) << infoText;
        const AssimpInfo info = ParseAssimpInfo(infoText);
        EXPECT_EQ(info.faces, static_cast<long>(reference.triangles.size())) << file;
        // Assimp keeps an STL's three corners a face apart.
        const std::size_t vertices =
            std::string(file) == "out.stl" ? 3 * reference.triangles.size() : reference.points.size();
        EXPECT_EQ(info.vertices, static_cast<long>(vertices)) << file;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // The starting values lie far outside the grid, so the first point replaces both.
            double low = 1e30, high = -1e30;
            for (const auto& p : reference.points) low = std::min(low, p[axis]), high = std::max(high, p[axis]);
            // Looser than Near by a factor of ten: 0.01 for x, near 1000. The exact coordinates
            // are left to the check of the copy below.
            EXPECT_NEAR(info.minimum[axis], low, 1e-5 * std::max(1.0, std::fabs(low))) << file;
            EXPECT_NEAR(info.maximum[axis], high, 1e-5 * std::max(1.0, std::fabs(high))) << file;
        }
        // The coordinates, through Assimp's own OBJ writer.
        const std::string copy = std::string("assimp-copy-of-") + file + ".obj";
        // Whatever the source format, the copy is an OBJ, so ParseObj serves for all four. Its
        // numbering may differ from the reference, which is why only triangles are compared,
        // corner by corner through their coordinates.
        const auto [exportStatus, exportText] =
            RunCommand(std::string("assimp export ") + file + " " + copy + " -fobj");
        ASSERT_EQ(exportStatus, 0) << exportText;
        ExpectSameTriangles(ParseObj(ReadWholeFile(copy)), reference, std::string("assimp ") + file);
    }
}

TEST_F(ExchangeTools, FilesWrittenByMeshioAndAssimpImportToTheSamePointsAndFaces) {
    WriteWholeFile("write.py", kMeshioWrite);
    // The script reads reference.mdl itself and writes five meshes and one file of points only,
    // under the names used further down.
    const auto [status, output] = RunCommand(std::string(kPython) + " write.py reference.mdl");
    ASSERT_EQ(status, 0) << output;
    // Assimp gets the mesh as an OBJ that Pavio writes, so this step must precede the exports
    // below.
    ASSERT_EQ(RunPavioBatch({"--import-model", "reference.mdl", "--export-obj", "source.obj"}).status, 0);
    for (const char* format : {"ply", "plyb", "obj", "stl", "stlb"}) {
        // Builds the name from the format's id, with the extension chosen by its first letter:
        // "plyb" gives assimp-plyb.ply and "stlb" gives assimp-stlb.stl. Text and binary variants
        // thus share an extension, and the import has to tell them apart by content.
        const std::string file = std::string("assimp-") + format + "." +
                                 (format[0] == 'p'   ? "ply"
                                  : format[0] == 'o' ? "obj"
                                                     : "stl");
        const auto [exportStatus, exportText] = RunCommand("assimp export source.obj " + file + " -f" + format);
        ASSERT_EQ(exportStatus, 0) << exportText;
    }
    // These names must match those in the writer script and those built in the loop above.
    // meshio-points.ply is left for the end, as it has no faces to compare.
    const std::vector<std::string> files = {
        "meshio-ascii.ply", "meshio-binary.ply", "meshio.obj",     "meshio-ascii.stl", "meshio-binary.stl",
        "assimp-ply.ply",   "assimp-plyb.ply",   "assimp-obj.obj", "assimp-stl.stl",   "assimp-stlb.stl"};
    for (const std::string& file : files) {
        const auto run = RunPavioBatch({"--import", file, "--export-model", file + ".mdl"});
        ASSERT_EQ(run.status, 0) << file << ": " << run.err;
        const Mesh mesh = ReadModelFile(file + ".mdl");
        ExpectSameTriangles(mesh, reference, file);
        // The order of points is checked only for meshio's PLY and OBJ files. For Assimp's files
        // and for STL the triangles' coordinates have to do.
        if (file.find(".stl") == std::string::npos && file.rfind("meshio", 0) == 0) {
            ExpectSamePoints(mesh, reference, file);
            EXPECT_EQ(mesh.triangles, reference.triangles) << file;
        }
        // An STL repeats three corners a face, 144 in all, and the import has to merge them back
        // to the grid's 35 points.
        if (file.find(".stl") != std::string::npos) {
            EXPECT_EQ(mesh.points.size(), reference.points.size()) << file;  // the corners welded again
        }
    }
    // A scanner's cloud: points and no faces, which Assimp refuses and Pavio takes as points.
    const auto run = RunPavioBatch({"--import", "meshio-points.ply", "--properties", "--export-points", "cloud.pnt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Triangoli: 0"), std::string::npos) << run.out;
    std::istringstream cloud(ReadWholeFile("cloud.pnt"));
    // A points file opens with its count, so reading one number is enough to see that no point was
    // lost.
    std::size_t n = 0;
    cloud >> n;
    ASSERT_EQ(n, reference.points.size());
}

TEST(ExchangeBatch, ALasFileOfTheGeneratorImportsToItsScaledAndOffsetCoordinates) {
    testing::ScopedTempDir dir;
    testing::LasLayout las;
    las.minor = 4;
    las.format = 7;
    // Positive, zero and negative integers, so that a reader that drops the sign gives other
    // coordinates; the zero point comes out as the bare offset.
    las.points = {{12345, -678, 90}, {0, 0, 0}, {-1, 1, -1}};
    las.scale = {0.01, 0.001, 0.25};
    las.offset = {700000.0, 5000000.0, 100.0};
    las.vlrPayloads = {26};
    // The capital extension is deliberate input: the format has to be recognised whatever the case
    // of its letters.
    WriteWholeFile("survey.LAS", testing::MakeLas(las));
    const auto run = RunPavioBatch({"--import", "survey.LAS", "--export-points", "survey.pnt"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Shifted by (700000, 4999000, 0) on the way in, added back on the way out: the file's coordinates come
    // back, where the nearest floats at these magnitudes gave 700123.4375 and 4999999.5.
    EXPECT_EQ(ReadWholeFile("survey.pnt"),
              "3\n700123.450000 4999999.322000 122.500000\n"
              "700000.000000 5000000.000000 100.000000\n"
              "699999.990000 5000000.001000 99.750000\n");
    // The shift is told on the error stream although the run succeeds. It leaves 999.322 of the
    // first y, where floats lie about 0.00006 apart instead of the 0.5 near five million.
    EXPECT_NE(run.err.find("Coordinate traslate di (700000, 4999000, 0) per conservarne la precisione"),
              std::string::npos)
        << run.err;
}

// Steps that can't be done end with status 1 and a message naming the reason, while a command line
// that is itself wrong ends with status 2.
TEST(ExchangeBatch, StepsFollowTheirRulesAndTheHelpListsThem) {
    testing::ScopedTempDir dir;
    WriteWholeFile("cloud.xyz", "1 2 3\n4 5 6\n");
    // An .xyz file brings points only, so the export that needs triangles is refused although a
    // model is loaded.
    auto run = RunPavioBatch({"--import", "cloud.xyz", "--export-ply", "never.ply"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--export-ply non disponibile: il modello non ha triangoli"), std::string::npos) << run.err;
    // Without any import the reason changes: no model at all, instead of one without triangles.
    run = RunPavioBatch({"--export-stl", "never.stl"});
    EXPECT_NE(run.err.find("--export-stl non disponibile: nessun modello caricato"), std::string::npos) << run.err;
    WriteWholeFile("cloud.txt", "1 2 3\n");
    run = RunPavioBatch({"--import", "cloud.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Il file cloud.txt non è di un formato riconosciuto"), std::string::npos) << run.err;
    // An empty file name is a fault of the command line, hence 2 and not 1.
    run = RunPavioBatch({"--export-ply", ""});
    EXPECT_EQ(run.status, 2);
    // OFF takes a model of points only, with no faces.
    run = RunPavioBatch({"--import", "cloud.xyz", "--export-off", "cloud.off"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The header counts two points, no faces and no edges, and no face lines follow.
    EXPECT_EQ(ReadWholeFile("cloud.off"), "OFF\n2 0 0\n1 2 3\n4 5 6\n");
    run = RunPavioBatch({"--export-off", "never.off"});
    EXPECT_NE(run.err.find("--export-off non disponibile: nessun modello caricato"), std::string::npos) << run.err;
    run = RunPavioBatch({"--help"});
    for (const char* option : {"--import FILE", "--export-ply FILE [--binary]", "--export-obj FILE",
                               "--export-stl FILE", "--export-off FILE"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

TEST(ExchangeBatch, AnOffExportReadsBackToItselfAndItsPolygonsFanned) {
    testing::ScopedTempDir dir;
    // Colours after the coordinates and after the face, a comment, a quad.
    WriteWholeFile("x.off",
                   "COFF\n# a square\n4 1 4\n0 0 0 255 0 0\n1 0 0 0 255 0\n1 1 0.5 0 0 255\n"
                   "0 1 -0.25 9 9 9\n4 0 1 2 3 1 0 0\n");
    // The colours, the comment and the edge count of 4 are read past; the export writes plain OFF
    // with 0 edges.
    auto run = RunPavioBatch({"--import", "x.off", "--export-off", "y.off"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The quad 0 1 2 3 is fanned from its first corner into 0 1 2 and 0 2 3, so one face becomes
    // two.
    const std::string once = "OFF\n4 2 0\n0 0 0\n1 0 0\n1 1 0.5\n0 1 -0.25\n3 0 1 2\n3 0 2 3\n";
    EXPECT_EQ(ReadWholeFile("y.off"), once);
    // Exporting the exported file again must change nothing, as it already holds only triangles
    // and plain coordinates.
    run = RunPavioBatch({"--import", "y.off", "--export-off", "z.off"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadWholeFile("z.off"), once);
}

TEST(ExchangeBatch, APcdsPointsWithoutCoordinatesAreLeftOutAndToldWithoutFailing) {
    testing::ScopedTempDir dir;
    WriteWholeFile("cloud.pcd",
                   "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\n"
                   "COUNT 1 1 1\nWIDTH 3\nHEIGHT 2\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 6\nDATA ascii\n"
                   "1 2 3\nnan nan nan\n4 5 6\n7 8 9\n10 nan 12\n13 14 15\n");
    // 3 * 2 = 6 points are declared. The second has no coordinates and the fifth lacks only y,
    // which is enough to leave it out, so 6 - 2 = 4 remain.
    const auto run = RunPavioBatch({"--import", "cloud.pcd", "--properties"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Nome: cloud.pcd\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Punti: 4\nTriangoli: 0\n"), std::string::npos) << run.out;
    // Compared whole, so any further message on the error stream fails the test.
    EXPECT_EQ(run.err, "cloud.pcd: tralasciati 2 punti senza coordinate (NaN)\n");
}

}  // namespace
}  // namespace pavio
