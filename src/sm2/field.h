// The field GF(p) of the SM2 curve, p = 2^256 - 2^224 - 2^96 + 2^64 - 1, in
// Montgomery arithmetic.  Both limb forms are defined everywhere the compiler can build them;
// `Limb` picks the one the library runs on (64-bit limbs where a 128-bit product exists, else
// 32-bit limbs, as on i386).
#pragma once

#include "sm2/mont_limbs.h"

namespace hc {
namespace sm2 {

#if defined(__SIZEOF_INT128__) && !defined(HC_SM2_32BIT_LIMBS)
using Limb = uint64_t;
#else
using Limb = uint32_t;
#endif

template <typename L>
constexpr Modulus<L> kFieldP =
    MakeModulus<L>("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF",
                   "0000000400000002000000010000000100000002FFFFFFFF0000000200000003",
                   "0000000100000000000000000000000000000000FFFFFFFF0000000000000001");
// The Fermat exponent p - 2: a^(p-2) = a^-1 for a != 0.
template <typename L>
constexpr Limbs<L> kFieldPMinus2 =
    LimbsFromHex<L>("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFD");

// A field element mod p, in Montgomery form (a * R mod p) unless a name says
// otherwise.
using Fe = Limbs<Limb>;
inline constexpr const Modulus<Limb>& kP = kFieldP<Limb>;

HC_SM2_INLINE void FeAdd(Fe& r, const Fe& a, const Fe& b) { ModAdd(r, a, b, kP); }
HC_SM2_INLINE void FeSub(Fe& r, const Fe& a, const Fe& b) { ModSub(r, a, b, kP); }
HC_SM2_INLINE void FeMul(Fe& r, const Fe& a, const Fe& b) { MontMul(r, a, b, kP); }
HC_SM2_INLINE void FeSqr(Fe& r, const Fe& a) { MontMul(r, a, a, kP); }
HC_SM2_INLINE void FeToMont(Fe& r, const Fe& plain) { MontMul(r, plain, kP.r2, kP); }
HC_SM2_INLINE void FeFromMont(Fe& plain, const Fe& a) {
    constexpr Fe kOnePlain =
        LimbsFromHex<Limb>("0000000000000000000000000000000000000000000000000000000000000001");
    MontMul(plain, a, kOnePlain, kP);
}
// r := a^-1 (0 for a = 0), both in Montgomery form.
inline void FeInv(Fe& r, const Fe& a) { MontPow(r, a, kFieldPMinus2<Limb>, kP); }

}  // namespace sm2
}  // namespace hc
