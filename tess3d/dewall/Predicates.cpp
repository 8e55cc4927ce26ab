#include "tess3d/dewall/Predicates.h"

#include <algorithm>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

namespace pavio::dewall {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;

Point At(const double* p) { return Point(p[0], p[1], p[2]); }

}  // namespace

namespace exact {

int Orientation(const double* p, const double* q, const double* r, const double* s) {
    return static_cast<int>(Kernel().orientation_3_object()(At(p), At(q), At(r), At(s)));
}

int SideOfOrientedSphere(const double* p, const double* q, const double* r, const double* s, const double* t) {
    return static_cast<int>(Kernel().side_of_oriented_sphere_3_object()(At(p), At(q), At(r), At(s), At(t)));
}

int CoplanarOrientation(const double* p, const double* q, const double* r, const double* s) {
    return static_cast<int>(Kernel().coplanar_orientation_3_object()(At(p), At(q), At(r), At(s)));
}

int CoplanarOrientation(const double* p, const double* q, const double* r) {
    return static_cast<int>(Kernel().coplanar_orientation_3_object()(At(p), At(q), At(r)));
}

int CoplanarSideOfBoundedCircle(const double* p, const double* q, const double* r, const double* s) {
    return static_cast<int>(Kernel().coplanar_side_of_bounded_circle_3_object()(At(p), At(q), At(r), At(s)));
}

bool Collinear(const double* p, const double* q, const double* r) {
    return Kernel().collinear_3_object()(At(p), At(q), At(r));
}

}  // namespace exact

// The perturbations below follow CGAL's Delaunay_triangulation_3 step for
// step: the points are perturbed in their lexicographic order, and the first
// monomial of the perturbed determinant whose coefficient is not zero decides.
int PerturbedSideOfOrientedSphere(const double* p0, const double* p1, const double* p2, const double* p3,
                                  const double* p) {
    const double* points[5] = {p0, p1, p2, p3, p};
    std::sort(points, points + 5, LexicographicallySmaller);
    for (int i = 4; i > 2; --i) {
        if (points[i] == p) return -1;  // p0 … p3 are not coplanar and positively oriented
        int o = 0;
        if (points[i] == p3 && (o = Orientation(p0, p1, p2, p)) != 0) return o;
        if (points[i] == p2 && (o = Orientation(p0, p1, p, p3)) != 0) return o;
        if (points[i] == p1 && (o = Orientation(p0, p, p2, p3)) != 0) return o;
        if (points[i] == p0 && (o = Orientation(p, p1, p2, p3)) != 0) return o;
    }
    return -1;
}

int PerturbedCoplanarSideOfCircle(const double* p0, const double* p1, const double* p2, const double* p) {
    const int side = exact::CoplanarSideOfBoundedCircle(p0, p1, p2, p);
    if (side != 0) return side;
    const double* points[4] = {p0, p1, p2, p};
    std::sort(points, points + 4, LexicographicallySmaller);
    const int local = exact::CoplanarOrientation(p0, p1, p2);
    for (int i = 3; i > 0; --i) {
        if (points[i] == p) return -1;
        int o = 0;
        if (points[i] == p2 && (o = exact::CoplanarOrientation(p0, p1, p)) != 0) return o * local;
        if (points[i] == p1 && (o = exact::CoplanarOrientation(p0, p, p2)) != 0) return o * local;
        if (points[i] == p0 && (o = exact::CoplanarOrientation(p, p1, p2)) != 0) return o * local;
    }
    return -local;
}

}  // namespace pavio::dewall
