// Scalars modulo the order n of the SM2 base point, in Montgomery arithmetic
// (the same code as the field, another modulus).  The functions here take
// and give plain numbers below n; the Montgomery form stays inside.
#pragma once

#include "sm2/field.h"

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
    MontMul(t, a, b, kOrderN<L>);
    MontMul(r, t, kOrderN<L>.r2, kOrderN<L>);
}
// r := a^-1 mod n (0 for a = 0), by Fermat: a^(n-2).
template <typename L>
inline void ScalarInv(Limbs<L>& r, const Limbs<L>& a) {
    constexpr Limbs<L> kOne =
        LimbsFromHex<L>("0000000000000000000000000000000000000000000000000000000000000001");
    Limbs<L> m;
    MontMul(m, a, kOrderN<L>.r2, kOrderN<L>);
    MontPow(m, m, kOrderNMinus2<L>, kOrderN<L>);
    MontMul(r, m, kOne, kOrderN<L>);
}

}  // namespace sm2
}  // namespace hc
