#include "tess3d/dewall/TetrahedraChecks.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

namespace pavio::dewall {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

Point At(std::span<const ModelPoint> points, std::int32_t i) {
    const ModelPoint& p = points[static_cast<std::size_t>(i)];
    return Point(p.x, p.y, p.z);
}

CGAL::Orientation Orientation(std::span<const ModelPoint> points, const Tetrahedron& t) {
    return CGAL::orientation(At(points, t[0]), At(points, t[1]), At(points, t[2]), At(points, t[3]));
}

std::string Describe(std::size_t k, const Tetrahedron& t) {
    return "tetraedro " + std::to_string(k) + " (" + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " +
           std::to_string(t[2]) + " " + std::to_string(t[3]) + ")";
}

// The fault of the lowest item that has one: items are tested in parallel, the
// message is made again for the winner alone, so it does not depend on timing.
template <typename Fault>
std::optional<std::string> FirstFault(std::size_t count, const Fault& fault) {
    std::atomic<std::size_t> first{kNone};
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1 << 12), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t k = r.begin(); k != r.end() && k < first.load(std::memory_order_relaxed); ++k) {
                if (!fault(k)) continue;
                std::size_t seen = first.load();
                while (k < seen && !first.compare_exchange_weak(seen, k)) {}
                return;
            }
        });
    if (first.load() == kNone) return std::nullopt;
    return fault(first.load());
}

// The same for two kinds of fault in one pass over the items.
template <typename StructureFault, typename DelaunayFault>
void FirstFaults(std::size_t count, bool structure, bool delaunay, const StructureFault& structureFault,
                 const DelaunayFault& delaunayFault, TetrahedralizationFaults& found) {
    std::atomic<std::size_t> firstStructure{structure ? kNone : 0}, firstDelaunay{delaunay ? kNone : 0};
    auto lower = [](std::atomic<std::size_t>& first, std::size_t k) {
        std::size_t seen = first.load();
        while (k < seen && !first.compare_exchange_weak(seen, k)) {}
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 12),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t k = r.begin(); k != r.end(); ++k) {
                              const bool wantStructure = k < firstStructure.load(std::memory_order_relaxed);
                              const bool wantDelaunay = k < firstDelaunay.load(std::memory_order_relaxed);
                              if (!wantStructure && !wantDelaunay) return;
                              if (wantStructure && structureFault(k)) lower(firstStructure, k);
                              if (wantDelaunay && delaunayFault(k)) lower(firstDelaunay, k);
                          }
                      });
    if (structure && firstStructure.load() != kNone) found.structure = structureFault(firstStructure.load());
    if (delaunay && firstDelaunay.load() != kNone) found.delaunay = delaunayFault(firstDelaunay.load());
}

// The index, within neighbour `n`, of the face it shares with tetrahedron `t`;
// -1 unless exactly one face of `n` names `t`.
int BackIndex(std::span<const Neighbours> neighbours, std::size_t n, std::int32_t t) {
    int back = -1;
    for (int j = 0; j < 4; ++j) {
        if (neighbours[n][static_cast<std::size_t>(j)] != t) continue;
        if (back >= 0) return -1;
        back = j;
    }
    return back;
}

Tetrahedron WithVertex(Tetrahedron t, int i, std::int32_t v) {
    t[static_cast<std::size_t>(i)] = v;
    return t;
}

std::array<std::int32_t, 3> SortedFace(const Tetrahedron& t, int i) {
    std::array<std::int32_t, 3> face{};
    std::size_t k = 0;
    for (int j = 0; j < 4; ++j)
        if (j != i) face[k++] = t[static_cast<std::size_t>(j)];
    std::sort(face.begin(), face.end());
    return face;
}

// The faces without a neighbour, each oriented outwards (the boundary of an
// oriented simplex: the face opposite vertex i, with a sign of (-1)^i), and their
// edges sorted so that the two sides of an edge are next to each other.
struct Hull {
    struct Face {
        std::uint32_t tetrahedron;
        std::int32_t opposite;  // the vertex index within the tetrahedron
        std::array<std::int32_t, 3> vertices;
    };
    struct Edge {
        std::int32_t low, high;
        std::uint32_t face;
        std::int32_t far;  // the face's third vertex
        bool forward;      // runs from low to high within its face
        auto Key() const { return std::tuple(low, high, forward, face); }
    };
    std::vector<Face> faces;
    std::vector<Edge> edges;
};

Hull HullOf(std::span<const Tetrahedron> tetrahedra, std::span<const Neighbours> neighbours) {
    Hull hull;
    for (std::size_t k = 0; k < tetrahedra.size(); ++k) {
        for (int i = 0; i < 4; ++i) {
            if (neighbours[k][static_cast<std::size_t>(i)] != kHull) continue;
            Hull::Face face{static_cast<std::uint32_t>(k), i, {}};
            std::size_t at = 0;
            for (int j = 0; j < 4; ++j)
                if (j != i) face.vertices[at++] = tetrahedra[k][static_cast<std::size_t>(j)];
            if (i % 2) std::swap(face.vertices[0], face.vertices[1]);
            hull.faces.push_back(face);
        }
    }
    hull.edges.resize(hull.faces.size() * 3);
    for (std::size_t f = 0; f < hull.faces.size(); ++f) {
        const auto& v = hull.faces[f].vertices;
        for (std::size_t e = 0; e < 3; ++e) {
            const std::int32_t from = v[e], to = v[(e + 1) % 3];
            hull.edges[3 * f + e] = {std::min(from, to), std::max(from, to), static_cast<std::uint32_t>(f),
                                     v[(e + 2) % 3], from < to};
        }
    }
    tbb::parallel_sort(hull.edges.begin(), hull.edges.end(),
                       [](const Hull::Edge& a, const Hull::Edge& b) { return a.Key() < b.Key(); });
    return hull;
}

bool SameEdge(const Hull::Edge& a, const Hull::Edge& b) { return a.low == b.low && a.high == b.high; }

}  // namespace

TetrahedralizationFaults FindFaults(std::span<const ModelPoint> points, std::span<const Tetrahedron> tetrahedra,
                                    std::span<const Neighbours> neighbours, std::size_t expectedVertices,
                                    bool structure, bool delaunay) {
    TetrahedralizationFaults found;
    const std::size_t count = tetrahedra.size();
    if (neighbours.size() != count) {
        (structure ? found.structure : found.delaunay) = "i vicini non corrispondono ai tetraedri";
        return found;
    }
    const auto n = static_cast<std::int64_t>(points.size());

    // Both checks of one tetrahedron at once: they look at the same neighbours and points.
    auto structureFault = [&](std::size_t k) -> std::optional<std::string> {
        const Tetrahedron& t = tetrahedra[k];
        for (std::int32_t v : t)
            if (v < 0 || v >= n)
                return "il " + Describe(k, t) + " ha un indice fuori dai " + std::to_string(n) + " punti";
        for (std::size_t a = 0; a < 4; ++a)
            for (std::size_t b = a + 1; b < 4; ++b)
                if (t[a] == t[b]) return "il " + Describe(k, t) + " ha due vertici uguali";
        if (Orientation(points, t) != CGAL::POSITIVE) return "il " + Describe(k, t) + " non ha volume positivo";
        for (int i = 0; i < 4; ++i) {
            const std::int32_t other = neighbours[k][static_cast<std::size_t>(i)];
            if (other == kHull) continue;
            if (other < 0 || static_cast<std::size_t>(other) >= count || static_cast<std::size_t>(other) == k)
                return "il " + Describe(k, t) + " ha un vicino inesistente (" + std::to_string(other) + ")";
            const auto o = static_cast<std::size_t>(other);
            const int back = BackIndex(neighbours, o, static_cast<std::int32_t>(k));
            // Named back from both sides; the face itself is looked at from the lower number.
            if (back >= 0 && o < k) continue;
            if (back < 0 || SortedFace(t, i) != SortedFace(tetrahedra[o], back))
                return "il " + Describe(k, t) + " e il suo vicino " + std::to_string(other) +
                       " non condividono una faccia";
            const std::int32_t across = tetrahedra[o][static_cast<std::size_t>(back)];
            if (Orientation(points, WithVertex(t, i, across)) != CGAL::NEGATIVE)
                return "il " + Describe(k, t) + " e il suo vicino " + std::to_string(other) + " si sovrappongono";
        }
        return std::nullopt;
    };
    auto inRange = [n](std::int32_t v) { return v >= 0 && v < n; };
    auto delaunayFault = [&](std::size_t k) -> std::optional<std::string> {
        const Tetrahedron& t = tetrahedra[k];
        // Faults of the structure are the other check's to name; here they must only do no harm.
        if (!std::all_of(t.begin(), t.end(), inRange)) return std::nullopt;
        for (int i = 0; i < 4; ++i) {
            const std::int32_t other = neighbours[k][static_cast<std::size_t>(i)];
            // Each shared face once: from the tetrahedron with the lower number.
            if (other == kHull || static_cast<std::size_t>(other) < k || static_cast<std::size_t>(other) >= count)
                continue;
            const auto o = static_cast<std::size_t>(other);
            const int back = BackIndex(neighbours, o, static_cast<std::int32_t>(k));
            if (back < 0) continue;
            const std::int32_t across = tetrahedra[o][static_cast<std::size_t>(back)];
            if (!inRange(across)) continue;
            if (CGAL::side_of_oriented_sphere(At(points, t[0]), At(points, t[1]), At(points, t[2]), At(points, t[3]),
                                              At(points, across)) == CGAL::ON_POSITIVE_SIDE)
                return "il punto " + std::to_string(across) + " è dentro la sfera circoscritta al " + Describe(k, t);
        }
        return std::nullopt;
    };
    FirstFaults(count, structure, delaunay, structureFault, delaunayFault, found);
    if (found.structure) return found;

    if (structure) {
        std::vector<char> used(points.size(), 0);
        for (const Tetrahedron& t : tetrahedra)
            for (std::int32_t v : t) used[static_cast<std::size_t>(v)] = 1;
        const auto vertices = static_cast<std::size_t>(std::count(used.begin(), used.end(), 1));
        if (vertices != expectedVertices) {
            found.structure = "i tetraedri usano " + std::to_string(vertices) + " punti invece di " +
                              std::to_string(expectedVertices);
            return found;
        }
    }
    const Hull hull = HullOf(tetrahedra, neighbours);
    const auto& edges = hull.edges;
    if (structure) {
        for (std::size_t e = 0; e < edges.size(); e += 2) {
            // Each edge of a closed, consistently oriented surface: once each way, and no more.
            const bool paired = e + 1 < edges.size() && SameEdge(edges[e], edges[e + 1]) && !edges[e].forward &&
                                edges[e + 1].forward && (e + 2 >= edges.size() || !SameEdge(edges[e], edges[e + 2]));
            if (!paired) {
                found.structure = "il bordo non è chiuso allo spigolo (" + std::to_string(edges[e].low) + " " +
                                  std::to_string(edges[e].high) + ")";
                return found;
            }
        }
        std::vector<char> onHull(points.size(), 0);
        for (const auto& face : hull.faces)
            for (std::int32_t v : face.vertices) onHull[static_cast<std::size_t>(v)] = 1;
        const auto hullVertices = static_cast<std::int64_t>(std::count(onHull.begin(), onHull.end(), 1));
        const std::int64_t euler =
            hullVertices - static_cast<std::int64_t>(edges.size() / 2) + static_cast<std::int64_t>(hull.faces.size());
        if (euler != 2) {
            found.structure = "il bordo non è una sola superficie chiusa (V - E + F = " + std::to_string(euler) + ")";
            return found;
        }
    }
    if (!delaunay || found.delaunay) return found;
    // Empty spheres across every shared face, and a convex hull, make every sphere empty.
    found.delaunay = FirstFault(edges.size(), [&](std::size_t e) -> std::optional<std::string> {
        const Hull::Edge& edge = edges[e];
        for (std::size_t o : {e - 1, e + 1}) {
            if (o >= edges.size() || !SameEdge(edge, edges[o])) continue;
            const Hull::Face& face = hull.faces[edge.face];
            const Tetrahedron& t = tetrahedra[face.tetrahedron];
            if (!std::all_of(t.begin(), t.end(), inRange) || !inRange(edges[o].far)) continue;
            if (Orientation(points, WithVertex(t, face.opposite, edges[o].far)) == CGAL::NEGATIVE)
                return "il bordo non è convesso allo spigolo (" + std::to_string(edge.low) + " " +
                       std::to_string(edge.high) + "): il punto " + std::to_string(edges[o].far) +
                       " è fuori dalla faccia del " + Describe(face.tetrahedron, t);
        }
        return std::nullopt;
    });
    return found;
}

std::optional<std::string> FindStructureFault(std::span<const ModelPoint> points,
                                              std::span<const Tetrahedron> tetrahedra,
                                              std::span<const Neighbours> neighbours, std::size_t expectedVertices) {
    return FindFaults(points, tetrahedra, neighbours, expectedVertices, true, false).structure;
}

std::optional<std::string> FindDelaunayFault(std::span<const ModelPoint> points,
                                             std::span<const Tetrahedron> tetrahedra,
                                             std::span<const Neighbours> neighbours) {
    return FindFaults(points, tetrahedra, neighbours, 0, false, true).delaunay;
}

}  // namespace pavio::dewall
