// SPDX-License-Identifier: Apache-2.0
// Points of the SM2 curve y^2 = x^3 - 3x + b over GF(p), in homogeneous
// projective coordinates (X : Y : Z), x = X / Z, y = Y / Z, with the complete
// addition and doubling formulas for a = -3 (Renes, Costello and Batina,
// 2016).  "Complete" means one sequence of field operations gives the right
// sum for every pair of inputs, the point at infinity (0 : 1 : 0) and
// doubling included, so no branch is ever needed on a point's value.
//
// All coordinates are field elements in Montgomery form.
#pragma once

#include "sm2/field.h"

namespace hc {
namespace sm2 {

struct Point {
    Fe x, y, z;
};

// An affine point (never the point at infinity).
struct Affine {
    Fe x, y;
};

// The curve coefficient b and the base point G (Montgomery form).
extern const Fe kCurveB;
extern const Affine kBasePoint;

void PointSetInfinity(Point& r);
void PointFromAffine(Point& r, const Affine& a);
// r := p + q for any p, q.
void PointAdd(Point& r, const Point& p, const Point& q);
// r := p + q for any p and an affine q.
void PointAddAffine(Point& r, const Point& p, const Affine& q);
// r := 2p for any p.
void PointDouble(Point& r, const Point& p);
// r := -a.
void PointNegate(Point& r, const Point& a);
// r := mask ? a : r.
void PointCondMove(Point& r, const Point& a, Limb mask);

// r := the affine form of a (constant time, one inversion).  Returns an
// all-ones mask when a is the point at infinity (r is then (0, 0)).
Limb PointToAffine(Affine& r, const Point& a);
// Two points at once with one inversion (1/(Za Zb) times the other Z):
// ra, rb as PointToAffine would give them, the return value all ones when
// either is infinity (then both results are (0, 0)).
Limb PointPairToAffine(Affine& ra, Affine& rb, const Point& a, const Point& b);

// For public points only (variable time): whether a is finite and its
// affine x mod n is c, for c < n.  No inversion: x = X / Z, and x < p < 2n
// leaves x = c or x = c + n (when below p), so the test is X = c Z or
// X = (c + n) Z.
bool PointXModOrderIsPublic(const Point& a, const Fe& c);

// All ones when a lies on the curve.
Limb AffineOnCurveMask(const Affine& a);

// Reads X || Y (64 bytes, big-endian).  False when a coordinate is not below p
// or the point is not on the curve.  For public input (it answers early).
bool AffineFromBytes(Affine& r, const uint8_t xy[64]);
// Writes X || Y (64 bytes, big-endian).
void AffineToBytes(uint8_t xy[64], const Affine& a);

}  // namespace sm2
}  // namespace hc
