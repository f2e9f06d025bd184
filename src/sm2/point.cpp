// SPDX-License-Identifier: Apache-2.0
#include "sm2/point.h"
#include "sm2/field_variant.h"
#include "sm2/scalar.h"

namespace hc {
namespace sm2 {

const Fe kCurveB =
    LimbsFromHex<Limb>("240FE188BA20E2C8527981505EA51C3C71CF379AE9B537AB90D230632BC0DD42");
const Affine kBasePoint = {
    LimbsFromHex<Limb>("91167A5EE1C13B05D6A1ED99AC24C3C33E7981EDDCA6C05061328990F418029E"),
    LimbsFromHex<Limb>("63CD65D481D735BD8D4CFB066E2A48F8C1F5E5788D3295FAC1354E593C2D0DDD")};

void PointSetInfinity(Point& r) {
    r.x = Fe{};
    r.y = kP.one;
    r.z = Fe{};
}

void PointFromAffine(Point& r, const Affine& a) {
    r.x = a.x;
    r.y = a.y;
    r.z = kP.one;
}

// The step numbers of the published algorithms are kept in the order of the
// operations, so the code can be read against them line by line.
template <class F>
void PointAddWith(Point& r, const Point& p, const Point& q) {
    const Fe& b = kCurveB;
    Fe t0, t1, t2, t3, t4, x3, y3, z3;
    F::Mul(t0, p.x, q.x);
    F::Mul(t1, p.y, q.y);
    F::Mul(t2, p.z, q.z);
    FeAdd(t3, p.x, p.y);
    FeAdd(t4, q.x, q.y);
    F::Mul(t3, t3, t4);
    FeAdd(t4, t0, t1);
    FeSub(t3, t3, t4);
    FeAdd(t4, p.y, p.z);
    FeAdd(x3, q.y, q.z);
    F::Mul(t4, t4, x3);
    FeAdd(x3, t1, t2);
    FeSub(t4, t4, x3);
    FeAdd(x3, p.x, p.z);
    FeAdd(y3, q.x, q.z);
    F::Mul(x3, x3, y3);
    FeAdd(y3, t0, t2);
    FeSub(y3, x3, y3);
    F::Mul(z3, b, t2);
    FeSub(x3, y3, z3);
    FeAdd(z3, x3, x3);
    FeAdd(x3, x3, z3);
    FeSub(z3, t1, x3);
    FeAdd(x3, t1, x3);
    F::Mul(y3, b, y3);
    FeAdd(t1, t2, t2);
    FeAdd(t2, t1, t2);
    FeSub(y3, y3, t2);
    FeSub(y3, y3, t0);
    FeAdd(t1, y3, y3);
    FeAdd(y3, t1, y3);
    FeAdd(t1, t0, t0);
    FeAdd(t0, t1, t0);
    FeSub(t0, t0, t2);
    F::Mul(t1, t4, y3);
    F::Mul(t2, t0, y3);
    F::Mul(y3, x3, z3);
    FeAdd(y3, y3, t2);
    F::Mul(x3, t3, x3);
    FeSub(x3, x3, t1);
    F::Mul(z3, t4, z3);
    F::Mul(t1, t3, t0);
    FeAdd(z3, z3, t1);
    r.x = x3;
    r.y = y3;
    r.z = z3;
}

void PointAdd(Point& r, const Point& p, const Point& q) {
    HC_SM2_WITH_FIELD_OPS(PointAddWith<F>(r, p, q));
}

template <class F>
void PointAddAffineWith(Point& r, const Point& p, const Affine& q) {
    const Fe& b = kCurveB;
    Fe t0, t1, t2, t3, t4, x3, y3, z3;
    F::Mul(t0, p.x, q.x);
    F::Mul(t1, p.y, q.y);
    FeAdd(t3, q.x, q.y);
    FeAdd(t4, p.x, p.y);
    F::Mul(t3, t3, t4);
    FeAdd(t4, t0, t1);
    FeSub(t3, t3, t4);
    F::Mul(t4, q.y, p.z);
    FeAdd(t4, t4, p.y);
    F::Mul(y3, q.x, p.z);
    FeAdd(y3, y3, p.x);
    F::Mul(z3, b, p.z);
    FeSub(x3, y3, z3);
    FeAdd(z3, x3, x3);
    FeAdd(x3, x3, z3);
    FeSub(z3, t1, x3);
    FeAdd(x3, t1, x3);
    F::Mul(y3, b, y3);
    FeAdd(t1, p.z, p.z);
    FeAdd(t2, t1, p.z);
    FeSub(y3, y3, t2);
    FeSub(y3, y3, t0);
    FeAdd(t1, y3, y3);
    FeAdd(y3, t1, y3);
    FeAdd(t1, t0, t0);
    FeAdd(t0, t1, t0);
    FeSub(t0, t0, t2);
    F::Mul(t1, t4, y3);
    F::Mul(t2, t0, y3);
    F::Mul(y3, x3, z3);
    FeAdd(y3, y3, t2);
    F::Mul(x3, t3, x3);
    FeSub(x3, x3, t1);
    F::Mul(z3, t4, z3);
    F::Mul(t1, t3, t0);
    FeAdd(z3, z3, t1);
    r.x = x3;
    r.y = y3;
    r.z = z3;
}

void PointAddAffine(Point& r, const Point& p, const Affine& q) {
    HC_SM2_WITH_FIELD_OPS(PointAddAffineWith<F>(r, p, q));
}

template <class F>
void PointDoubleWith(Point& r, const Point& p) {
    const Fe& b = kCurveB;
    Fe t0, t1, t2, t3, x3, y3, z3;
    F::Sqr(t0, p.x);
    F::Sqr(t1, p.y);
    F::Sqr(t2, p.z);
    F::Mul(t3, p.x, p.y);
    FeAdd(t3, t3, t3);
    F::Mul(z3, p.x, p.z);
    FeAdd(z3, z3, z3);
    F::Mul(y3, b, t2);
    FeSub(y3, y3, z3);
    FeAdd(x3, y3, y3);
    FeAdd(y3, x3, y3);
    FeSub(x3, t1, y3);
    FeAdd(y3, t1, y3);
    F::Mul(y3, x3, y3);
    F::Mul(x3, x3, t3);
    FeAdd(t3, t2, t2);
    FeAdd(t2, t2, t3);
    F::Mul(z3, b, z3);
    FeSub(z3, z3, t2);
    FeSub(z3, z3, t0);
    FeAdd(t3, z3, z3);
    FeAdd(z3, z3, t3);
    FeAdd(t3, t0, t0);
    FeAdd(t0, t3, t0);
    FeSub(t0, t0, t2);
    F::Mul(t0, t0, z3);
    FeAdd(y3, y3, t0);
    F::Mul(t0, p.y, p.z);
    FeAdd(t0, t0, t0);
    F::Mul(z3, t0, z3);
    FeSub(x3, x3, z3);
    F::Mul(z3, t0, t1);
    FeAdd(z3, z3, z3);
    FeAdd(z3, z3, z3);
    r.x = x3;
    r.y = y3;
    r.z = z3;
}

void PointDouble(Point& r, const Point& p) { HC_SM2_WITH_FIELD_OPS(PointDoubleWith<F>(r, p)); }

void PointNegate(Point& r, const Point& a) {
    r.x = a.x;
    FeSub(r.y, Fe{}, a.y);
    r.z = a.z;
}

void PointCondMove(Point& r, const Point& a, Limb mask) {
    CondMove(r.x, a.x, mask);
    CondMove(r.y, a.y, mask);
    CondMove(r.z, a.z, mask);
}

Limb PointToAffine(Affine& r, const Point& a) {
    Fe zInv;
    FeInv(zInv, a.z);
    FeMul(r.x, a.x, zInv);
    FeMul(r.y, a.y, zInv);
    return IsZeroMask(a.z);
}

Limb PointPairToAffine(Affine& ra, Affine& rb, const Point& a, const Point& b) {
    Fe both, bothInv, aInv, bInv;
    FeMul(both, a.z, b.z);
    FeInv(bothInv, both);
    FeMul(aInv, bothInv, b.z);
    FeMul(bInv, bothInv, a.z);
    FeMul(ra.x, a.x, aInv);
    FeMul(ra.y, a.y, aInv);
    FeMul(rb.x, b.x, bInv);
    FeMul(rb.y, b.y, bInv);
    return IsZeroMask(both);
}

bool PointXModOrderIsPublic(const Point& a, const Fe& c) {
    if (IsZeroMask(a.z) != 0) return false;
    Fe candidate, cz;
    FeToMont(candidate, c);
    FeMul(cz, candidate, a.z);
    if (EqualMask(cz, a.x) != 0) return true;
    Fe plus;
    if (AddCarry(plus, c, kN.m) != 0 || LessMask(plus, kP.m) == 0) return false;
    FeToMont(candidate, plus);
    FeMul(cz, candidate, a.z);
    return EqualMask(cz, a.x) != 0;
}

Limb AffineOnCurveMask(const Affine& a) {
    // y^2 = x^3 - 3x + b
    Fe lhs, rhs, t;
    FeSqr(lhs, a.y);
    FeSqr(rhs, a.x);
    FeMul(rhs, rhs, a.x);
    FeAdd(t, a.x, a.x);
    FeAdd(t, t, a.x);
    FeSub(rhs, rhs, t);
    FeAdd(rhs, rhs, kCurveB);
    return EqualMask(lhs, rhs);
}

bool AffineFromBytes(Affine& r, const uint8_t xy[64]) {
    Fe x, y;
    LimbsFromBytes(x, xy);
    LimbsFromBytes(y, xy + 32);
    if ((LessMask(x, kP.m) & LessMask(y, kP.m)) == 0) return false;
    FeToMont(r.x, x);
    FeToMont(r.y, y);
    return AffineOnCurveMask(r) != 0;
}

void AffineToBytes(uint8_t xy[64], const Affine& a) {
    Fe plain;
    FeFromMont(plain, a.x);
    LimbsToBytes(xy, plain);
    FeFromMont(plain, a.y);
    LimbsToBytes(xy + 32, plain);
}

}  // namespace sm2
}  // namespace hc
