/*
 * Checks FindBoundaryFaces, which takes the four faces of each tetrahedron, pairs equal ones off
 * and returns those left over together with a count of the paired entries. Small inputs are
 * compared with answers written by hand, mixed random ones with LiteralPairing as the reference,
 * and a large one with a grouping rebuilt in the test. The order of the triangles and of their
 * vertices counts in these comparisons. The last test feeds it real Delaunay output and checks
 * geometry instead of a reference. Random inputs come from fixed seeds, so a failing run can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "reference/LiteralPairing.h"
#include "tess3d/BoundaryFaces.h"
#include "tess3d/dewall/Tetrahedralize.h"

namespace pavio::tess3d {
namespace {

// A failed ASSERT leaves this helper only, not the test that called it, so the calling loops go on
// with their next input; `what` is what tells the inputs apart.
void ExpectSameAsLiteral(const std::vector<Tetrahedron>& tetrahedra, const std::string& what) {
    const BoundaryFaces expected = LiteralPairing(tetrahedra);
    const BoundaryFaces actual = FindBoundaryFaces(tetrahedra, nullptr);
    ASSERT_EQ(actual.sharedEntries, expected.sharedEntries) << what;
    ASSERT_EQ(actual.triangles, expected.triangles) << what;
}

// The tetrahedron is taken by value, so the caller's copy keeps its order and can still be stored
// beside the shuffled one.
Tetrahedron Shuffled(Tetrahedron t, std::mt19937& rng) {
    std::shuffle(t.begin(), t.end(), rng);
    return t;
}

TEST(SameVertexSet, LooksAtMembershipNotOrder) {
    struct Case {
        ModelTriangle p, q;
        bool same;
    };
    // The test runs one way: each index of p must occur in q. So (5, 5, 5) matches (1, 5, 9), yet
    // (1, 5, 9) does not match (5, 5, 5), because 1 and 9 are absent there.
    const Case cases[] = {
        {{0, 1, 2}, {2, 0, 1}, true},  {{0, 1, 2}, {1, 0, 2}, true},
        {{0, 1, 2}, {0, 1, 3}, false}, {{0, 0, 1}, {0, 1, 2}, true},  // every index of p is in q ...
        {{0, 1, 2}, {0, 0, 1}, false},                                // ... but not the other way round
        {{5, 5, 5}, {1, 5, 9}, true},  {{1, 5, 9}, {5, 5, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameVertexSet(c.p, c.q), c.same)
            << c.p.vertexA << c.p.vertexB << c.p.vertexC << " / " << c.q.vertexA << c.q.vertexB << c.q.vertexC;
}

TEST(FindBoundaryFaces, KnownAnswers) {
    // The faces of {a, b, c, d} come out as abc, abd, acd, bcd. The other expectations rest on
    // this order, and FaceOf is called with the same four numbers, 0 to 3.
    const BoundaryFaces one = FindBoundaryFaces(std::vector<Tetrahedron>{{0, 1, 2, 3}}, nullptr);
    EXPECT_EQ(one.triangles, (std::vector<ModelTriangle>{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}));
    EXPECT_EQ(one.sharedEntries, 0);

    // Face (1, 2, 3) is the last entry of the first tetrahedron and the first of the second. Both
    // copies count as shared, so 8 entries become 2 shared and 6 kept.
    const BoundaryFaces two = FindBoundaryFaces(std::vector<Tetrahedron>{{0, 1, 2, 3}, {1, 2, 3, 4}}, nullptr);
    EXPECT_EQ(two.triangles,
              (std::vector<ModelTriangle>{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}}));
    EXPECT_EQ(two.sharedEntries, 2);

    // The shared face in another vertex order: (0, 1, 2) of the first is (2, 0, 1) of the second.
    const BoundaryFaces turned = FindBoundaryFaces(std::vector<Tetrahedron>{{0, 1, 2, 3}, {2, 0, 4, 1}}, nullptr);
    EXPECT_EQ(turned.sharedEntries, 2);
    // Kept faces retain the vertex order of their own tetrahedron: {2, 0, 4, 1} leaves (2, 0, 4),
    // not the sorted (0, 2, 4).
    EXPECT_EQ(turned.triangles,
              (std::vector<ModelTriangle>{{0, 1, 3}, {0, 2, 3}, {1, 2, 3}, {2, 0, 4}, {2, 4, 1}, {0, 4, 1}}));

    const BoundaryFaces none = FindBoundaryFaces(std::vector<Tetrahedron>{}, nullptr);
    EXPECT_TRUE(none.triangles.empty());
    EXPECT_EQ(none.sharedEntries, 0);

    // The same tetrahedron three times: each face is paired once and kept once, its last copy.
    const BoundaryFaces thrice =
        FindBoundaryFaces(std::vector<Tetrahedron>{{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}}, nullptr);
    // Twelve entries form four groups of three. One pair from each group makes 8 shared, and the 4
    // left over are the faces of the third tetrahedron, in its own order.
    EXPECT_EQ(thrice.sharedEntries, 8);
    EXPECT_EQ(thrice.triangles, (std::vector<ModelTriangle>{{1, 0, 3}, {1, 0, 2}, {1, 3, 2}, {0, 3, 2}}));
}

TEST(FindBoundaryFaces, MatchesTheLiteralLoopOnRandomAndRepeatedFaces) {
    std::mt19937 rng(3);
    // Random tetrahedra over few points: faces meet 1, 2, 3 and more times.
    for (int points : {5, 6, 8, 12, 40}) {
        // Five points allow only 10 different faces, so 900 tetrahedra with their 3600 entries
        // give long groups, about 360 copies each. Forty points allow 9880, where most groups stay
        // short.
        for (int count : {1, 2, 3, 17, 200, 900}) {
            std::vector<Tetrahedron> tetrahedra;
            std::vector<std::int32_t> ids(static_cast<std::size_t>(points));
            std::iota(ids.begin(), ids.end(), 0);
            for (int t = 0; t < count; ++t) {
                // Shuffling the whole list and taking its first four gives four different indices,
                // so no tetrahedron here repeats one; that case has its own test below.
                std::shuffle(ids.begin(), ids.end(), rng);
                tetrahedra.push_back({ids[0], ids[1], ids[2], ids[3]});
            }
            ExpectSameAsLiteral(tetrahedra,
                                std::to_string(points) + " points, " + std::to_string(count) + " tetrahedra");
        }
    }
    // A pool of faces, each given to 1 … 4 tetrahedra with a fresh apex, in shuffled vertex orders.
    for (int round = 0; round < 20; ++round) {
        std::vector<Tetrahedron> tetrahedra;
        // Apexes start above the largest pool index, 3 * 29 + 2 = 89, and each is used once per
        // round. Faces that hold an apex therefore occur once, and only the pool faces can pair.
        std::int32_t apex = 1000;
        for (int face = 0; face < 30; ++face) {
            const std::int32_t a = 3 * face, b = 3 * face + 1, c = 3 * face + 2;
            const int copies = 1 + static_cast<int>(rng() % 4);
            for (int k = 0; k < copies; ++k) tetrahedra.push_back(Shuffled({a, b, c, apex++}, rng));
        }
        // Without this shuffle the copies of a face would lie in neighbouring tetrahedra, and
        // pairing over a distance would go untested.
        std::shuffle(tetrahedra.begin(), tetrahedra.end(), rng);
        ExpectSameAsLiteral(tetrahedra, "face pool, round " + std::to_string(round));
    }
}

// Tetrahedra with a repeated index have faces whose points are a subset of
// another face's; the described test then matches unequal faces, and the
// result must still be the loop's.
TEST(FindBoundaryFaces, MatchesTheLiteralLoopWhenTetrahedraRepeatAnIndex) {
    std::mt19937 rng(5);
    // Six values for four independent draws make repeated indices common, which is what this test
    // is after. The tetrahedron counts run from 1 to 178.
    std::uniform_int_distribution<std::int32_t> index(0, 5);
    for (int round = 0; round < 60; ++round) {
        std::vector<Tetrahedron> tetrahedra;
        const int count = 1 + round * 3;
        for (int t = 0; t < count; ++t) tetrahedra.push_back({index(rng), index(rng), index(rng), index(rng)});
        ExpectSameAsLiteral(tetrahedra, "round " + std::to_string(round));
    }
    // The faces of {0, 0, 1, 2} are (0, 0, 1), (0, 0, 2) and (0, 1, 2) twice. All indices of the
    // first lie in (0, 1, 2), so the one-way test of SameVertexSet accepts that pair although the
    // faces differ.
    ExpectSameAsLiteral({{0, 0, 1, 2}, {0, 1, 2, 3}, {2, 1, 0, 4}}, "a flat face takes a full one");
    // Each face of {7, 7, 7, 7} is (7, 7, 7), which fits three faces of the second tetrahedron but
    // not (1, 2, 3).
    ExpectSameAsLiteral({{7, 7, 7, 7}, {7, 1, 2, 3}}, "one point");
}

// Large enough for the grouping to run on several threads; the result is
// checked against each group's rule: pairs in order, an odd group keeps its last copy.
TEST(FindBoundaryFaces, LargeInputsFollowTheGroupRule) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<std::int32_t> index(0, 3000);
    std::vector<Tetrahedron> tetrahedra;
    while (tetrahedra.size() < 200000) {
        Tetrahedron t{index(rng), index(rng), index(rng), index(rng)};
        std::set<std::int32_t> distinct(t.begin(), t.end());
        // Repeated indices are left out because the expectation below groups by sorted triple.
        // Only for faces with three different indices does the one-way match mean the same as
        // equal triples.
        if (distinct.size() < 4) continue;
        tetrahedra.push_back(t);
        if (rng() % 3 == 0) tetrahedra.push_back(Shuffled(t, rng));  // repeats, in other orders
    }
    // Positions enter each group in rising order, since f only grows, so back() is the last copy.
    // Position f stands for face f % 4 of tetrahedron f / 4: 10 is face 2 of tetrahedron 2.
    std::map<std::array<std::int32_t, 3>, std::vector<std::size_t>> groups;
    for (std::size_t f = 0; f < 4 * tetrahedra.size(); ++f) {
        const ModelTriangle face = FaceOf(tetrahedra[f / 4], static_cast<int>(f % 4));
        std::array<std::int32_t, 3> key{face.vertexA, face.vertexB, face.vertexC};
        std::sort(key.begin(), key.end());
        groups[key].push_back(f);
    }
    std::vector<char> kept(4 * tetrahedra.size(), 0);
    std::int64_t shared = 0;
    for (const auto& [key, positions] : groups) {
        // Integer division drops the odd copy: five positions give 5 / 2 * 2 = 4 shared entries
        // and one kept.
        shared += static_cast<std::int64_t>(positions.size() / 2 * 2);
        if (positions.size() % 2) kept[positions.back()] = 1;
    }
    std::vector<ModelTriangle> expected;
    // The kept faces are collected by position, not by walking the map, which would put them in
    // key order and not in the order of the input.
    for (std::size_t f = 0; f < kept.size(); ++f)
        if (kept[f]) expected.push_back(FaceOf(tetrahedra[f / 4], static_cast<int>(f % 4)));

    const BoundaryFaces actual = FindBoundaryFaces(tetrahedra, nullptr);
    EXPECT_EQ(actual.sharedEntries, shared);
    EXPECT_EQ(actual.triangles, expected);
}

TEST(FindBoundaryFaces, ReportsEveryPositionOfBothLoopsInOrder) {
    using Calls = std::vector<std::pair<std::string, std::int64_t>>;
    // Both recorders append to one list through the reference, so the comparison also proves that
    // the pairing positions all come before the writing ones. Ranges are ignored.
    struct Recorder : parallel::Progress {
        Recorder(std::string stage, Calls& calls) : stage(std::move(stage)), calls(calls) {}
        std::string stage;
        Calls& calls;
        void ShowRange(std::int64_t) override {}
        void ShowPosition(std::int64_t position) override { calls.emplace_back(stage, position); }
    };
    for (std::size_t count : {0u, 1u, 5u, 3000u}) {
        std::vector<Tetrahedron> tetrahedra;
        for (std::size_t t = 0; t < count; ++t) {
            const auto i = static_cast<std::int32_t>(t);
            tetrahedra.push_back({i, i + 1, i + 2, i + 3});
        }
        Calls calls;
        Recorder pairing("pairing", calls), writing("writing", calls);
        FindBoundaryFaces(tetrahedra, &pairing, &writing);
        const auto faces = static_cast<std::int64_t>(4 * count);
        Calls expected;
        // Pairing reports one position fewer than there are faces, writing reports them all. One
        // tetrahedron gives pairing 0 to 2, then writing 0 to 3; no tetrahedra give no calls.
        for (std::int64_t i = 0; i + 1 < faces; ++i) expected.emplace_back("pairing", i);
        for (std::int64_t i = 0; i < faces; ++i) expected.emplace_back("writing", i);
        EXPECT_EQ(calls, expected) << count << " tetrahedra";
    }
}

// The boundary of a Delaunay tetrahedralization is the convex hull: a closed
// surface (every edge in exactly two faces), a sphere by Euler's formula, and
// every point on the inner side of every face.
TEST(FindBoundaryFaces, BoundaryOfADelaunayTetrahedralizationIsTheConvexHull) {
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    for (std::size_t n : {4u, 30u, 1500u}) {
        std::vector<ModelPoint> points(n);
        for (auto& p : points) p = {u(rng), u(rng), u(rng)};
        const auto result = dewall::Tetrahedralize(points, {});
        ASSERT_EQ(result.code, dewall::ResultCode::Success);
        const BoundaryFaces hull = FindBoundaryFaces(result.tetrahedra, nullptr);
        // Each of the four entries per tetrahedron is either shared or kept, so none may be lost
        // or counted twice.
        EXPECT_EQ(hull.sharedEntries + static_cast<std::int64_t>(hull.triangles.size()),
                  static_cast<std::int64_t>(4 * result.tetrahedra.size()));

        std::map<std::pair<std::int32_t, std::int32_t>, int> edges;
        std::set<std::int32_t> vertices;
        for (const ModelTriangle& f : hull.triangles) {
            const std::int32_t v[3] = {f.vertexA, f.vertexB, f.vertexC};
            for (int e = 0; e < 3; ++e) {
                // The smaller index goes first, so both directions of an edge meet in one entry: a
                // triangle (5, 2, 9) adds 2-5, 2-9 and 5-9.
                ++edges[std::minmax(v[e], v[(e + 1) % 3])];
                vertices.insert(v[e]);
            }
        }
        for (const auto& [edge, faces] : edges) EXPECT_EQ(faces, 2) << edge.first << "-" << edge.second;
        // Vertices minus edges plus faces must be 2; for a single tetrahedron that is 4 - 6 + 4.
        EXPECT_EQ(static_cast<std::int64_t>(vertices.size()) - static_cast<std::int64_t>(edges.size()) +
                      static_cast<std::int64_t>(hull.triangles.size()),
                  2);

        auto at = [&](std::int32_t i) {
            const ModelPoint& p = points[static_cast<std::size_t>(i)];
            return Kernel::Point_3(p.x, p.y, p.z);
        };
        for (const ModelTriangle& f : hull.triangles) {
            bool positive = false, negative = false;
            for (std::size_t i = 0; i < n; ++i) {
                // The kernel decides the sign exactly, so rounding cannot move a point across a
                // face. The face's own corners come out coplanar and count for neither side.
                const auto side =
                    CGAL::orientation(at(f.vertexA), at(f.vertexB), at(f.vertexC), at(static_cast<std::int32_t>(i)));
                positive |= side == CGAL::POSITIVE;
                negative |= side == CGAL::NEGATIVE;
            }
            // Points on one side only are enough, whichever side it is; the winding of the
            // triangles is not checked here.
            EXPECT_FALSE(positive && negative) << "face " << f.vertexA << " " << f.vertexB << " " << f.vertexC;
        }
    }
}

}  // namespace
}  // namespace pavio::tess3d
