/*
 * Supplies the signs that the inline floating-point filters leave open. The functions in `exact`
 * turn raw coordinate triples into CGAL points and take the sign from the kernel, while
 * SideOfOrientedSphere4 only compares four determinants with a static bound and leaves 0 where
 * that settles nothing. Where points are truly cospherical or cocircular, the two Perturbed
 * functions break the tie by ranking the points lexicographically and testing orientations with
 * the query point in a vertex's place.
 */
#include "tess3d/dewall/Predicates.h"

#include <algorithm>

#include <immintrin.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

namespace pavio::dewall {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;

// The kernel stores coordinates as doubles, so nothing is rounded here and the predicates decide
// on the caller's exact values.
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

// p, q and r must not be collinear, or they define no circle.
int CoplanarSideOfBoundedCircle(const double* p, const double* q, const double* r, const double* s) {
    return static_cast<int>(Kernel().coplanar_side_of_bounded_circle_3_object()(At(p), At(q), At(r), At(s)));
}

// Also true when two of the points coincide.
bool Collinear(const double* p, const double* q, const double* r) {
    return Kernel().collinear_3_object()(At(p), At(q), At(r));
}

}  // namespace exact

namespace {

// The static filter's determinant, as SideOfOrientedSphere computes it.
inline int StaticSphereSign(const double* const* q, double bound) {
    const double det = SphereDeterminant(q[0], q[1], q[2], q[3], q[4]);
    // A determinant equal to the bound, or NaN, passes neither comparison and gives 0, which
    // leaves it to the slower tests.
    return det > bound ? 1 : det < -bound ? -1 : 0;
}

// _mm256_set_pd takes the highest lane first, so listing test 3 first puts test l in lane l, where
// the mask bits and signs[l] expect it.
#define PAVIO_LANE(point, axis) \
    _mm256_set_pd(b.p[3][point][axis], b.p[2][point][axis], b.p[1][point][axis], b.p[0][point][axis])
#define PAVIO_MUL _mm256_mul_pd
#define PAVIO_ADD _mm256_add_pd
#define PAVIO_SUB _mm256_sub_pd
// Must run only after the processor check, since the attribute lets this body use AVX2
// instructions. The operations follow SphereDeterminant term for term; reordering them would
// change the rounding between processors.
__attribute__((target("avx2"))) void SideOfOrientedSphere4Wide(const SphereBatch& b, double bound, int signs[4]) {
    const __m256d tx = PAVIO_LANE(4, 0), ty = PAVIO_LANE(4, 1), tz = PAVIO_LANE(4, 2);
    const __m256d ptx = PAVIO_SUB(PAVIO_LANE(0, 0), tx), pty = PAVIO_SUB(PAVIO_LANE(0, 1), ty),
                  ptz = PAVIO_SUB(PAVIO_LANE(0, 2), tz);
    const __m256d qtx = PAVIO_SUB(PAVIO_LANE(1, 0), tx), qty = PAVIO_SUB(PAVIO_LANE(1, 1), ty),
                  qtz = PAVIO_SUB(PAVIO_LANE(1, 2), tz);
    const __m256d rtx = PAVIO_SUB(PAVIO_LANE(2, 0), tx), rty = PAVIO_SUB(PAVIO_LANE(2, 1), ty),
                  rtz = PAVIO_SUB(PAVIO_LANE(2, 2), tz);
    const __m256d stx = PAVIO_SUB(PAVIO_LANE(3, 0), tx), sty = PAVIO_SUB(PAVIO_LANE(3, 1), ty),
                  stz = PAVIO_SUB(PAVIO_LANE(3, 2), tz);
    const __m256d a03 = PAVIO_ADD(PAVIO_ADD(PAVIO_MUL(ptx, ptx), PAVIO_MUL(pty, pty)), PAVIO_MUL(ptz, ptz));
    // Row 1 is r and row 2 is q. Exchanging these rows flips the determinant's sign, which makes
    // inside positive for a positively oriented cell.
    const __m256d a13 = PAVIO_ADD(PAVIO_ADD(PAVIO_MUL(rtx, rtx), PAVIO_MUL(rty, rty)), PAVIO_MUL(rtz, rtz));
    const __m256d a23 = PAVIO_ADD(PAVIO_ADD(PAVIO_MUL(qtx, qtx), PAVIO_MUL(qty, qty)), PAVIO_MUL(qtz, qtz));
    const __m256d a33 = PAVIO_ADD(PAVIO_ADD(PAVIO_MUL(stx, stx), PAVIO_MUL(sty, sty)), PAVIO_MUL(stz, stz));
    const __m256d m01 = PAVIO_SUB(PAVIO_MUL(rtx, pty), PAVIO_MUL(ptx, rty));
    const __m256d m02 = PAVIO_SUB(PAVIO_MUL(qtx, pty), PAVIO_MUL(ptx, qty));
    const __m256d m03 = PAVIO_SUB(PAVIO_MUL(stx, pty), PAVIO_MUL(ptx, sty));
    const __m256d m12 = PAVIO_SUB(PAVIO_MUL(qtx, rty), PAVIO_MUL(rtx, qty));
    const __m256d m13 = PAVIO_SUB(PAVIO_MUL(stx, rty), PAVIO_MUL(rtx, sty));
    const __m256d m23 = PAVIO_SUB(PAVIO_MUL(stx, qty), PAVIO_MUL(qtx, sty));
    const __m256d m012 = PAVIO_ADD(PAVIO_SUB(PAVIO_MUL(m12, ptz), PAVIO_MUL(m02, rtz)), PAVIO_MUL(m01, qtz));
    const __m256d m013 = PAVIO_ADD(PAVIO_SUB(PAVIO_MUL(m13, ptz), PAVIO_MUL(m03, rtz)), PAVIO_MUL(m01, stz));
    const __m256d m023 = PAVIO_ADD(PAVIO_SUB(PAVIO_MUL(m23, ptz), PAVIO_MUL(m03, qtz)), PAVIO_MUL(m02, stz));
    const __m256d m123 = PAVIO_ADD(PAVIO_SUB(PAVIO_MUL(m23, rtz), PAVIO_MUL(m13, qtz)), PAVIO_MUL(m12, stz));
    const __m256d det = PAVIO_SUB(
        PAVIO_ADD(PAVIO_SUB(PAVIO_MUL(m123, a03), PAVIO_MUL(m023, a13)), PAVIO_MUL(m013, a23)), PAVIO_MUL(m012, a33));
    const int above = _mm256_movemask_pd(_mm256_cmp_pd(det, _mm256_set1_pd(bound), _CMP_GT_OQ));
    const int below = _mm256_movemask_pd(_mm256_cmp_pd(det, _mm256_set1_pd(-bound), _CMP_LT_OQ));
    // With above = 0101 and below = 0010 in binary, the signs from test 0 on are 1, -1, 1, 0.
    for (int l = 0; l < 4; ++l) signs[l] = (above >> l & 1) - (below >> l & 1);
}
#undef PAVIO_LANE
#undef PAVIO_MUL
#undef PAVIO_ADD
#undef PAVIO_SUB

}  // namespace

void SideOfOrientedSphere4(const SphereBatch& batch, double bound, int signs[4]) {
    // Asked once; the initialization of a local static is thread-safe, so parallel callers may
    // arrive here together.
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        SideOfOrientedSphere4Wide(batch, bound, signs);
        return;
    }
    for (int l = 0; l < 4; ++l) signs[l] = StaticSphereSign(batch.p[l], bound);
}

// The perturbations below follow CGAL's Delaunay_triangulation_3 step for
// step: the points are perturbed in their lexicographic order, and the first
// monomial of the perturbed determinant whose coefficient is not zero decides.
int PerturbedSideOfOrientedSphere(const double* p0, const double* p1, const double* p2, const double* p3,
                                  const double* p) {
    // Pointers are sorted, not points, because the loop recognizes each point by its address. Call
    // this only once the unperturbed test has given 0.
    const double* points[5] = {p0, p1, p2, p3, p};
    std::sort(points, points + 5, LexicographicallySmaller);
    // Two rounds suffice for distinct cospherical points: two zero orientations would put p on a
    // line through two vertices, and a line meets a sphere at most twice.
    for (int i = 4; i > 2; --i) {
        if (points[i] == p) return -1;  // p0 … p3 are not coplanar and positively oriented
        int o = 0;
        // With p in p3's place, the sign is 1 when p lies on p3's side of the opposite face.
        // Example: p0 = (0,0,0), p1 = (1,0,0), p2 = (0,1,0), p3 = (0,0,1), p = (0,1,1). p1 ranks
        // highest but its orientation is 0; p comes next, so the answer is -1.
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
    // This sign depends on how CGAL views the plane. Every o is taken in the same plane, so o *
    // local is 1 exactly when both triples turn the same way, whichever view was used.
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
