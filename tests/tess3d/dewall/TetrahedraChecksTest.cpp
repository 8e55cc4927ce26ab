/*
 * Tests FindStructureFault and FindDelaunayFault from both sides: they must stay silent on a
 * computed mesh and name the right fault on a spoilt one. Each edit works on a fresh copy of one
 * mesh and is matched with a piece of the message it must cause. A bipyramid of five points then
 * supplies sound structures that are not Delaunay, so that the second check is tried apart from
 * the first. NeighboursOf rebuilds the adjacency wherever an edit or a handmade list changes which
 * tetrahedra exist.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "tess3d/dewall/TetrahedraChecks.h"
#include "tess3d/dewall/Tetrahedralize.h"
#include "tests/tess3d/dewall/DewallPoints.h"

namespace pavio::dewall {
namespace {

using pavio::testing::RandomPoints;

// Neighbours found by matching faces, for tetrahedra made by hand.
std::vector<Neighbours> NeighboursOf(const std::vector<Tetrahedron>& tetrahedra) {
    // Maps a face, as its sorted vertices, to the tetrahedron that showed it first and the vertex
    // opposite. The second one to show it links both ways; a face met once stays kHull. At most
    // two tetrahedra may share a face.
    std::map<std::array<std::int32_t, 3>, std::pair<std::int32_t, int>> open;
    std::vector<Neighbours> neighbours(tetrahedra.size(), {kHull, kHull, kHull, kHull});
    for (std::size_t t = 0; t < tetrahedra.size(); ++t)
        for (int i = 0; i < 4; ++i) {
            std::array<std::int32_t, 3> face{};
            for (int j = 0, k = 0; j < 4; ++j)
                if (j != i) face[static_cast<std::size_t>(k++)] = tetrahedra[t][static_cast<std::size_t>(j)];
            // The two sides list a face in different orders, so without sorting they would not
            // match.
            std::sort(face.begin(), face.end());
            auto [at, fresh] = open.try_emplace(face, static_cast<std::int32_t>(t), i);
            if (fresh) continue;
            neighbours[t][static_cast<std::size_t>(i)] = at->second.first;
            neighbours[static_cast<std::size_t>(at->second.first)][static_cast<std::size_t>(at->second.second)] =
                static_cast<std::int32_t>(t);
        }
    return neighbours;
}

// Two tetrahedra on a triangle, with apexes on either side: the circumsphere of
// one holds the other's apex. The three around the apexes' edge are Delaunay.
const std::vector<ModelPoint> kBipyramid{
    {1.0f, 0.0f, 0.0f}, {-0.5f, 0.866f, 0.0f}, {-0.5f, -0.866f, 0.0f}, {0.0f, 0.0f, 0.3f}, {0.0f, 0.0f, -0.3f}};

TEST(TetrahedraChecks, AcceptWhatTheTriangulationGivesAndFindEachFault) {
    const auto points = RandomPoints(400, 6);
    const DelaunayMesh mesh = ComputeDelaunayMesh(points, true);
    ASSERT_FALSE(mesh.tetrahedra.empty());
    ASSERT_EQ(mesh.vertexCount, 400u);
    EXPECT_EQ(FindStructureFault(points, mesh.tetrahedra, mesh.neighbours, 400), std::nullopt);
    EXPECT_EQ(FindDelaunayFault(points, mesh.tetrahedra, mesh.neighbours), std::nullopt);
    // Holds only if both number a neighbour by the vertex opposite the shared face, which the
    // edits below count on too.
    EXPECT_EQ(mesh.neighbours, NeighboursOf(mesh.tetrahedra));

    // Faults put into tetrahedron 0, the first one looked at, are reported as its
    // own.
    const auto& n0 = mesh.neighbours[0];
    // First face of tetrahedron 0 with a neighbour behind it; `other` is simply a different face
    // of the same tetrahedron.
    const auto shared =
        static_cast<std::size_t>(std::find_if(n0.begin(), n0.end(), [](auto n) { return n != kHull; }) - n0.begin());
    const std::size_t other = shared == 0 ? 1 : 0;
    // A tetrahedron that does not touch the hull, not even at a vertex.
    std::set<std::int32_t> onHull;
    for (std::size_t t = 0; t < mesh.tetrahedra.size(); ++t)
        for (std::size_t i = 0; i < 4; ++i)
            if (mesh.neighbours[t][i] == kHull)
                for (std::size_t j = 0; j < 4; ++j)
                    if (j != i) onHull.insert(mesh.tetrahedra[t][j]);
    // The search has no end test: it relies on the 400 points leaving at least one such
    // tetrahedron.
    std::size_t inner = 0;
    while (std::any_of(mesh.tetrahedra[inner].begin(), mesh.tetrahedra[inner].end(),
                       [&](std::int32_t v) { return onHull.count(v) > 0; }))
        ++inner;

    using Edit = std::function<void(std::vector<Tetrahedron>&, std::vector<Neighbours>&)>;
    const std::vector<std::tuple<const char*, Edit, const char*>> faults = {
        {"turned inside out",
         [](auto& t, auto& n) {
             // Vertices and neighbours are swapped together, so each neighbour still faces its
             // vertex and only the orientation is wrong.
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
             // The old neighbour's link back becomes hull, so that the index 99999 is the one
             // broken link left.
             for (auto& back : n[static_cast<std::size_t>(n[0][shared])])
                 if (back == 0) back = kHull;
             n[0][shared] = 99999;
         },
         "ha un vicino inesistente (99999)"},
        {"a missing tetrahedron leaves a cavity",
         [&](auto& t, auto& n) {
             // Erasing shifts the later indices, hence the new neighbours. The cavity adds a
             // second closed surface, and two separate ones give 2 + 2 = 4. Had the tetrahedron
             // touched the hull at a vertex, that vertex would count once and the sum would be 3.
             t.erase(t.begin() + static_cast<std::ptrdiff_t>(inner));
             n = NeighboursOf(t);
         },
         "il bordo non è una sola superficie chiusa (V - E + F = 4)"},
        {"a point left out",
         [](auto& t, auto& n) {
             // The tetrahedra around one vertex taken away.
             const std::int32_t v = t[0][0];
             std::vector<Tetrahedron> kept;
             for (const auto& x : t)
                 if (std::find(x.begin(), x.end(), v) == x.end()) kept.push_back(x);
             t = kept;
             n = NeighboursOf(t);
         },
         "punti invece di 400"},
    };
    for (const auto& [what, edit, message] : faults) {
        auto tetrahedra = mesh.tetrahedra;
        auto neighbours = mesh.neighbours;
        edit(tetrahedra, neighbours);
        const auto fault = FindStructureFault(points, tetrahedra, neighbours, 400);
        ASSERT_TRUE(fault.has_value()) << what;
        // The message is searched for a piece of text, so the tetrahedron or count it also names
        // is not pinned down.
        EXPECT_NE(fault->find(message), std::string::npos) << what << ": " << *fault;
    }

    // The sphere through the triangle and the apex at 0.3 has its centre near z = -1.52 and a
    // radius near 1.82. The apex at -0.3 is about 1.22 from that centre, well inside, so the pair
    // on the triangle cannot be the answer.
    const auto delaunay = Tetrahedralize(kBipyramid, {.checkDelaunay = true, .checkStructure = true});
    ASSERT_EQ(delaunay.code, ResultCode::Success) << delaunay.reason;
    ASSERT_EQ(delaunay.tetrahedra.size(), 3u);
    for (const auto& t : delaunay.tetrahedra)
        EXPECT_TRUE(std::count(t.begin(), t.end(), 3) == 1 && std::count(t.begin(), t.end(), 4) == 1);

    // The second tetrahedron lists 2 before 1 because its apex lies below the triangle; in the
    // order 0, 1, 2 its volume would be negative.
    const std::vector<Tetrahedron> flipped{{0, 1, 2, 3}, {0, 2, 1, 4}};
    EXPECT_EQ(FindStructureFault(kBipyramid, flipped, NeighboursOf(flipped), 5), std::nullopt);
    const auto inside = FindDelaunayFault(kBipyramid, flipped, NeighboursOf(flipped));
    ASSERT_TRUE(inside.has_value());
    EXPECT_NE(inside->find("è dentro la sfera circoscritta"), std::string::npos) << *inside;

    // Any two of the three still use the five points and have one closed surface: 5 - 9 + 6 = 2.
    // They fill about 240 degrees around the edge 3 4, so the border bends inwards there, which
    // the structure check does not look at.
    const std::vector<Tetrahedron> wedge(delaunay.tetrahedra.begin(), delaunay.tetrahedra.begin() + 2);
    EXPECT_EQ(FindStructureFault(kBipyramid, wedge, NeighboursOf(wedge), 5), std::nullopt);
    const auto reflex = FindDelaunayFault(kBipyramid, wedge, NeighboursOf(wedge));
    ASSERT_TRUE(reflex.has_value());
    EXPECT_NE(reflex->find("il bordo non è convesso allo spigolo (3 4)"), std::string::npos) << *reflex;
}

}  // namespace
}  // namespace pavio::dewall
