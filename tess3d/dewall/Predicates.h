// The exact geometric predicates of the tetrahedralization, on points given
// as three doubles: orientation and in-sphere tests decided by a
// floating-point filter when it can, exactly otherwise, and the symbolic
// perturbation that settles every degenerate case the way CGAL's Delaunay
// triangulation does, so that the result is unique whatever the insertion
// order.
#pragma once

#include <cmath>
#include <utility>

namespace pavio::dewall {

// Signs as CGAL gives them: 1 positive, 0 zero, -1 negative.
namespace exact {
// The exact decisions, for when a filter cannot tell.
int Orientation(const double* p, const double* q, const double* r, const double* s);
int SideOfOrientedSphere(const double* p, const double* q, const double* r, const double* s, const double* t);
// The orientation of s with respect to the line pq in the plane of p, q, r
// (1 on r's side); of p, q, r alone: 0 when collinear, else 1.
int CoplanarOrientation(const double* p, const double* q, const double* r, const double* s);
int CoplanarOrientation(const double* p, const double* q, const double* r);
// 1 inside the circle through p, q, r (coplanar with s), 0 on it, -1 outside.
int CoplanarSideOfBoundedCircle(const double* p, const double* q, const double* r, const double* s);
bool Collinear(const double* p, const double* q, const double* r);
}  // namespace exact

// The sign of det[q-p, r-p, s-p]: 1 when s lies on the positive side of p, q,
// r. The filter is CGAL's semi-static one, with its error bound.
inline int Orientation(const double* p, const double* q, const double* r, const double* s) {
    const double pqx = q[0] - p[0], pqy = q[1] - p[1], pqz = q[2] - p[2];
    const double prx = r[0] - p[0], pry = r[1] - p[1], prz = r[2] - p[2];
    const double psx = s[0] - p[0], psy = s[1] - p[1], psz = s[2] - p[2];
    double maxx = std::fabs(pqx), maxy = std::fabs(pqy), maxz = std::fabs(pqz);
    const double aprx = std::fabs(prx), apsx = std::fabs(psx);
    const double apry = std::fabs(pry), apsy = std::fabs(psy);
    const double aprz = std::fabs(prz), apsz = std::fabs(psz);
    if (maxx < aprx) maxx = aprx;
    if (maxx < apsx) maxx = apsx;
    if (maxy < apry) maxy = apry;
    if (maxy < apsy) maxy = apsy;
    if (maxz < aprz) maxz = aprz;
    if (maxz < apsz) maxz = apsz;
    const double m01 = pqx * pry - prx * pqy;
    const double m02 = pqx * psy - psx * pqy;
    const double m12 = prx * psy - psx * pry;
    const double det = m01 * psz - m02 * prz + m12 * pqz;
    const double eps = 5.1107127829973299e-15 * maxx * maxy * maxz;
    if (maxx > maxz) std::swap(maxx, maxz);
    if (maxy > maxz) std::swap(maxy, maxz);
    else if (maxy < maxx) std::swap(maxx, maxy);
    if (maxx < 1e-97) {
        if (maxx == 0) return 0;
    } else if (maxz < 1e102) {
        if (det > eps) return 1;
        if (det < -eps) return -1;
    }
    return exact::Orientation(p, q, r, s);
}

// 1 when t lies inside the sphere through p, q, r, s (positively oriented),
// 0 on it, -1 outside; CGAL's semi-static filter and error bound.
inline int SideOfOrientedSphere(const double* p, const double* q, const double* r, const double* s, const double* t) {
    const double ptx = p[0] - t[0], pty = p[1] - t[1], ptz = p[2] - t[2];
    const double pt2 = ptx * ptx + pty * pty + ptz * ptz;
    const double qtx = q[0] - t[0], qty = q[1] - t[1], qtz = q[2] - t[2];
    const double qt2 = qtx * qtx + qty * qty + qtz * qtz;
    const double rtx = r[0] - t[0], rty = r[1] - t[1], rtz = r[2] - t[2];
    const double rt2 = rtx * rtx + rty * rty + rtz * rtz;
    const double stx = s[0] - t[0], sty = s[1] - t[1], stz = s[2] - t[2];
    const double st2 = stx * stx + sty * sty + stz * stz;
    double maxx = std::fabs(ptx), maxy = std::fabs(pty), maxz = std::fabs(ptz);
    const double aqtx = std::fabs(qtx), artx = std::fabs(rtx), astx = std::fabs(stx);
    const double aqty = std::fabs(qty), arty = std::fabs(rty), asty = std::fabs(sty);
    const double aqtz = std::fabs(qtz), artz = std::fabs(rtz), astz = std::fabs(stz);
    if (maxx < aqtx) maxx = aqtx;
    if (maxx < artx) maxx = artx;
    if (maxx < astx) maxx = astx;
    if (maxy < aqty) maxy = aqty;
    if (maxy < arty) maxy = arty;
    if (maxy < asty) maxy = asty;
    if (maxz < aqtz) maxz = aqtz;
    if (maxz < artz) maxz = artz;
    if (maxz < astz) maxz = astz;
    double eps = 1.2466136531027298e-13 * maxx * maxy * maxz;
    if (maxx > maxz) std::swap(maxx, maxz);
    if (maxy > maxz) std::swap(maxy, maxz);
    else if (maxy < maxx) std::swap(maxx, maxy);
    // CGAL's 4x4 determinant of the rows p, r, q, s, term for term.
    const double a00 = ptx, a01 = pty, a02 = ptz, a03 = pt2;
    const double a10 = rtx, a11 = rty, a12 = rtz, a13 = rt2;
    const double a20 = qtx, a21 = qty, a22 = qtz, a23 = qt2;
    const double a30 = stx, a31 = sty, a32 = stz, a33 = st2;
    const double m01 = a10 * a01 - a00 * a11;
    const double m02 = a20 * a01 - a00 * a21;
    const double m03 = a30 * a01 - a00 * a31;
    const double m12 = a20 * a11 - a10 * a21;
    const double m13 = a30 * a11 - a10 * a31;
    const double m23 = a30 * a21 - a20 * a31;
    const double m012 = m12 * a02 - m02 * a12 + m01 * a22;
    const double m013 = m13 * a02 - m03 * a12 + m01 * a32;
    const double m023 = m23 * a02 - m03 * a22 + m02 * a32;
    const double m123 = m23 * a12 - m13 * a22 + m12 * a32;
    const double det = m123 * a03 - m023 * a13 + m013 * a23 - m012 * a33;
    if (maxx < 1e-58) {
        if (maxx == 0) return 0;
    } else if (maxz < 1e61) {
        eps *= maxz * maxz;
        if (det > eps) return 1;
        if (det < -eps) return -1;
    }
    return exact::SideOfOrientedSphere(p, q, r, s, t);
}

// Error bounds of the two determinants above that hold for any points in a
// box of the given extents: CGAL's bounds with the box's extents in place of
// each call's largest differences, which they can only exceed. A determinant
// beyond them has its sign; one within falls back to the filters above.
struct StaticBounds {
    double orientation = 0;
    double sphere = 0;
};
inline StaticBounds BoundsForBox(double ex, double ey, double ez) {
    // The extents are rounded differences themselves: a little slack covers that.
    constexpr double kSlack = 1.0 + 1e-9;
    double low = ex, mid = ey, high = ez;
    if (low > high) std::swap(low, high);
    if (mid > high) std::swap(mid, high);
    else if (mid < low) std::swap(low, mid);
    return {5.1107127829973299e-15 * low * mid * high * kSlack,
            1.2466136531027298e-13 * low * mid * high * (high * high) * kSlack};
}

// The same determinant as Orientation, decided against a static bound first.
inline int Orientation(const double* p, const double* q, const double* r, const double* s, double bound) {
    const double pqx = q[0] - p[0], pqy = q[1] - p[1], pqz = q[2] - p[2];
    const double prx = r[0] - p[0], pry = r[1] - p[1], prz = r[2] - p[2];
    const double psx = s[0] - p[0], psy = s[1] - p[1], psz = s[2] - p[2];
    const double m01 = pqx * pry - prx * pqy;
    const double m02 = pqx * psy - psx * pqy;
    const double m12 = prx * psy - psx * pry;
    const double det = m01 * psz - m02 * prz + m12 * pqz;
    if (det > bound) return 1;
    if (det < -bound) return -1;
    return Orientation(p, q, r, s);
}

// SideOfOrientedSphere's determinant in doubles, before any bound decides it.
inline double SphereDeterminant(const double* p, const double* q, const double* r, const double* s, const double* t) {
    const double ptx = p[0] - t[0], pty = p[1] - t[1], ptz = p[2] - t[2];
    const double qtx = q[0] - t[0], qty = q[1] - t[1], qtz = q[2] - t[2];
    const double rtx = r[0] - t[0], rty = r[1] - t[1], rtz = r[2] - t[2];
    const double stx = s[0] - t[0], sty = s[1] - t[1], stz = s[2] - t[2];
    const double a03 = ptx * ptx + pty * pty + ptz * ptz;
    const double a13 = rtx * rtx + rty * rty + rtz * rtz;
    const double a23 = qtx * qtx + qty * qty + qtz * qtz;
    const double a33 = stx * stx + sty * sty + stz * stz;
    const double m01 = rtx * pty - ptx * rty;
    const double m02 = qtx * pty - ptx * qty;
    const double m03 = stx * pty - ptx * sty;
    const double m12 = qtx * rty - rtx * qty;
    const double m13 = stx * rty - rtx * sty;
    const double m23 = stx * qty - qtx * sty;
    const double m012 = m12 * ptz - m02 * rtz + m01 * qtz;
    const double m013 = m13 * ptz - m03 * rtz + m01 * stz;
    const double m023 = m23 * ptz - m03 * qtz + m02 * stz;
    const double m123 = m23 * rtz - m13 * qtz + m12 * stz;
    return m123 * a03 - m023 * a13 + m013 * a23 - m012 * a33;
}

// The same determinant as SideOfOrientedSphere, decided against a static bound
// first.
inline int SideOfOrientedSphere(const double* p, const double* q, const double* r, const double* s, const double* t,
                                double bound) {
    const double det = SphereDeterminant(p, q, r, s, t);
    if (det > bound) return 1;
    if (det < -bound) return -1;
    return SideOfOrientedSphere(p, q, r, s, t);
}

// Four in-sphere tests at once, each as SideOfOrientedSphere with the static
// bound: 1 or -1 where the bound decides, 0 where it cannot (to be decided
// one by one). On processors with AVX2 the four go side by side, in the same
// operations, rounded alike; elsewhere one after the other.
struct SphereBatch {
    const double* p[4][5];  // per test: the cell's four vertices, then the point
};
void SideOfOrientedSphere4(const SphereBatch& batch, double bound, int signs[4]);

// Lexicographic order of x, y, z: the order of the symbolic perturbation.
inline bool LexicographicallySmaller(const double* a, const double* b) {
    if (a[0] != b[0]) return a[0] < b[0];
    if (a[1] != b[1]) return a[1] < b[1];
    return a[2] < b[2];
}

// The in-sphere test with CGAL's symbolic perturbation: never 0 for five
// distinct points.
int PerturbedSideOfOrientedSphere(const double* p0, const double* p1, const double* p2, const double* p3,
                                  const double* p);
// The in-circle test of coplanar points with CGAL's symbolic perturbation:
// 1 inside (bounded side), -1 outside, never 0.
int PerturbedCoplanarSideOfCircle(const double* p0, const double* p1, const double* p2, const double* p);

inline int SideOfSphereOrPerturbed(const double* p0, const double* p1, const double* p2, const double* p3,
                                   const double* p, double bound) {
    const int side = SideOfOrientedSphere(p0, p1, p2, p3, p, bound);
    return side != 0 ? side : PerturbedSideOfOrientedSphere(p0, p1, p2, p3, p);
}

}  // namespace pavio::dewall
