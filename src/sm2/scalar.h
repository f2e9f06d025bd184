// SPDX-License-Identifier: Apache-2.0
// Scalars modulo the order n of the SM2 base point, in Montgomery arithmetic
// (the same code as the field, another modulus).  The functions here take
// and give plain numbers below n; the Montgomery form stays inside.
#pragma once

#include <type_traits>

#include "sm2/field.h"
#include "sm2/field_variant.h"
#include "sm2/mod_inverse.h"
#if defined(HC_SM2_FIELD_X86_64)
#include "sm2/scalar_x86_64.h"
#endif

namespace hc {
namespace sm2 {

template <typename L>
constexpr Modulus<L> kOrderN =
    MakeModulus<L>("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123",
                   "1EB5E412A22B3D3B620FC84C3AFFE0D43464504ADE6FA2FA901192AF7C114F20",
                   "000000010000000000000000000000008DFC2094DE39FAD4AC440BF6C62ABEDD");
// The Fermat exponent n - 2.
template <typename L>
constexpr Limbs<L> kOrderNMinus2 =
    LimbsFromHex<L>("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54121");

// A scalar: a plain number below n.
using Sc = Limbs<Limb>;
inline constexpr const Modulus<Limb>& kN = kOrderN<Limb>;

// The Montgomery product and square mod n, as operation sets: the generic
// MontMul, and on x86-64 with 64-bit limbs the assembly forms (base
// instruction set, and BMI2 + ADX where field_variant.h allows it).
template <typename L>
struct ScalarOpsGeneric {
    static HC_SM2_INLINE void Mul(Limbs<L>& r, const Limbs<L>& a, const Limbs<L>& b) {
        MontMul(r, a, b, kOrderN<L>);
    }
    static HC_SM2_INLINE void Sqr(Limbs<L>& r, const Limbs<L>& a) { MontMul(r, a, a, kOrderN<L>); }
};
#if defined(HC_SM2_FIELD_X86_64)
struct ScalarOpsX64 {
    static HC_SM2_INLINE void Mul(Limbs<uint64_t>& r, const Limbs<uint64_t>& a,
                                  const Limbs<uint64_t>& b) {
        ScalarMontMulX64(r, a, b);
    }
    static HC_SM2_INLINE void Sqr(Limbs<uint64_t>& r, const Limbs<uint64_t>& a) {
        ScalarMontSqrX64(r, a);
    }
};
struct ScalarOpsAdx {
    static HC_SM2_INLINE void Mul(Limbs<uint64_t>& r, const Limbs<uint64_t>& a,
                                  const Limbs<uint64_t>& b) {
        ScalarMontMulAdx(r, a, b);
    }
    static HC_SM2_INLINE void Sqr(Limbs<uint64_t>& r, const Limbs<uint64_t>& a) {
        ScalarMontSqrAdx(r, a);
    }
};
template <typename L>
using ScalarOps =
    std::conditional_t<std::is_same<L, uint64_t>::value, ScalarOpsX64, ScalarOpsGeneric<L>>;
#else
template <typename L>
using ScalarOps = ScalarOpsGeneric<L>;
#endif

// r := a + b, a - b, a * b mod n (all below n).
template <typename L>
HC_SM2_INLINE void ScalarAdd(Limbs<L>& r, const Limbs<L>& a, const Limbs<L>& b) {
    ModAdd(r, a, b, kOrderN<L>);
}
template <typename L>
HC_SM2_INLINE void ScalarSub(Limbs<L>& r, const Limbs<L>& a, const Limbs<L>& b) {
    ModSub(r, a, b, kOrderN<L>);
}
template <typename L>
HC_SM2_INLINE void ScalarMul(Limbs<L>& r, const Limbs<L>& a, const Limbs<L>& b) {
    // (a b R^-1) R^2 R^-1 = a b
    Limbs<L> t;
    ScalarOps<L>::Mul(t, a, b);
    ScalarOps<L>::Mul(r, t, kOrderN<L>.r2);
}
// r := a^-1 mod n (0 for a = 0), by Fermat: a^(n-2), with four-bit windows
// over the public exponent (the table is read by the exponent's digits,
// never by a's).
template <typename L, typename Ops>
inline void ScalarInvWith(Limbs<L>& r, const Limbs<L>& a) {
    constexpr Limbs<L> kOne =
        LimbsFromHex<L>("0000000000000000000000000000000000000000000000000000000000000001");
    Limbs<L> m;
    Ops::Mul(m, a, kOrderN<L>.r2);
    MontPowBy(
        m, m, kOrderNMinus2<L>, kOrderN<L>.one,
        [](Limbs<L>& out, const Limbs<L>& x, const Limbs<L>& y) { Ops::Mul(out, x, y); },
        [](Limbs<L>& out, const Limbs<L>& x) { Ops::Sqr(out, x); });
    Ops::Mul(r, m, kOne);
}
template <typename L>
inline void ScalarInvFermat(Limbs<L>& r, const Limbs<L>& a) {
#if defined(HC_SM2_FIELD_X86_64)
    if constexpr (std::is_same<L, uint64_t>::value) {
        if (FieldAdxChosen()) {
            ScalarInvWith<L, ScalarOpsAdx>(r, a);
            return;
        }
    }
#endif
    ScalarInvWith<L, ScalarOps<L>>(r, a);
}
// r := a^-1 mod n (0 for a = 0) by divsteps (mod_inverse.h): constant time,
// the same result as ScalarInvFermat.
template <typename L>
constexpr InverseModulus<L> kInverseN = MakeInverseModulus(kOrderN<L>.m);
template <typename L>
inline void ScalarInv(Limbs<L>& r, const Limbs<L>& a) {
    constexpr Limbs<L> kOne =
        LimbsFromHex<L>("0000000000000000000000000000000000000000000000000000000000000001");
    DivstepInverse(r, a, kOne, kInverseN<L>);
}

}  // namespace sm2
}  // namespace hc
