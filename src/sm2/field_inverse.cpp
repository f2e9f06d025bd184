// SPDX-License-Identifier: Apache-2.0
// Inversion in GF(p): by divsteps (mod_inverse.h), and by Fermat as the
// tests' second reference.
//
// Fermat, a^(p-2), along a fixed addition chain that
// follows the bits of p - 2 = 2^256 - 2^224 - 2^96 + 2^64 - 3: from the top,
// 31 ones and a zero, 128 ones, 32 zeros, 32 ones, 30 ones, a zero, a one.
// 256 squarings and 15 products, the same for every a.  Written once for
// both field variants (field_variant.h).
#include "sm2/field_variant.h"
#include "sm2/mod_inverse.h"

namespace hc {
namespace sm2 {
namespace {

// r := a^(2^n), n squarings.
template <class F>
void SqrNWith(Fe& r, const Fe& a, int n) {
    r = a;
    for (int i = 0; i < n; ++i) F::Sqr(r, r);
}

}  // namespace

template <class F>
void FeInvWith(Fe& r, const Fe& a) {
    // x_k = a^(2^k - 1): a run of k ones.
    Fe x2, x3, x6, x12, x15, x30, x31, x32, t;
    F::Sqr(t, a);
    F::Mul(x2, t, a);
    F::Sqr(t, x2);
    F::Mul(x3, t, a);
    SqrNWith<F>(t, x3, 3);
    F::Mul(x6, t, x3);
    SqrNWith<F>(t, x6, 6);
    F::Mul(x12, t, x6);
    SqrNWith<F>(t, x12, 3);
    F::Mul(x15, t, x3);
    SqrNWith<F>(t, x15, 15);
    F::Mul(x30, t, x15);
    F::Sqr(t, x30);
    F::Mul(x31, t, a);
    F::Sqr(t, x31);
    F::Mul(x32, t, a);
    // 31 ones, then a zero.
    F::Sqr(t, x31);
    // 128 ones.
    for (int i = 0; i < 4; ++i) {
        SqrNWith<F>(t, t, 32);
        F::Mul(t, t, x32);
    }
    // 32 zeros, 32 ones.
    SqrNWith<F>(t, t, 64);
    F::Mul(t, t, x32);
    // 30 ones, a zero, a one.
    SqrNWith<F>(t, t, 30);
    F::Mul(t, t, x30);
    SqrNWith<F>(t, t, 2);
    F::Mul(r, t, a);
}

void FeInvFermat(Fe& r, const Fe& a) { HC_SM2_WITH_FIELD_OPS(FeInvWith<F>(r, a)); }

// a is x R for the number x: (R^2) / (x R) = x^-1 R.
void FeInv(Fe& r, const Fe& a) {
    static constexpr InverseModulus<Limb> kInverseP = MakeInverseModulus(kP.m);
    DivstepInverse(r, a, kP.r2, kInverseP);
}

}  // namespace sm2
}  // namespace hc
