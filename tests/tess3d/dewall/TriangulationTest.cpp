// dewall's own triangulation against CGAL's Delaunay_triangulation_3, the
// result it must give exactly, on sets full of degeneracies, on one thread and
// on several with the rounds cut into many small parts. Each set has more than
// one round of points, so that a later round goes in by parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Delaunay_triangulation_cell_base_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_data_structure_3.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>
#include <tbb/task_arena.h>

#include "tess3d/dewall/InsertionOrder.h"
#include "tess3d/dewall/TetrahedraChecks.h"
#include "tess3d/dewall/Tetrahedralize.h"
#include "tess3d/dewall/Triangulation.h"
#include "tests/tess3d/dewall/DewallPoints.h"

namespace pavio::dewall {
namespace {

using pavio::testing::RandomPoints;

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalVertex = CGAL::Triangulation_vertex_base_with_info_3<std::int32_t, Kernel>;
using CgalDelaunay = CGAL::Delaunay_triangulation_3<
    Kernel, CGAL::Triangulation_data_structure_3<CgalVertex, CGAL::Delaunay_triangulation_cell_base_3<Kernel>>>;

std::vector<Tetrahedron> Canonical(std::vector<Tetrahedron> tetrahedra) {
    for (auto& t : tetrahedra) t = CanonicalRotation(t);
    std::sort(tetrahedra.begin(), tetrahedra.end());
    return tetrahedra;
}

// CGAL's cells, each vertex named by the first position of its point.
std::vector<Tetrahedron> CgalTetrahedra(const std::vector<ModelPoint>& points) {
    CgalDelaunay dt;
    CgalDelaunay::Vertex_handle hint;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::size_t before = dt.number_of_vertices();
        hint = dt.insert(Kernel::Point_3(points[i].x, points[i].y, points[i].z), hint);
        if (dt.number_of_vertices() > before) hint->info() = static_cast<std::int32_t>(i);
    }
    std::vector<Tetrahedron> tetrahedra;
    if (dt.dimension() < 3) return tetrahedra;
    for (auto c = dt.finite_cells_begin(); c != dt.finite_cells_end(); ++c)
        tetrahedra.push_back({c->vertex(0)->info(), c->vertex(1)->info(), c->vertex(2)->info(), c->vertex(3)->info()});
    return Canonical(tetrahedra);
}

// Ours, on `threads` threads with the given parts, checked on its own cells as
// dewall -c -t does.
std::vector<Tetrahedron> OurTetrahedra(const std::vector<ModelPoint>& points, int threads, Triangulation::Parts parts,
                                       Triangulation::Statistics* statistics = nullptr) {
    tbb::task_arena arena(threads);
    return arena.execute([&] {
        const InsertionOrder order = OrderForInsertion(points);
        Triangulation triangulation(parts);
        std::vector<Tetrahedron> tetrahedra;
        if (!triangulation.Build(order.vertices, order.insertion, order.roundEnds)) return tetrahedra;
        const auto faults = FindFaults(order.vertices, triangulation.slots(), true, true);
        EXPECT_FALSE(faults.structure) << *faults.structure;
        EXPECT_FALSE(faults.delaunay) << *faults.delaunay;
        for (const Cell& c : triangulation.slots())
            if (c.used() && !c.infinite())
                tetrahedra.push_back({order.positions[c.v[0]], order.positions[c.v[1]], order.positions[c.v[2]],
                                      order.positions[c.v[3]]});
        if (statistics) *statistics = triangulation.statistics();
        return Canonical(tetrahedra);
    });
}

std::vector<ModelPoint> Grid(int nx, int ny, int nz, float step = 1) {
    std::vector<ModelPoint> points;
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y)
            for (int z = 0; z < nz; ++z)
                points.push_back(
                    {step * static_cast<float>(x), step * static_cast<float>(y), step * static_cast<float>(z)});
    return points;
}

// Every integer point on a sphere of radius r: all of them cospherical.
std::vector<ModelPoint> Sphere(int r) {
    std::vector<ModelPoint> points;
    for (int x = -r; x <= r; ++x)
        for (int y = -r; y <= r; ++y) {
            const int rest = r * r - x * x - y * y;
            const int z = rest < 0 ? -1 : static_cast<int>(std::lround(std::sqrt(rest)));
            if (z < 0 || z * z != rest) continue;
            points.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
            if (z > 0) points.push_back({static_cast<float>(x), static_cast<float>(y), -static_cast<float>(z)});
        }
    return points;
}

struct Case {
    const char* name;
    std::vector<ModelPoint> points;
};

std::vector<Case> DegenerateCases() {
    std::vector<Case> cases;
    cases.push_back({"random", RandomPoints(3000, 1)});
    cases.push_back({"lattice", Grid(12, 11, 10)});
    cases.push_back({"sphere", Sphere(185)});
    {
        // Cocircular points on every face of the hull, random ones inside.
        std::vector<ModelPoint> cube;
        for (const auto& p : Grid(11, 11, 11, 2))
            if (p.x == 0 || p.y == 0 || p.z == 0 || p.x == 20 || p.y == 20 || p.z == 20) cube.push_back(p);
        const auto inside = RandomPoints(800, 2, 0.5f, 19.5f);
        cube.insert(cube.end(), inside.begin(), inside.end());
        cases.push_back({"cube with faces", cube});
    }
    {
        // A flat square of points with a few off it: wide holes, hull faces of many
        // points.
        auto flat = Grid(40, 40, 1);
        flat.push_back({3.5f, 4.5f, 2});
        flat.push_back({20.25f, 9.75f, -1});
        flat.push_back({14, 14, 0.001f});
        cases.push_back({"nearly flat", flat});
    }
    {
        // Nearly flat, smooth and jittered, as terrain is.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
        std::vector<ModelPoint> terrain;
        for (int i = 0; i < 60; ++i)
            for (int j = 0; j < 60; ++j) {
                const float x = static_cast<float>(i) + jitter(rng), y = static_cast<float>(j) + jitter(rng);
                terrain.push_back({x, y, 4 * std::sin(x / 16) * std::cos(y / 21)});
            }
        cases.push_back({"terrain", terrain});
    }
    {
        // Copies of points, at later positions, and zero of both signs.
        auto copies = RandomPoints(1500, 4);
        const auto again = std::vector<ModelPoint>(copies.begin(), copies.begin() + 700);
        copies.insert(copies.end(), again.begin(), again.end());
        copies.push_back({0, 0, 0});
        copies.push_back({-0.0f, 0, -0.0f});
        copies.push_back({0, -0.0f, 0});
        std::mt19937 rng(5);
        std::shuffle(copies.begin() + 1500, copies.end(), rng);
        cases.push_back({"duplicates", copies});
    }
    {
        // Two skew lines: every point of one joined to every point of the other,
        // far more cells than the first guess of their number leaves room for.
        std::vector<ModelPoint> lines;
        for (int i = 0; i < 700; ++i) {
            lines.push_back({static_cast<float>(i) * 0.5f, 0, 0});
            lines.push_back({100, static_cast<float>(i) * 0.75f - 200, 37});
        }
        cases.push_back({"two skew lines", lines});
    }
    {
        // Scales far apart: a tiny cluster by the origin inside a huge box.
        auto scales = RandomPoints(600, 6, -1e-3f, 1e-3f);
        const auto far = RandomPoints(600, 7, -1e6f, 1e6f);
        scales.insert(scales.end(), far.begin(), far.end());
        const auto grid = Grid(4, 4, 4, 1e-4f);
        scales.insert(scales.end(), grid.begin(), grid.end());
        cases.push_back({"scales", scales});
    }
    return cases;
}

TEST(DewallTriangulation, SameCellsAsCgalOnDegenerateSets) {
    const Triangulation::Parts tiny{.minPoints = 8, .minVertices = 8};
    for (const Case& c : DegenerateCases()) {
        const auto expected = CgalTetrahedra(c.points);
        ASSERT_FALSE(expected.empty()) << c.name;
        EXPECT_EQ(OurTetrahedra(c.points, 1, {}), expected) << c.name << ", one thread";
        // And as dewall sorts them to write them.
        EXPECT_EQ(Tetrahedralize(c.points, {}).tetrahedra, expected) << c.name;
        for (int threads : {2, 5}) {
            Triangulation::Statistics statistics;
            EXPECT_EQ(OurTetrahedra(c.points, threads, tiny, &statistics), expected) << c.name << ", " << threads;
            EXPECT_GT(statistics.parallelPoints, 0u) << c.name << ": no round was cut into parts";
        }
    }
}

// Many threads in small parts meet often; which points wait depends on
// timing, so a few runs, and one where points are made to wait, retried
// and finally left to one thread.
TEST(DewallTriangulation, SameCellsOnManyThreadsWhateverTheTiming) {
    const auto points = RandomPoints(40000, 8);
    const auto expected = OurTetrahedra(points, 1, {});
    EXPECT_EQ(expected, CgalTetrahedra(points));
    EXPECT_EQ(Tetrahedralize(points, {}).tetrahedra,
              expected);  // in blocks of positions
    for (int run = 0; run < 4; ++run)
        EXPECT_EQ(OurTetrahedra(points, 8, {.minPoints = 64, .minVertices = 64}), expected) << run;
    Triangulation::Statistics statistics;
    EXPECT_EQ(OurTetrahedra(points, 8, {.minPoints = 64, .minVertices = 64, .waitEvery = 3}, &statistics), expected);
    EXPECT_GT(statistics.retried, 0u);
    EXPECT_GT(statistics.alone, 0u);
}

// The pass that checks every run's cells finds what the general checks find,
// on a triangulation's own cells and on the same cells spoilt in each way a
// fault can take.
TEST(DewallTriangulation, TheFastChecksFindWhatTheGeneralOnesFind) {
    const auto points = RandomPoints(3000, 10);
    const InsertionOrder order = OrderForInsertion(points);
    Triangulation triangulation;
    ASSERT_TRUE(triangulation.Build(order.vertices, order.insertion, order.roundEnds));
    const std::vector<Cell> cells(triangulation.slots().begin(), triangulation.slots().end());
    std::size_t finite = 0, hull = 0;
    while (!cells[finite].used() || cells[finite].infinite()) ++finite;
    while (!cells[hull].used() || !cells[hull].infinite()) ++hull;
    const std::uint32_t inner = cells[finite].n[0] >> 2;
    using Edit = std::function<void(std::vector<Cell>&)>;
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"untouched", [](auto&) {}},
        {"turned inside out", [&](auto& c) { std::swap(c[finite].v[0], c[finite].v[1]); }},
        {"a vertex beyond the points",
         [&](auto& c) { c[finite].v[2] = static_cast<std::uint32_t>(points.size() + 5); }},
        {"a repeated vertex", [&](auto& c) { c[finite].v[3] = c[finite].v[0]; }},
        {"a neighbour beyond the slots",
         [&](auto& c) { c[finite].n[1] = 4 * static_cast<std::uint32_t>(c.size() + 3); }},
        {"a neighbour that is itself", [&](auto& c) { c[finite].n[1] = 4 * static_cast<std::uint32_t>(finite); }},
        {"a neighbour in an unused slot", [&](auto& c) { c[inner].v[0] = kUnusedCell; }},
        {"a neighbour that names another back", [&](auto& c) { c[inner].n[c[finite].n[0] & 3] ^= 4; }},
        {"a neighbour across the wrong face",
         [&](auto& c) { c[finite].n[0] = (c[finite].n[0] & ~3u) | ((c[finite].n[0] + 1) & 3); }},
        {"a cell gone",
         [&](auto& c) {
             c[inner].v[0] = kUnusedCell;
             c[finite].n[0] = 4 * static_cast<std::uint32_t>(hull);
         }},
        {"two vertices exchanged across a face",
         [&](auto& c) { std::swap(c[inner].v[(c[finite].n[0] + 1) & 3], c[inner].v[(c[finite].n[0] + 2) & 3]); }},
        {"a vertex moved off the sphere", [&](auto& c) { c[inner].v[c[finite].n[0] & 3] = c[finite].v[1]; }},
    };
    for (const auto& [what, edit] : edits) {
        auto spoilt = cells;
        edit(spoilt);
        EXPECT_EQ(FindFaults(order.vertices, spoilt, true, true, true).any(), std::string(what) != "untouched") << what;
        for (auto [structure, delaunay] : {std::pair(true, true), std::pair(true, false), std::pair(false, true)}) {
            const auto fast = FindFaults(order.vertices, spoilt, structure, delaunay);
            const auto general = FindFaults(order.vertices, spoilt, structure, delaunay, true);
            EXPECT_EQ(fast.structure, general.structure) << what;
            EXPECT_EQ(fast.delaunay, general.delaunay) << what;
        }
    }
    EXPECT_FALSE(FindFaults(order.vertices, cells, true, true).any());
}

}  // namespace
}  // namespace pavio::dewall
