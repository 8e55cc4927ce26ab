/*
 * Tests the Delaunay tetrahedralization at three levels: the library call, the checks that judge a
 * mesh, and the dewall program run as a child process. The library tests compare whole lists of
 * tetrahedra, which works because the result has one canonical form: rotated vertices, sorted
 * tetrahedra, and the first copy of each repeated point. The check tests damage a good mesh in one
 * way at a time and look for the matching message. The program tests run in a temporary directory
 * and read back the result, the code in swap.tmp, the exit status and the output streams.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "tess3d/ChildProcess.h"
#include "tess3d/dewall/DewallCommand.h"
#include "tess3d/dewall/TetrahedraChecks.h"
#include "tess3d/dewall/Tetrahedralize.h"
#include "tests/support/TempDir.h"
#include "tests/tess3d/dewall/DewallPoints.h"
#include "textio/SystemErrors.h"

namespace pavio::dewall {
namespace {

namespace fs = std::filesystem;
using pavio::testing::Lattice;
using pavio::testing::RandomPoints;
using pavio::testing::ReadWholeFile;
using pavio::testing::ScopedTempDir;
using pavio::testing::WriteWholeFile;

// Neighbours found by matching faces, for tetrahedra made by hand.
std::vector<Neighbours> NeighboursOf(const std::vector<Tetrahedron>& tetrahedra) {
    // Maps each face, as its three sorted vertices, to the tetrahedron that showed it first and
    // the position of the vertex opposite. Sorting makes the two sides of a face give the same
    // key, although they list it in different orders.
    std::map<std::array<std::int32_t, 3>, std::pair<std::int32_t, int>> open;
    std::vector<Neighbours> neighbours(tetrahedra.size(), {kHull, kHull, kHull, kHull});
    for (std::size_t t = 0; t < tetrahedra.size(); ++t)
        for (int i = 0; i < 4; ++i) {
            std::array<std::int32_t, 3> face{};
            for (int j = 0, k = 0; j < 4; ++j)
                if (j != i) face[static_cast<std::size_t>(k++)] = tetrahedra[t][static_cast<std::size_t>(j)];
            std::sort(face.begin(), face.end());
            // On the first sight of a face the entry is stored and the neighbour stays kHull. On
            // the second, try_emplace leaves the stored entry as it was, and both tetrahedra are
            // linked through it. Neighbour i is the one across the face opposite vertex i.
            auto [at, fresh] = open.try_emplace(face, static_cast<std::int32_t>(t), i);
            if (fresh) continue;
            neighbours[t][static_cast<std::size_t>(i)] = at->second.first;
            neighbours[static_cast<std::size_t>(at->second.first)][static_cast<std::size_t>(at->second.second)] =
                static_cast<std::int32_t>(t);
        }
    return neighbours;
}

// In the second set points 1 and 2 have changed places, so 0 1 2 3 would have a negative volume.
// The edges from point 0 to 1, 3 and 2 are the y, z and x axes, a cyclic order with determinant
// +1, hence 0 1 3 2.
TEST(Tetrahedralize, FourPointsGiveOnePositiveTetrahedron) {
    const std::vector<ModelPoint> right{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const auto a = Tetrahedralize(right, {});
    ASSERT_EQ(a.code, ResultCode::Success) << a.reason;
    EXPECT_EQ(a.tetrahedra, (std::vector<Tetrahedron>{{0, 1, 2, 3}}));
    // The same points with two of them swapped: the order that keeps the volume
    // positive.
    const std::vector<ModelPoint> left{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    const auto b = Tetrahedralize(left, {});
    ASSERT_EQ(b.code, ResultCode::Success) << b.reason;
    EXPECT_EQ(b.tetrahedra, (std::vector<Tetrahedron>{{0, 1, 3, 2}}));
}

// Goes through the 24 orders of four vertices, starting from the sorted one so that
// next_permutation visits them all. With the two smallest fixed in front, parity decides the last
// two: 20 10 30 40 has one inversion, so it must become 10 20 40 30, which also has one.
TEST(Tetrahedralize, CanonicalRotationKeepsOrientationAndLeadsWithTheTwoSmallest) {
    std::array<std::int32_t, 4> v{10, 20, 30, 40};
    do {
        const Tetrahedron r = CanonicalRotation(v);
        EXPECT_EQ(r[0], 10);
        EXPECT_EQ(r[1], 20);
        // An even permutation of v: the parity of the inversions is kept.
        auto parity = [](const Tetrahedron& t) {
            int inversions = 0;
            for (int i = 0; i < 4; ++i)
                for (int j = i + 1; j < 4; ++j)
                    inversions += t[static_cast<std::size_t>(i)] > t[static_cast<std::size_t>(j)];
            return inversions % 2;
        };
        EXPECT_EQ(parity(r), parity(v));
    } while (std::next_permutation(v.begin(), v.end()));
}

TEST(Tetrahedralize, PointsThatDoNotSpanThreeDimensions) {
    // Small whole numbers are exact as floats, so these points lie exactly on the plane: i + 2j +
    // (6 - i - 2j) = 6. With rounded coordinates the set could have a tiny volume and count as
    // three-dimensional.
    std::vector<ModelPoint> tilted;  // on x + 2y + z = 6, off every axis plane
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            tilted.push_back({static_cast<float>(i), static_cast<float>(j), static_cast<float>(6 - i - 2 * j)});
    std::vector<ModelPoint> line;
    for (int i = 0; i < 7; ++i)
        line.push_back({static_cast<float>(i), 2.0f * static_cast<float>(i), -1.0f * static_cast<float>(i)});
    const std::vector<std::pair<const char*, std::vector<ModelPoint>>> cases = {
        {"no point", {}},
        {"three points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"four with a duplicate", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}},
        {"one point many times", std::vector<ModelPoint>(50, ModelPoint{1, 2, 3})},
        {"collinear", line},
        {"flat along z", {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {1, 1, 5}, {3, 7, 5}}},
        {"tilted plane", tilted},
    };
    for (const auto& [what, points] : cases) {
        const auto result = Tetrahedralize(points, {.checkDelaunay = true, .checkStructure = true});
        EXPECT_EQ(result.code, ResultCode::NotThreeDimensional) << what << ": " << result.reason;
        EXPECT_TRUE(result.tetrahedra.empty()) << what;
    }
    // A coordinate that is not a number is a failure, not a flat set: the caller can tell unusable
    // input from points that merely span no volume.
    const std::vector<ModelPoint> nan{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, std::nanf("")}};
    EXPECT_EQ(Tetrahedralize(nan, {}).code, ResultCode::Failed);
}

TEST(Tetrahedralize, TheFirstPointOfEachPositionTakesPart) {
    // Points 2 and 6 repeat point 0, and point 4 repeats point 1, which leaves 0, 1, 3 and 5.
    // Point 6 has a negative zero, which equals zero as a number but not bit by bit, so positions
    // must be compared by value.
    const std::vector<ModelPoint> points{{0, 0, 0}, {1, 0, 0}, {0, 0, 0},    {0, 1, 0},
                                         {1, 0, 0}, {0, 0, 1}, {-0.0f, 0, 0}};
    const auto result = Tetrahedralize(points, {.checkDelaunay = true, .checkStructure = true});
    ASSERT_EQ(result.code, ResultCode::Success) << result.reason;
    EXPECT_EQ(result.tetrahedra, (std::vector<Tetrahedron>{{0, 1, 3, 5}}));

    // Every point of a random set repeated, some twice, at later places: the
    // same tetrahedralization, on the first copies only, when the copies are
    // inserted on many threads (past the sequential start) as on one.
    const auto base = RandomPoints(6000, 4);
    // The base comes first, so the first copy of each position keeps its index from 0 to 5999 and
    // the result can be compared directly with that of the base alone. The 8000 shuffled copies
    // after it bring the set to 14000 points, with 2000 positions present three times.
    std::vector<ModelPoint> copies = base;
    copies.insert(copies.end(), base.begin(), base.begin() + 2000);
    std::mt19937 rng(8);
    std::shuffle(copies.begin(), copies.end(), rng);
    std::vector<ModelPoint> repeated = base;
    repeated.insert(repeated.end(), copies.begin(), copies.end());
    const auto once = Tetrahedralize(base, {});
    ASSERT_EQ(once.code, ResultCode::Success) << once.reason;
    for (int threads : {1, 8}) {
        const auto again =
            Tetrahedralize(repeated, {.checkDelaunay = true, .checkStructure = true, .threads = threads});
        ASSERT_EQ(again.code, ResultCode::Success) << again.reason;
        EXPECT_EQ(again.tetrahedra, once.tetrahedra) << threads << " threads";
    }
}

// Cospherical points everywhere (a lattice) and random ones: the same file
// whatever the number of threads, one thread taking the sequential path.
TEST(Tetrahedralize, SameResultWhateverTheNumberOfThreads) {
    for (const auto& points : {Lattice(7), RandomPoints(3000, 1)}) {
        const auto one = Tetrahedralize(points, {.threads = 1});
        ASSERT_EQ(one.code, ResultCode::Success) << one.reason;
        // The list must come out sorted, or the comparisons below would depend on the order in
        // which the threads finish.
        ASSERT_TRUE(std::is_sorted(one.tetrahedra.begin(), one.tetrahedra.end()));
        for (int threads : {2, 3, 8, 15}) {
            // The lock grid may change how the threads share the work but not the result. Zero is
            // the value the argument parser gives when -u is absent, and one cell is the coarsest
            // grid.
            for (int cells : {0, 1, 7, 100}) {
                const auto many = Tetrahedralize(points, {.lockGridCells = cells, .threads = threads});
                ASSERT_EQ(many.code, ResultCode::Success) << many.reason;
                EXPECT_EQ(many.tetrahedra, one.tetrahedra) << threads << " threads, " << cells << " cells";
            }
        }
    }
}

// Two tetrahedra on a triangle, with apexes on either side: the circumsphere of
// one holds the other's apex. The three around the apexes' edge are Delaunay.
const std::vector<ModelPoint> kBipyramid{
    {1.0f, 0.0f, 0.0f}, {-0.5f, 0.866f, 0.0f}, {-0.5f, -0.866f, 0.0f}, {0.0f, 0.0f, 0.3f}, {0.0f, 0.0f, -0.3f}};

TEST(TetrahedraChecks, AcceptWhatTheTriangulationGivesAndFindEachFault) {
    const auto points = RandomPoints(400, 6);
    // The 400 random points are all distinct, so each is a vertex of the mesh. Comparing its
    // neighbours with those found by matching faces also confirms that both follow the same
    // convention, on which the edits below depend.
    const DelaunayMesh mesh = ComputeDelaunayMesh(points, true);
    ASSERT_FALSE(mesh.tetrahedra.empty());
    ASSERT_EQ(mesh.vertexCount, 400u);
    EXPECT_EQ(FindStructureFault(points, mesh.tetrahedra, mesh.neighbours, 400), std::nullopt);
    EXPECT_EQ(FindDelaunayFault(points, mesh.tetrahedra, mesh.neighbours), std::nullopt);
    EXPECT_EQ(mesh.neighbours, NeighboursOf(mesh.tetrahedra));

    // Faults put into tetrahedron 0, the first one looked at, are reported as its
    // own.
    const auto& n0 = mesh.neighbours[0];
    // A face of tetrahedron 0 with another tetrahedron behind it, and a second face to confuse it
    // with. Swapping the two entries names a real neighbour across the wrong face.
    const auto shared =
        static_cast<std::size_t>(std::find_if(n0.begin(), n0.end(), [](auto n) { return n != kHull; }) - n0.begin());
    const std::size_t other = shared == 0 ? 1 : 0;
    // A tetrahedron that does not touch the hull, not even at a vertex.
    std::set<std::int32_t> onHull;
    // A face without a neighbour is on the hull, so its three vertices, all but the one opposite,
    // are hull vertices.
    for (std::size_t t = 0; t < mesh.tetrahedra.size(); ++t)
        for (std::size_t i = 0; i < 4; ++i)
            if (mesh.neighbours[t][i] == kHull)
                for (std::size_t j = 0; j < 4; ++j)
                    if (j != i) onHull.insert(mesh.tetrahedra[t][j]);
    // Removing this tetrahedron leaves a hole whose surface shares no vertex with the outer one.
    // Each closed surface has V - E + F = 2, so the sum is 4. If the hole touched the hull at one
    // vertex, that vertex would count once and the sum would be 3.
    std::size_t inner = 0;
    while (std::any_of(mesh.tetrahedra[inner].begin(), mesh.tetrahedra[inner].end(),
                       [&](std::int32_t v) { return onHull.count(v) > 0; }))
        ++inner;

    using Edit = std::function<void(std::vector<Tetrahedron>&, std::vector<Neighbours>&)>;
    // Each edit should produce the named fault without setting off another one first, so vertices
    // and neighbours are changed together wherever one depends on the other.
    const std::vector<std::tuple<const char*, Edit, const char*>> faults = {
        {"turned inside out",
         [](auto& t, auto& n) {
             // Vertices and neighbours are swapped in the same way, so each neighbour is still
             // opposite its vertex and the orientation alone is wrong.
             std::swap(t[0][0], t[0][1]);
             std::swap(n[0][0], n[0][1]);
         },
         "non ha volume positivo"},
        {"an index beyond the points", [](auto& t, auto&) { t[0][2] = 400; }, "ha un indice fuori dai 400 punti"},
        {"a repeated vertex", [](auto& t, auto&) { t[0][3] = t[0][0]; }, "ha due vertici uguali"},
        {"a neighbour that does not name it back",
         [&](auto&, auto& n) {
             n[static_cast<std::size_t>(n[0][shared])] = {kHull, kHull, kHull, kHull};
         },
         "non condividono una faccia"},
        {"a neighbour across another face", [&](auto&, auto& n) { std::swap(n[0][shared], n[0][other]); },
         "non condividono una faccia"},
        {"a neighbour that does not exist",
         [&](auto&, auto& n) {
             // The neighbour's link back to tetrahedron 0 is cut first, so the one inconsistency
             // left is the index that names no tetrahedron.
             for (auto& back : n[static_cast<std::size_t>(n[0][shared])])
                 if (back == 0) back = kHull;
             n[0][shared] = 99999;
         },
         "ha un vicino inesistente (99999)"},
        {"a missing tetrahedron leaves a cavity",
         [&](auto& t, auto& n) {
             // Erasing moves the later tetrahedra down by one, which makes the old neighbour
             // indices wrong. They are found again from the faces, and the new hole appears as
             // hull faces.
             t.erase(t.begin() + static_cast<std::ptrdiff_t>(inner));
             n = NeighboursOf(t);
         },
         "il bordo non è una sola superficie chiusa (V - E + F = 4)"},
        {"a point left out",
         [](auto& t, auto& n) {
             // The tetrahedra around one vertex taken away.
             const std::int32_t v = t[0][0];
             // Drops each tetrahedron that uses the vertex, so what remains fits together with one
             // point unused. The expected count catches this.
             std::vector<Tetrahedron> kept;
             for (const auto& x : t)
                 if (std::find(x.begin(), x.end(), v) == x.end()) kept.push_back(x);
             t = kept;
             n = NeighboursOf(t);
         },
         "punti invece di 400"},
    };
    for (const auto& [what, edit, message] : faults) {
        // Fresh copies for each fault, so that no edit builds on an earlier one.
        auto tetrahedra = mesh.tetrahedra;
        auto neighbours = mesh.neighbours;
        edit(tetrahedra, neighbours);
        const auto fault = FindStructureFault(points, tetrahedra, neighbours, 400);
        ASSERT_TRUE(fault.has_value()) << what;
        EXPECT_NE(fault->find(message), std::string::npos) << what << ": " << *fault;
    }

    // The Delaunay answer is three tetrahedra around the segment between the apexes, so each must
    // contain both point 3 and point 4.
    const auto delaunay = Tetrahedralize(kBipyramid, {.checkDelaunay = true, .checkStructure = true});
    ASSERT_EQ(delaunay.code, ResultCode::Success) << delaunay.reason;
    ASSERT_EQ(delaunay.tetrahedra.size(), 3u);
    for (const auto& t : delaunay.tetrahedra)
        EXPECT_TRUE(std::count(t.begin(), t.end(), 3) == 1 && std::count(t.begin(), t.end(), 4) == 1);

    // Both tetrahedra stand on triangle 0 1 2, which the second lists in reverse because its apex
    // is on the other side. They fit together, so the structure check passes. The sphere through
    // the triangle and the apex at 0.3 has its centre near z = -1.52 and a radius near 1.82, while
    // the apex at -0.3 is about 1.22 from that centre, hence inside.
    const std::vector<Tetrahedron> flipped{{0, 1, 2, 3}, {0, 2, 1, 4}};
    EXPECT_EQ(FindStructureFault(kBipyramid, flipped, NeighboursOf(flipped), 5), std::nullopt);
    const auto inside = FindDelaunayFault(kBipyramid, flipped, NeighboursOf(flipped));
    ASSERT_TRUE(inside.has_value());
    EXPECT_NE(inside->find("è dentro la sfera circoscritta"), std::string::npos) << *inside;

    // Two of the three tetrahedra still use all five points and have a closed surface (5 - 9 + 6 =
    // 2), and no sphere holds a point. They fill about 240 of the 360 degrees around edge 3 4, so
    // the boundary is dented there. The Delaunay check must therefore test convexity as well as
    // spheres.
    const std::vector<Tetrahedron> wedge(delaunay.tetrahedra.begin(), delaunay.tetrahedra.begin() + 2);
    EXPECT_EQ(FindStructureFault(kBipyramid, wedge, NeighboursOf(wedge), 5), std::nullopt);
    const auto reflex = FindDelaunayFault(kBipyramid, wedge, NeighboursOf(wedge));
    ASSERT_TRUE(reflex.has_value());
    EXPECT_NE(reflex->find("il bordo non è convesso allo spigolo (3 4)"), std::string::npos) << *reflex;
}

TEST(DewallArguments, TheListPavioPassesAndWhatIsRefused) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        int cells;
        bool delaunay, structure;
        const char* dataset;
    };
    // The first row is the list the test is named after. Options may be left out, -u takes the
    // next argument as its value, and -- ends the options so that a name may begin with a dash.
    // Exactly two names must remain. Spaces and semicolons in a name are ordinary characters.
    const Case cases[] = {
        {{"-c", "-t", "dataset.tmp", "result.ttr"}, true, 0, true, true, "dataset.tmp"},
        {{"dataset.tmp", "result.ttr"}, true, 0, false, false, "dataset.tmp"},
        {{"-u", "25", "-c", "-t", "dataset.tmp", "result.ttr"}, true, 25, true, true, "dataset.tmp"},
        {{"-u", "7", "-t", "/home/a b/p;q.pnt", "result.ttr"}, true, 7, false, true, "/home/a b/p;q.pnt"},
        {{"-u", "0", "dataset.tmp", "result.ttr"}, true, 0, false, false, "dataset.tmp"},
        {{"--", "-odd name", "result.ttr"}, true, 0, false, false, "-odd name"},
        {{"-u", "x", "dataset.tmp", "result.ttr"}, false, 0, false, false, ""},
        {{"-u"}, false, 0, false, false, ""},
        {{"-x", "dataset.tmp", "result.ttr"}, false, 0, false, false, ""},
        {{"dataset.tmp"}, false, 0, false, false, ""},
        {{"a", "b", "c"}, false, 0, false, false, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto parsed = ParseDewallArguments(c.args, error);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.args.front() << ": " << error;
        // A refusal must come with a text to show, and there are no options to compare after it.
        if (!parsed) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(parsed->options.lockGridCells, c.cells);
        EXPECT_EQ(parsed->options.checkDelaunay, c.delaunay);
        EXPECT_EQ(parsed->options.checkStructure, c.structure);
        EXPECT_EQ(parsed->dataset, c.dataset);
        EXPECT_EQ(parsed->result, "result.ttr");
    }
    std::string error;
    // Help is accepted without the two file names that are otherwise required.
    EXPECT_TRUE(ParseDewallArguments({"-c", "--help"}, error)->help);
}

// ---- the program itself ----

struct DewallRun {
    int status = -1;
    std::string out, err;
};

// Through a shell only to catch the output streams, set limits (`setup`) or
// start it through another program (`launcher`); the arguments reach dewall
// untouched.
DewallRun RunProgram(const fs::path& dir, const std::vector<std::string>& args, const std::string& setup = "",
                     const std::string& launcher = "") {
    // The program's path becomes $0 and its arguments "$@", so the shell neither splits nor
    // interprets them. With exec the program takes the place of the shell, and its exit or signal
    // is seen directly. `setup` is pasted in front of exec and must end with its own separator, as
    // in "ulimit -v 100000; ".
    std::vector<std::string> shellArgs{"-c", setup + "exec " + launcher + " \"$0\" \"$@\" > out.txt 2> err.txt",
                                       PAVIO_DEWALL};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    tess3d::ChildProcess child("/bin/sh", shellArgs, dir.string());
    while (child.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    DewallRun run;
    // The child has stopped by now, which is what makes its exit state available to read.
    run.status = child.Exit()->signalled ? 128 + child.Exit()->status : child.Exit()->status;
    run.out = ReadWholeFile((dir / "out.txt").string());
    run.err = ReadWholeFile((dir / "err.txt").string());
    return run;
}

// Coordinates are written with six decimals, so random points are rounded: 0.1234567 becomes
// 0.123457. Tests that compare two runs must give both the same file rather than compare with the
// points in memory.
std::string PointFile(const std::vector<ModelPoint>& points) {
    std::string text = std::to_string(points.size()) + "\n";
    for (const auto& p : points)
        text += std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
    return text;
}

TEST(DewallProgram, WritesTheTetrahedraThenTheCodeBesideThem) {
    ScopedTempDir dir;
    // The last point repeats the first and must not appear in the result. Spaces in both paths
    // check that names travel whole.
    const std::vector<ModelPoint> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0, 0, 0}};
    WriteWholeFile(dir.File("punti con spazi.pnt"), PointFile(points));
    fs::create_directories(dir.path() / "out dir");
    const DewallRun run = RunProgram(dir.path(), {"-c", "-t", dir.File("punti con spazi.pnt"), "out dir/result.ttr"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadWholeFile(dir.File("out dir/result.ttr")), "2\n0 1 2 3\n1 2 3 4\n");
    // The code file goes in the directory of the result, not in the working directory. Success is
    // code 1 here, while the exit status is 0.
    EXPECT_EQ(ReadWholeFile(dir.File("out dir/swap.tmp")), "1");
    EXPECT_FALSE(fs::exists(dir.path() / "swap.tmp"));
    // Nothing left beside them under a temporary name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "out dir"), fs::directory_iterator()), 2);
}

TEST(DewallProgram, WritesEachErrorCodeWithItsReason) {
    ScopedTempDir dir;
    WriteWholeFile(dir.File("flat.pnt"), PointFile({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {1, 1, 5}}));
    WriteWholeFile(dir.File("bad.pnt"), "3\n0 0 0\n1 x 0\n2 2 2\n");
    WriteWholeFile(dir.File("short.pnt"), "9\n0 0 0\n");
    struct Case {
        const char* dataset;
        const char* code;
        const char* reason;
    };
    const Case cases[] = {
        {"flat.pnt", "-105", "dewall: codice -105: 4 punti distinti"},
        {"missing.pnt", "-107",
         "dewall: codice -107: Errore!! Impossibile aprire il file di punti "
         "missing.pnt"},
        {"bad.pnt", "-107",
         "non è valido alla riga 3: atteso la coordinata y di un punto (un "
         "numero)"},
        {"short.pnt", "-107", "il numero dei punti (9) è maggiore di quanto il file possa contenere"},
    };
    for (const Case& c : cases) {
        // The old result must survive a failed run: the code file reports the failure, and
        // result.ttr keeps its content instead of being emptied or half written.
        WriteWholeFile(dir.File("result.ttr"), "old");
        const DewallRun run = RunProgram(dir.path(), {"-c", "-t", c.dataset, "result.ttr"});
        EXPECT_EQ(run.status, 1) << c.dataset;
        EXPECT_EQ(ReadWholeFile(dir.File("swap.tmp")), c.code) << c.dataset;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.dataset << ": " << run.err;
        EXPECT_EQ(ReadWholeFile(dir.File("result.ttr")), "old") << c.dataset;
    }
}

// The result is written under another name and renamed into place: named as
// the dataset, by any path to the same file, it would replace the points.
TEST(DewallProgram, RefusesAResultThatIsItsOwnDataset) {
    ScopedTempDir dir;
    const std::string points = PointFile({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    WriteWholeFile(dir.File("punti.pnt"), points);
    fs::create_symlink("punti.pnt", dir.path() / "collegamento.pnt");
    fs::create_hard_link(dir.path() / "punti.pnt", dir.path() / "stesso.pnt");
    // The same file by its own name, through a symbolic link, through a hard link and by another
    // spelling. Comparing the paths as text would miss the last three, and resolving links would
    // still miss the hard link, which is a name of its own for the same file.
    for (const char* result : {"punti.pnt", "collegamento.pnt", "stesso.pnt", "./punti.pnt"}) {
        const DewallRun run = RunProgram(dir.path(), {"-c", "-t", "punti.pnt", result});
        EXPECT_EQ(run.status, 1) << result;
        EXPECT_EQ(ReadWholeFile(dir.File("swap.tmp")), "0") << result;
        EXPECT_EQ(run.err, std::string("dewall: codice 0: RESULT e DATASET sono lo stesso file (") + result +
                               "): il file di punti non viene sovrascritto\n")
            << result;
        EXPECT_EQ(ReadWholeFile(dir.File("punti.pnt")), points) << result;
        // Renaming over a symbolic link replaces the link, not its target, so the link itself must
        // also still be there.
        EXPECT_TRUE(fs::is_symlink(dir.path() / "collegamento.pnt"));
    }
}

TEST(DewallProgram, AResultThatCannotBeWrittenSaysWhy) {
    ScopedTempDir dir;
    WriteWholeFile(dir.File("punti.pnt"), PointFile({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    // A directory with the result's name blocks the final rename, even for a user who may write
    // everywhere.
    fs::create_directories(dir.path() / "result.ttr");
    const DewallRun run = RunProgram(dir.path(), {"punti.pnt", "result.ttr"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadWholeFile(dir.File("swap.tmp")), "0");
    // The last line is the one Pavio shows.
    EXPECT_EQ(run.err, "dewall: codice 0: impossibile scrivere result.ttr: " + textio::ErrorText(EISDIR) + "\n");
}

// AddressSanitizer reserves terabytes of address space for its shadow memory
// at start, so under it no program starts within a limit of address space.
#if defined(__SANITIZE_ADDRESS__)
#define PAVIO_ADDRESS_LIMIT_UNUSABLE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for this feature is nested in its own #if because a compiler without __has_feature
// could not parse it in a single condition.
#define PAVIO_ADDRESS_LIMIT_UNUSABLE 1
#endif
#endif

TEST(DewallProgram, RunningOutOfMemoryIsItsCode) {
#ifdef PAVIO_ADDRESS_LIMIT_UNUSABLE
    GTEST_SKIP() << "a limit of address space cannot be set under AddressSanitizer";
#endif
    ScopedTempDir dir;
    WriteWholeFile(dir.File("many.pnt"), PointFile(RandomPoints(200000, 3)));
    // The shell counts this limit in units of 1024 bytes, so it is a little under 98 MiB. It
    // survives exec and therefore applies to dewall itself.
    const DewallRun run = RunProgram(dir.path(), {"many.pnt", "result.ttr"}, "ulimit -v 100000; ");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(ReadWholeFile(dir.File("swap.tmp")), "-102") << run.err;
    // Told before the work starts: the points need more than the whole limit.
    EXPECT_NE(run.err.find("dewall: codice -102: memoria insufficiente: per "
                           "200000 punti servono circa"),
              std::string::npos)
        << run.err;
}

TEST(DewallProgram, HelpAndArgumentErrors) {
    ScopedTempDir dir;
    const DewallRun help = RunProgram(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, kUsage);
    // The help text has to list each of these codes, since users meet them as bare numbers in
    // swap.tmp.
    for (const std::string code : {"-101", "-102", "-105", "-106", "-107"})
        EXPECT_NE(help.out.find(code), std::string::npos);

    const DewallRun wrong = RunProgram(dir.path(), {"-u", "many", "a.pnt", "result.ttr"});
    // Wrong arguments have their own exit status, apart from the 1 of a failed run, and leave no
    // code file.
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("dewall: -u vuole un numero intero"), std::string::npos) << wrong.err;
    EXPECT_FALSE(fs::exists(dir.path() / "swap.tmp"));
}

TEST(DewallProgram, SameFileOnOneCoreAndOnAll) {
    if (!fs::exists("/usr/bin/taskset")) GTEST_SKIP() << "no taskset";
    ScopedTempDir dir;
    // The lattice brings many cospherical points, where several tetrahedralizations are equally
    // valid and a choice that depended on timing would show. The random points add enough work to
    // share among threads.
    auto points = Lattice(9);
    const auto random = RandomPoints(20000, 12);
    points.insert(points.end(), random.begin(), random.end());
    WriteWholeFile(dir.File("points.pnt"), PointFile(points));
    ASSERT_EQ(RunProgram(dir.path(), {"-c", "-t", "points.pnt", "all.ttr"}).status, 0);
    // The launcher confines dewall to core 0. Both runs read the same point file, so any
    // difference between the results comes from how the work was divided.
    ASSERT_EQ(RunProgram(dir.path(), {"-c", "-t", "points.pnt", "one.ttr"}, "", "/usr/bin/taskset -c 0").status, 0);
    EXPECT_EQ(ReadWholeFile(dir.File("all.ttr")), ReadWholeFile(dir.File("one.ttr")));
}

}  // namespace
}  // namespace pavio::dewall
