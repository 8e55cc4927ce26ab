#include "tess3d/dewall/TetrahedraChecks.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <tuple>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "tess3d/dewall/Predicates.h"

namespace pavio::dewall {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr std::int64_t kNoNeighbour = -1;

std::string Describe(std::size_t k, const Tetrahedron& t) {
    return "tetraedro " + std::to_string(k) + " (" + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " +
           std::to_string(t[2]) + " " + std::to_string(t[3]) + ")";
}

// The tetrahedra as plain data; the neighbour that names a tetrahedron back is searched for.
class PlainMesh {
public:
    PlainMesh(std::span<const ModelPoint> points, std::span<const Tetrahedron> tetrahedra,
              std::span<const Neighbours> neighbours)
        : m_points(points), m_tetrahedra(tetrahedra), m_neighbours(neighbours) {}

    std::size_t size() const { return m_tetrahedra.size(); }
    std::int64_t pointCount() const { return static_cast<std::int64_t>(m_points.size()); }
    bool IsTetrahedron(std::size_t) const { return true; }
    const Tetrahedron& Vertices(std::size_t k) const { return m_tetrahedra[k]; }
    std::int64_t Neighbour(std::size_t k, int i) const {
        const std::int32_t n = m_neighbours[k][static_cast<std::size_t>(i)];
        return n == kHull ? kNoNeighbour : n;
    }
    // The index, within neighbour n, of the face it shares with k; -1 unless exactly one face of n names k.
    int Back(std::size_t k, std::size_t n) const {
        int back = -1;
        for (int j = 0; j < 4; ++j) {
            if (m_neighbours[n][static_cast<std::size_t>(j)] != static_cast<std::int64_t>(k)) continue;
            if (back >= 0) return -1;
            back = j;
        }
        return back;
    }
    int Back(std::size_t k, int, std::size_t n) const { return Back(k, n); }
    std::array<double, 3> Point(std::int32_t v) const {
        const ModelPoint& p = m_points[static_cast<std::size_t>(v)];
        return {p.x, p.y, p.z};
    }

private:
    std::span<const ModelPoint> m_points;
    std::span<const Tetrahedron> m_tetrahedra;
    std::span<const Neighbours> m_neighbours;
};

// The triangulation's slots: a neighbour names its face in it, and names back through it.
class SlotMesh {
public:
    SlotMesh(std::span<const Vertex> vertices, std::span<const Cell> slots) : m_vertices(vertices), m_slots(slots) {}

    std::size_t size() const { return m_slots.size(); }
    std::int64_t pointCount() const { return static_cast<std::int64_t>(m_vertices.size()); }
    bool IsTetrahedron(std::size_t k) const { return m_slots[k].used() && !m_slots[k].infinite(); }
    Tetrahedron Vertices(std::size_t k) const {
        const Cell& c = m_slots[k];
        return {static_cast<std::int32_t>(c.v[0]), static_cast<std::int32_t>(c.v[1]), static_cast<std::int32_t>(c.v[2]),
                static_cast<std::int32_t>(c.v[3])};
    }
    std::int64_t Neighbour(std::size_t k, int i) const {
        const std::uint32_t o = m_slots[k].n[i] >> 2;
        if (o >= m_slots.size()) return static_cast<std::int64_t>(o);
        if (m_slots[o].used() && m_slots[o].infinite()) return kNoNeighbour;
        // An unused slot is no tetrahedron: named as one beyond them all.
        return m_slots[o].used() ? static_cast<std::int64_t>(o) : static_cast<std::int64_t>(m_slots.size());
    }
    int Back(std::size_t k, int i, std::size_t n) const {
        const std::uint32_t across = m_slots[k].n[i];
        const std::uint32_t back = across & 3;
        return m_slots[n].n[back] == 4 * k + static_cast<std::uint32_t>(i) ? static_cast<int>(back) : -1;
    }
    std::array<double, 3> Point(std::int32_t v) const {
        const Vertex& p = m_vertices[static_cast<std::size_t>(v)];
        return {p.x, p.y, p.z};
    }

private:
    std::span<const Vertex> m_vertices;
    std::span<const Cell> m_slots;
};

template <typename Mesh>
int OrientationOf(const Mesh& mesh, const Tetrahedron& t) {
    const auto a = mesh.Point(t[0]), b = mesh.Point(t[1]), c = mesh.Point(t[2]), d = mesh.Point(t[3]);
    return Orientation(a.data(), b.data(), c.data(), d.data());
}

Tetrahedron WithVertex(Tetrahedron t, int i, std::int32_t v) {
    t[static_cast<std::size_t>(i)] = v;
    return t;
}

// For `a` and `b` on the same four distinct vertices: whether b is an odd
// permutation of a. Nothing when their vertices differ.
std::optional<bool> OddPermutation(const Tetrahedron& a, const Tetrahedron& b) {
    int place[4];
    for (int i = 0; i < 4; ++i) {
        place[i] = -1;
        for (int j = 0; j < 4; ++j)
            if (b[static_cast<std::size_t>(j)] == a[static_cast<std::size_t>(i)]) place[i] = j;
        if (place[i] < 0) return std::nullopt;
    }
    int inversions = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            if (place[i] == place[j]) return std::nullopt;
            inversions += place[i] > place[j];
        }
    return inversions % 2 == 1;
}

std::array<std::int32_t, 3> SortedFace(const Tetrahedron& t, int i) {
    std::array<std::int32_t, 3> face{};
    std::size_t k = 0;
    for (int j = 0; j < 4; ++j)
        if (j != i) face[k++] = t[static_cast<std::size_t>(j)];
    std::sort(face.begin(), face.end());
    return face;
}

void Lower(std::atomic<std::size_t>& first, std::size_t k) {
    std::size_t seen = first.load();
    while (k < seen && !first.compare_exchange_weak(seen, k)) {
    }
}

// The fault of the lowest item that has one: items are tested in parallel, the
// message is made again for the winner alone, so it does not depend on timing.
template <typename Fault>
std::optional<std::string> FirstFault(std::size_t count, const Fault& fault) {
    std::atomic<std::size_t> first{kNone};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 12), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end() && k < first.load(std::memory_order_relaxed); ++k) {
            if (!fault(k)) continue;
            Lower(first, k);
            return;
        }
    });
    if (first.load() == kNone) return std::nullopt;
    return fault(first.load());
}

// The faces without a neighbour, each oriented outwards (the boundary of an
// oriented simplex: the face opposite vertex i, with a sign of (-1)^i), and their
// edges sorted so that the two sides of an edge are next to each other.
struct Hull {
    struct Face {
        std::size_t tetrahedron;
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

template <typename Mesh>
Hull HullOf(const Mesh& mesh) {
    Hull hull;
    // Gathered in pieces on all threads, joined in order.
    constexpr std::size_t kPiece = 1 << 15;
    const std::size_t pieces = (mesh.size() + kPiece - 1) / kPiece;
    std::vector<std::vector<Hull::Face>> found(pieces);
    tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t piece) {
        for (std::size_t k = piece * kPiece; k < std::min(mesh.size(), (piece + 1) * kPiece); ++k) {
            if (!mesh.IsTetrahedron(k)) continue;
            for (int i = 0; i < 4; ++i) {
                if (mesh.Neighbour(k, i) != kNoNeighbour) continue;
                const Tetrahedron t = mesh.Vertices(k);
                Hull::Face face{k, i, {}};
                std::size_t at = 0;
                for (int j = 0; j < 4; ++j)
                    if (j != i) face.vertices[at++] = t[static_cast<std::size_t>(j)];
                if (i % 2) std::swap(face.vertices[0], face.vertices[1]);
                found[piece].push_back(face);
            }
        }
    });
    for (const auto& piece : found) hull.faces.insert(hull.faces.end(), piece.begin(), piece.end());
    hull.edges.resize(hull.faces.size() * 3);
    tbb::parallel_for(std::size_t{0}, hull.faces.size(), [&](std::size_t f) {
        const auto& v = hull.faces[f].vertices;
        for (std::size_t e = 0; e < 3; ++e) {
            const std::int32_t from = v[e], to = v[(e + 1) % 3];
            hull.edges[3 * f + e] = {std::min(from, to), std::max(from, to), static_cast<std::uint32_t>(f),
                                     v[(e + 2) % 3], from < to};
        }
    });
    tbb::parallel_sort(hull.edges.begin(), hull.edges.end(),
                       [](const Hull::Edge& a, const Hull::Edge& b) { return a.Key() < b.Key(); });
    return hull;
}

bool SameEdge(const Hull::Edge& a, const Hull::Edge& b) { return a.low == b.low && a.high == b.high; }

template <typename Mesh>
TetrahedralizationFaults Check(const Mesh& mesh, std::size_t expectedVertices, bool structure, bool delaunay) {
    TetrahedralizationFaults found;
    const std::size_t count = mesh.size();
    const std::int64_t n = mesh.pointCount();
    auto inRange = [n](std::int32_t v) { return v >= 0 && v < n; };

    auto structureFault = [&](std::size_t k) -> std::optional<std::string> {
        if (!mesh.IsTetrahedron(k)) return std::nullopt;
        const Tetrahedron t = mesh.Vertices(k);
        for (std::int32_t v : t)
            if (!inRange(v)) return "il " + Describe(k, t) + " ha un indice fuori dai " + std::to_string(n) + " punti";
        for (std::size_t a = 0; a < 4; ++a)
            for (std::size_t b = a + 1; b < 4; ++b)
                if (t[a] == t[b]) return "il " + Describe(k, t) + " ha due vertici uguali";
        if (OrientationOf(mesh, t) <= 0) return "il " + Describe(k, t) + " non ha volume positivo";
        for (int i = 0; i < 4; ++i) {
            const std::int64_t other = mesh.Neighbour(k, i);
            if (other == kNoNeighbour) continue;
            if (other < 0 || static_cast<std::size_t>(other) >= count || static_cast<std::size_t>(other) == k)
                return "il " + Describe(k, t) + " ha un vicino inesistente (" + std::to_string(other) + ")";
            const auto o = static_cast<std::size_t>(other);
            const int back = mesh.Back(k, i, o);
            // Named back from both sides; the face itself is looked at from the lower number.
            if (back >= 0 && o < k) continue;
            const Tetrahedron u = mesh.Vertices(o);
            if (back < 0 || SortedFace(t, i) != SortedFace(u, back))
                return "il " + Describe(k, t) + " e il suo vicino " + std::to_string(other) + " non condividono una faccia";
            // Both positive (each checked on its own), the neighbour lies beyond the face
            // exactly when it is an odd permutation of this one with its far vertex put in.
            const auto odd = OddPermutation(WithVertex(t, i, u[static_cast<std::size_t>(back)]), u);
            if (!odd || !*odd)
                return "il " + Describe(k, t) + " e il suo vicino " + std::to_string(other) + " si sovrappongono";
        }
        return std::nullopt;
    };
    auto delaunayFault = [&](std::size_t k) -> std::optional<std::string> {
        if (!mesh.IsTetrahedron(k)) return std::nullopt;
        const Tetrahedron t = mesh.Vertices(k);
        // Faults of the structure are the other check's to name; here they must only do no harm.
        if (!std::all_of(t.begin(), t.end(), inRange)) return std::nullopt;
        const auto a = mesh.Point(t[0]), b = mesh.Point(t[1]), c = mesh.Point(t[2]), d = mesh.Point(t[3]);
        for (int i = 0; i < 4; ++i) {
            const std::int64_t other = mesh.Neighbour(k, i);
            // Each shared face once: from the tetrahedron with the lower number.
            if (other == kNoNeighbour || other < 0 || static_cast<std::size_t>(other) < k ||
                static_cast<std::size_t>(other) >= count)
                continue;
            const auto o = static_cast<std::size_t>(other);
            const int back = mesh.Back(k, i, o);
            if (back < 0) continue;
            const std::int32_t across = mesh.Vertices(o)[static_cast<std::size_t>(back)];
            if (!inRange(across)) continue;
            const auto e = mesh.Point(across);
            if (SideOfOrientedSphere(a.data(), b.data(), c.data(), d.data(), e.data()) > 0)
                return "il punto " + std::to_string(across) + " è dentro la sfera circoscritta al " + Describe(k, t);
        }
        return std::nullopt;
    };

    // Both checks of a tetrahedron in one pass: they look at the same neighbours and points.
    std::atomic<std::size_t> firstStructure{structure ? kNone : 0}, firstDelaunay{delaunay ? kNone : 0};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 12), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
            const bool wantStructure = k < firstStructure.load(std::memory_order_relaxed);
            const bool wantDelaunay = k < firstDelaunay.load(std::memory_order_relaxed);
            if (!wantStructure && !wantDelaunay) return;
            if (wantStructure && structureFault(k)) Lower(firstStructure, k);
            if (wantDelaunay && delaunayFault(k)) Lower(firstDelaunay, k);
        }
    });
    if (structure && firstStructure.load() != kNone) found.structure = structureFault(firstStructure.load());
    if (delaunay && firstDelaunay.load() != kNone) found.delaunay = delaunayFault(firstDelaunay.load());
    if (found.structure) return found;

    if (structure) {
        std::vector<std::uint8_t> used(static_cast<std::size_t>(n), 0);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t k = r.begin(); k != r.end(); ++k)
                if (mesh.IsTetrahedron(k))
                    for (std::int32_t v : mesh.Vertices(k))
                        std::atomic_ref<std::uint8_t>(used[static_cast<std::size_t>(v)]).store(1, std::memory_order_relaxed);
        });
        const auto vertices = static_cast<std::size_t>(std::count(used.begin(), used.end(), 1));
        if (vertices != expectedVertices) {
            found.structure = "i tetraedri usano " + std::to_string(vertices) + " punti invece di " +
                              std::to_string(expectedVertices);
            return found;
        }
    }
    if (!structure && (!delaunay || found.delaunay)) return found;
    const Hull hull = HullOf(mesh);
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
        std::vector<std::int32_t> hullVertices;
        hullVertices.reserve(hull.faces.size() * 3);
        for (const auto& face : hull.faces) hullVertices.insert(hullVertices.end(), face.vertices.begin(), face.vertices.end());
        tbb::parallel_sort(hullVertices.begin(), hullVertices.end());
        const auto distinct = std::unique(hullVertices.begin(), hullVertices.end()) - hullVertices.begin();
        const std::int64_t euler = static_cast<std::int64_t>(distinct) - static_cast<std::int64_t>(edges.size() / 2) +
                                   static_cast<std::int64_t>(hull.faces.size());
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
            const Tetrahedron t = mesh.Vertices(face.tetrahedron);
            if (!std::all_of(t.begin(), t.end(), inRange) || !inRange(edges[o].far)) continue;
            if (OrientationOf(mesh, WithVertex(t, face.opposite, edges[o].far)) < 0)
                return "il bordo non è convesso allo spigolo (" + std::to_string(edge.low) + " " +
                       std::to_string(edge.high) + "): il punto " + std::to_string(edges[o].far) +
                       " è fuori dalla faccia del " + Describe(face.tetrahedron, t);
        }
        return std::nullopt;
    });
    return found;
}

}  // namespace

TetrahedralizationFaults FindFaults(std::span<const ModelPoint> points, std::span<const Tetrahedron> tetrahedra,
                                    std::span<const Neighbours> neighbours, std::size_t expectedVertices,
                                    bool structure, bool delaunay) {
    if (neighbours.size() != tetrahedra.size()) {
        TetrahedralizationFaults found;
        (structure ? found.structure : found.delaunay) = "i vicini non corrispondono ai tetraedri";
        return found;
    }
    return Check(PlainMesh(points, tetrahedra, neighbours), expectedVertices, structure, delaunay);
}

TetrahedralizationFaults FindFaults(std::span<const Vertex> vertices, std::span<const Cell> slots, bool structure,
                                    bool delaunay) {
    return Check(SlotMesh(vertices, slots), vertices.size(), structure, delaunay);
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
