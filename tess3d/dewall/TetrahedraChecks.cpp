#include "tess3d/dewall/TetrahedraChecks.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <tuple>
#include <type_traits>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "tess3d/dewall/Predicates.h"
#include "tess3d/dewall/Prefetch.h"

namespace pavio::dewall {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr std::int64_t kNoNeighbour = -1;
constexpr std::size_t kAhead = 8;  // tetrahedra

std::string Describe(std::size_t k, const Tetrahedron& t) {
    return "tetraedro " + std::to_string(k) + " (" + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " +
           std::to_string(t[2]) + " " + std::to_string(t[3]) + ")";
}

// What lies across a face: the neighbour (kNoNeighbour for a hull face; a
// number outside the tetrahedra for one that does not exist) and the index of
// the face in it that names this tetrahedron back, -1 when none does.
struct Across {
    std::int64_t other;
    int back;
};

// The tetrahedra as plain data; the face that names a tetrahedron back is
// searched for.
class PlainMesh {
public:
    PlainMesh(std::span<const ModelPoint> points, std::span<const Tetrahedron> tetrahedra,
              std::span<const Neighbours> neighbours)
        : m_points(points), m_tetrahedra(tetrahedra), m_neighbours(neighbours) {}

    std::size_t visits() const { return m_tetrahedra.size(); }
    std::size_t Item(std::size_t p) const { return p; }
    std::size_t size() const { return m_tetrahedra.size(); }
    std::int64_t pointCount() const { return static_cast<std::int64_t>(m_points.size()); }
    bool IsTetrahedron(std::size_t) const { return true; }
    void Ask(std::size_t) const {}
    const Tetrahedron& Vertices(std::size_t k) const { return m_tetrahedra[k]; }
    Across Neighbour(std::size_t k, int i) const {
        const std::int32_t n = m_neighbours[k][static_cast<std::size_t>(i)];
        if (n == kHull) return {kNoNeighbour, -1};
        if (n < 0 || static_cast<std::size_t>(n) >= size()) return {n, -1};
        // Exactly one face of the neighbour must name this one.
        int back = -1;
        for (int j = 0; j < 4; ++j) {
            if (m_neighbours[static_cast<std::size_t>(n)][static_cast<std::size_t>(j)] != static_cast<std::int64_t>(k))
                continue;
            if (back >= 0) return {n, -1};
            back = j;
        }
        return {n, back};
    }
    std::array<double, 3> Point(std::int32_t v) const {
        const ModelPoint& p = m_points[static_cast<std::size_t>(v)];
        return {p.x, p.y, p.z};
    }

private:
    std::span<const ModelPoint> m_points;
    std::span<const Tetrahedron> m_tetrahedra;
    std::span<const Neighbours> m_neighbours;
};

// The triangulation's slots: a neighbour names its face in it, and names back
// through it.
class SlotMesh {
public:
    SlotMesh(std::span<const Vertex> vertices, std::span<const Cell> slots) : m_vertices(vertices), m_slots(slots) {}

    std::size_t visits() const { return m_slots.size(); }
    std::size_t Item(std::size_t p) const { return p; }
    std::size_t size() const { return m_slots.size(); }
    const Cell& cell(std::size_t k) const { return m_slots[k]; }
    const double* xyz(std::uint32_t v) const { return m_vertices[v].xyz(); }
    std::int64_t pointCount() const { return static_cast<std::int64_t>(m_vertices.size()); }
    bool IsTetrahedron(std::size_t k) const { return m_slots[k].used() && !m_slots[k].infinite(); }
    // Neighbours and vertices lie anywhere in memory: for later cells they
    // are asked for early, the vertices once the neighbours that name them
    // have arrived, so that no load here waits.
    void Ask(std::size_t p) const {
        if (p + 2 * kAhead < m_slots.size())
            for (std::uint32_t n : m_slots[p + 2 * kAhead].n)
                if ((n >> 2) < m_slots.size()) Prefetch(&m_slots[n >> 2]);
        if (p + kAhead < m_slots.size()) {
            const Cell& c = m_slots[p + kAhead];
            for (int i = 0; i < 4; ++i) {
                if (c.v[i] < m_vertices.size()) Prefetch(&m_vertices[c.v[i]]);
                const std::uint32_t o = c.n[i] >> 2;
                if (o >= m_slots.size()) continue;
                const std::uint32_t far = m_slots[o].v[c.n[i] & 3];
                if (far < m_vertices.size()) Prefetch(&m_vertices[far]);
            }
        }
    }
    Tetrahedron Vertices(std::size_t k) const {
        const Cell& c = m_slots[k];
        return {static_cast<std::int32_t>(c.v[0]), static_cast<std::int32_t>(c.v[1]), static_cast<std::int32_t>(c.v[2]),
                static_cast<std::int32_t>(c.v[3])};
    }
    Across Neighbour(std::size_t k, int i) const {
        const std::uint32_t across = m_slots[k].n[i];
        const std::uint32_t o = across >> 2;
        if (o >= m_slots.size()) return {o, -1};
        const Cell& other = m_slots[o];
        // An unused slot is no tetrahedron: named as one beyond them all.
        if (!other.used()) return {static_cast<std::int64_t>(m_slots.size()), -1};
        if (other.infinite()) return {kNoNeighbour, -1};
        const std::uint32_t back = across & 3;
        return {o, other.n[back] == 4 * k + static_cast<std::uint32_t>(i) ? static_cast<int>(back) : -1};
    }
    std::array<double, 3> Point(std::int32_t v) const {
        const Vertex& p = m_vertices[static_cast<std::size_t>(v)];
        return {p.x, p.y, p.z};
    }

private:
    std::span<const Vertex> m_vertices;
    std::span<const Cell> m_slots;
};

Tetrahedron WithVertex(Tetrahedron t, int i, std::int32_t v) {
    t[static_cast<std::size_t>(i)] = v;
    return t;
}

// For `a` and `b`: whether b is an odd permutation of a; nothing when they
// are not the same four distinct vertices. Two orderings of one set differ by
// an odd permutation exactly when their counts of inversions differ in parity.
inline std::optional<bool> OddPermutation(const Tetrahedron& a, const Tetrahedron& b) {
    const bool distinct = a[0] != a[1] && a[0] != a[2] && a[0] != a[3] && a[1] != a[2] && a[1] != a[3] && a[2] != a[3];
    bool within = true;  // four distinct values of a among the four of b: the same set
    for (std::size_t i = 0; i < 4; ++i)
        within &= (int{a[i] == b[0]} | int{a[i] == b[1]} | int{a[i] == b[2]} | int{a[i] == b[3]}) != 0;
    if (!distinct || !within) return std::nullopt;
    const int inversions = (a[0] > a[1]) + (a[0] > a[2]) + (a[0] > a[3]) + (a[1] > a[2]) + (a[1] > a[3]) +
                           (a[2] > a[3]) + (b[0] > b[1]) + (b[0] > b[2]) + (b[0] > b[3]) + (b[1] > b[2]) +
                           (b[1] > b[3]) + (b[2] > b[3]);
    return inversions % 2 == 1;
}

void Lower(std::atomic<std::size_t>& first, std::size_t k) {
    std::size_t seen = first.load();
    while (k < seen && !first.compare_exchange_weak(seen, k)) {}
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
                Lower(first, k);
                return;
            }
        });
    if (first.load() == kNone) return std::nullopt;
    return fault(first.load());
}

// A face without a neighbour, oriented outwards (the boundary of an oriented
// simplex: the face opposite vertex i, with a sign of (-1)^i).
struct HullFace {
    std::size_t tetrahedron;
    std::int32_t opposite;  // the vertex index within the tetrahedron
    std::array<std::int32_t, 3> vertices;
};

HullFace HullFaceOf(std::size_t k, const Tetrahedron& t, int i) {
    HullFace face{k, i, {}};
    std::size_t at = 0;
    for (int j = 0; j < 4; ++j)
        if (j != i) face.vertices[at++] = t[static_cast<std::size_t>(j)];
    if (i % 2) std::swap(face.vertices[0], face.vertices[1]);
    return face;
}

// The hull's edges, sorted so that the two sides of an edge are next to each
// other.
struct HullEdge {
    std::int32_t low, high;
    std::uint32_t face;
    std::int32_t far;  // the face's third vertex
    bool forward;      // runs from low to high within its face
    auto Key() const { return std::tuple(low, high, forward, face); }
};

std::vector<HullEdge> EdgesOf(const std::vector<HullFace>& faces) {
    std::vector<HullEdge> edges(faces.size() * 3);
    tbb::parallel_for(std::size_t{0}, faces.size(), [&](std::size_t f) {
        const auto& v = faces[f].vertices;
        for (std::size_t e = 0; e < 3; ++e) {
            const std::int32_t from = v[e], to = v[(e + 1) % 3];
            edges[3 * f + e] = {std::min(from, to), std::max(from, to), static_cast<std::uint32_t>(f), v[(e + 2) % 3],
                                from < to};
        }
    });
    tbb::parallel_sort(edges.begin(), edges.end(),
                       [](const HullEdge& a, const HullEdge& b) { return a.Key() < b.Key(); });
    return edges;
}

bool SameEdge(const HullEdge& a, const HullEdge& b) { return a.low == b.low && a.high == b.high; }

template <typename Mesh>
StaticBounds BoundsOf(const Mesh& mesh) {
    if (mesh.pointCount() == 0) return {};
    auto low = mesh.Point(0), high = low;
    for (std::int32_t v = 1; v < mesh.pointCount(); ++v) {
        const auto p = mesh.Point(v);
        for (std::size_t a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    return BoundsForBox(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
}

// Both checks of one tetrahedron, which look at the same neighbours and points:
// whether each finds a fault and, with Words, what it is. Faces without a
// neighbour go to `onHull`.
template <typename Mesh>
class Inspector {
public:
    Inspector(const Mesh& mesh, bool structure, bool delaunay)
        : m_mesh(mesh), m_structure(structure), m_delaunay(delaunay), m_bounds(BoundsOf(mesh)) {}

    struct Found {
        bool structure = false, delaunay = false;
        std::string structureText, delaunayText;
    };

    template <bool Words, typename OnHull>
    void Inspect(std::size_t k, bool structure, bool delaunay, Found& found, OnHull&& onHull) const {
        if (!m_mesh.IsTetrahedron(k)) return;
        const std::size_t count = m_mesh.size();
        const std::int64_t n = m_mesh.pointCount();
        const Tetrahedron t = m_mesh.Vertices(k);
        auto inRange = [n](std::int32_t v) { return v >= 0 && v < n; };
        auto fail = [&](auto&& words) {
            found.structure = true;
            structure = false;
            if constexpr (Words) found.structureText = "il " + Describe(k, t) + words();
        };
        structure &= m_structure;
        delaunay &= m_delaunay;
        const bool valid = inRange(t[0]) && inRange(t[1]) && inRange(t[2]) && inRange(t[3]);
        if (structure) {
            if (!valid) fail([&] { return " ha un indice fuori dai " + std::to_string(n) + " punti"; });
            else if (t[0] == t[1] || t[0] == t[2] || t[0] == t[3] || t[1] == t[2] || t[1] == t[3] || t[2] == t[3])
                fail([] { return std::string(" ha due vertici uguali"); });
        }
        // Faults of the structure are that check's to name; here they must only do
        // no harm.
        if (!valid) delaunay = false;
        std::array<std::array<double, 3>, 4> p{};
        if (valid)
            for (std::size_t a = 0; a < 4; ++a) p[a] = m_mesh.Point(t[a]);
        if (structure && Orientation(p[0].data(), p[1].data(), p[2].data(), p[3].data(), m_bounds.orientation) <= 0)
            fail([] { return std::string(" non ha volume positivo"); });
        for (int i = 0; i < 4; ++i) {
            const Across x = m_mesh.Neighbour(k, i);
            if (x.other == kNoNeighbour) {
                if (valid) onHull(HullFaceOf(k, t, i));
                continue;
            }
            const bool exists =
                x.other >= 0 && static_cast<std::size_t>(x.other) < count && static_cast<std::size_t>(x.other) != k;
            const auto o = static_cast<std::size_t>(x.other);
            // Named back from both sides, a face is looked at from the lower number.
            const bool here = exists && x.back >= 0 && o > k;
            if (!structure && !(delaunay && here)) continue;
            const Tetrahedron u = exists ? m_mesh.Vertices(o) : Tetrahedron{};
            if (structure) {
                auto named = [&](const char* what) { return " e il suo vicino " + std::to_string(x.other) + what; };
                if (!exists) {
                    fail([&] { return " ha un vicino inesistente (" + std::to_string(x.other) + ")"; });
                } else if (x.back < 0) {
                    fail([&] { return named(" non condividono una faccia"); });
                } else if (o > k) {
                    // Both positive (each checked on its own), the neighbour lies beyond
                    // the face exactly when it is an odd permutation of this one with its
                    // far vertex put in.
                    const auto odd = OddPermutation(WithVertex(t, i, u[static_cast<std::size_t>(x.back)]), u);
                    if (!odd) fail([&] { return named(" non condividono una faccia"); });
                    else if (!*odd) fail([&] { return named(" si sovrappongono"); });
                }
            }
            if (delaunay && here) {
                const std::int32_t across = u[static_cast<std::size_t>(x.back)];
                if (!inRange(across)) continue;
                const auto e = m_mesh.Point(across);
                if (SideOfOrientedSphere(p[0].data(), p[1].data(), p[2].data(), p[3].data(), e.data(),
                                         m_bounds.sphere) > 0) {
                    found.delaunay = true;
                    delaunay = false;
                    if constexpr (Words)
                        found.delaunayText = "il punto " + std::to_string(across) +
                                             " è dentro la sfera circoscritta al " + Describe(k, t);
                }
            }
        }
    }

    const StaticBounds& bounds() const { return m_bounds; }

private:
    const Mesh& m_mesh;
    bool m_structure, m_delaunay;
    StaticBounds m_bounds;
};

// In-sphere tests gathered four at a time, with the visits they belong to.
class SphereTests {
public:
    explicit SphereTests(const StaticBounds& bounds) : m_bound(bounds.sphere) {}
    void Add(std::size_t visit, const double* const cell[4], const double* point, std::atomic<std::size_t>& first) {
        std::copy(cell, cell + 4, m_batch.p[m_count]);
        m_batch.p[m_count][4] = point;
        m_visit[m_count++] = visit;
        if (m_count == 4) Flush(first);
    }
    // The lowest visit with a point strictly inside a circumsphere goes to
    // `first`.
    void Flush(std::atomic<std::size_t>& first) {
        if (m_count == 0) return;
        for (int l = m_count; l < 4; ++l) std::copy(m_batch.p[0], m_batch.p[0] + 5, m_batch.p[l]);
        int signs[4];
        SideOfOrientedSphere4(m_batch, m_bound, signs);
        for (int l = 0; l < m_count; ++l) {
            const double* const* q = m_batch.p[l];
            if (signs[l] > 0 || (signs[l] == 0 && SideOfOrientedSphere(q[0], q[1], q[2], q[3], q[4]) > 0))
                Lower(first, m_visit[l]);
        }
        m_count = 0;
    }

private:
    double m_bound;
    SphereBatch m_batch{};
    std::size_t m_visit[4] = {};
    int m_count = 0;
};

// The same inspection as Inspector's on the triangulation's own cells, for
// the verdicts alone, in the fewest steps: it runs on every cell of every
// checked run. Its in-sphere tests go to `spheres`, which reports them.
template <typename OnHull>
void InspectCell(const SlotMesh& mesh, const StaticBounds& bounds, std::size_t k, std::size_t visit, bool structure,
                 bool delaunay, Inspector<SlotMesh>::Found& found, SphereTests& spheres,
                 std::atomic<std::size_t>& firstDelaunay, OnHull&& onHull) {
    const Cell& c = mesh.cell(k);
    if (!c.used() || c.infinite()) return;
    const auto n = static_cast<std::uint64_t>(mesh.pointCount());
    const std::uint32_t* v = c.v;
    const bool valid = v[0] < n && v[1] < n && v[2] < n && v[3] < n;
    auto fail = [&] {
        found.structure = true;
        structure = false;
    };
    if (structure &&
        (!valid || v[0] == v[1] || v[0] == v[2] || v[0] == v[3] || v[1] == v[2] || v[1] == v[3] || v[2] == v[3]))
        fail();
    if (!valid) delaunay = false;
    const double* p[4] = {};
    if (valid)
        for (int a = 0; a < 4; ++a) p[a] = mesh.xyz(v[a]);
    if (structure && Orientation(p[0], p[1], p[2], p[3], bounds.orientation) <= 0) fail();
    const Tetrahedron t = mesh.Vertices(k);
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t across = c.n[i], o = across >> 2, back = across & 3;
        if (o >= mesh.size() || o == k || !mesh.cell(o).used()) {
            if (structure) fail();
            continue;
        }
        const Cell& u = mesh.cell(o);
        if (u.infinite()) {
            if (valid) onHull(HullFaceOf(k, t, i));
            continue;
        }
        const bool named = u.n[back] == 4 * k + static_cast<std::uint32_t>(i);
        if (structure && (!named || o > k)) {
            const Tetrahedron w = mesh.Vertices(o);
            const auto odd = named ? OddPermutation(WithVertex(t, i, w[back]), w) : std::nullopt;
            if (!odd || !*odd) fail();
        }
        if (delaunay && named && o > k && u.v[back] < n) spheres.Add(visit, p, mesh.xyz(u.v[back]), firstDelaunay);
    }
}

template <typename Mesh>
TetrahedralizationFaults Check(const Mesh& mesh, std::size_t expectedVertices, bool structure, bool delaunay,
                               bool general = true) {
    TetrahedralizationFaults found;
    const std::int64_t n = mesh.pointCount();
    auto inRange = [n](std::int32_t v) { return v >= 0 && v < n; };
    const Inspector<Mesh> inspector(mesh, structure, delaunay);

    // One pass over the tetrahedra in pieces: the first fault of each check
    // (in the order of the visit), the hull's faces, the points used.
    constexpr std::size_t kPiece = 1 << 12;
    const std::size_t visits = mesh.visits();
    const std::size_t pieces = (visits + kPiece - 1) / kPiece;
    std::vector<std::vector<HullFace>> hullPieces(pieces);
    std::vector<std::uint8_t> used(structure ? static_cast<std::size_t>(n) : 0, 0);
    std::atomic<std::size_t> firstStructure{structure ? kNone : 0}, firstDelaunay{delaunay ? kNone : 0};
    tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t piece) {
        typename Inspector<Mesh>::Found local;
        SphereTests spheres(inspector.bounds());
        auto& hull = hullPieces[piece];
        for (std::size_t p = piece * kPiece; p < std::min(visits, (piece + 1) * kPiece); ++p) {
            const bool wantStructure = p < firstStructure.load(std::memory_order_relaxed);
            const bool wantDelaunay = p < firstDelaunay.load(std::memory_order_relaxed);
            if (!wantStructure && !wantDelaunay) break;
            mesh.Ask(p);
            const std::size_t k = mesh.Item(p);
            local.structure = local.delaunay = false;
            auto onHull = [&](const HullFace& f) { hull.push_back(f); };
            if constexpr (std::is_same_v<Mesh, SlotMesh>) {
                if (!general) {
                    InspectCell(mesh, inspector.bounds(), k, p, wantStructure, wantDelaunay, local, spheres,
                                firstDelaunay, onHull);
                } else {
                    inspector.template Inspect<false>(k, wantStructure, wantDelaunay, local, onHull);
                }
            } else {
                inspector.template Inspect<false>(k, wantStructure, wantDelaunay, local, onHull);
            }
            if (local.structure) Lower(firstStructure, p);
            if (local.delaunay) Lower(firstDelaunay, p);
            if (structure && mesh.IsTetrahedron(k))
                for (std::int32_t v : mesh.Vertices(k))
                    if (inRange(v))
                        std::atomic_ref<std::uint8_t>(used[static_cast<std::size_t>(v)])
                            .store(1, std::memory_order_relaxed);
        }
        spheres.Flush(firstDelaunay);
    });
    auto describe = [&](std::size_t p) {
        typename Inspector<Mesh>::Found words;
        inspector.template Inspect<true>(mesh.Item(p), true, true, words, [](const HullFace&) {});
        return words;
    };
    if (structure && firstStructure.load() != kNone) found.structure = describe(firstStructure.load()).structureText;
    if (delaunay && firstDelaunay.load() != kNone) found.delaunay = describe(firstDelaunay.load()).delaunayText;
    if (found.structure) return found;

    if (structure) {
        const auto vertices = static_cast<std::size_t>(std::count(used.begin(), used.end(), 1));
        if (vertices != expectedVertices) {
            found.structure = "i tetraedri usano " + std::to_string(vertices) + " punti invece di " +
                              std::to_string(expectedVertices);
            return found;
        }
    }
    if (!structure && (!delaunay || found.delaunay)) return found;
    std::vector<HullFace> faces;
    for (const auto& piece : hullPieces) faces.insert(faces.end(), piece.begin(), piece.end());
    const std::vector<HullEdge> edges = EdgesOf(faces);
    if (structure) {
        for (std::size_t e = 0; e < edges.size(); e += 2) {
            // Each edge of a closed, consistently oriented surface: once each way,
            // and no more.
            const bool paired = e + 1 < edges.size() && SameEdge(edges[e], edges[e + 1]) && !edges[e].forward &&
                                edges[e + 1].forward && (e + 2 >= edges.size() || !SameEdge(edges[e], edges[e + 2]));
            if (!paired) {
                found.structure = "il bordo non è chiuso allo spigolo (" + std::to_string(edges[e].low) + " " +
                                  std::to_string(edges[e].high) + ")";
                return found;
            }
        }
        std::vector<std::int32_t> hullVertices;
        hullVertices.reserve(faces.size() * 3);
        for (const auto& face : faces)
            hullVertices.insert(hullVertices.end(), face.vertices.begin(), face.vertices.end());
        tbb::parallel_sort(hullVertices.begin(), hullVertices.end());
        const auto distinct = std::unique(hullVertices.begin(), hullVertices.end()) - hullVertices.begin();
        const std::int64_t euler = static_cast<std::int64_t>(distinct) - static_cast<std::int64_t>(edges.size() / 2) +
                                   static_cast<std::int64_t>(faces.size());
        if (euler != 2) {
            found.structure = "il bordo non è una sola superficie chiusa (V - E + F = " + std::to_string(euler) + ")";
            return found;
        }
    }
    if (!delaunay || found.delaunay) return found;
    // Empty spheres across every shared face, and a convex hull, make every
    // sphere empty.
    found.delaunay = FirstFault(edges.size(), [&](std::size_t e) -> std::optional<std::string> {
        const HullEdge& edge = edges[e];
        for (std::size_t o : {e - 1, e + 1}) {
            if (o >= edges.size() || !SameEdge(edge, edges[o])) continue;
            const HullFace& face = faces[edge.face];
            const Tetrahedron t = mesh.Vertices(face.tetrahedron);
            if (!inRange(edges[o].far)) continue;
            const Tetrahedron w = WithVertex(t, face.opposite, edges[o].far);
            const auto a = mesh.Point(w[0]), b = mesh.Point(w[1]), c = mesh.Point(w[2]), d = mesh.Point(w[3]);
            if (Orientation(a.data(), b.data(), c.data(), d.data(), inspector.bounds().orientation) < 0)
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
                                    bool delaunay, bool general) {
    return Check(SlotMesh(vertices, slots), vertices.size(), structure, delaunay, general);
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
