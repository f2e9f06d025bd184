// SPDX-License-Identifier: Apache-2.0
// The Montgomery product and square mod n (the order of the SM2 base
// point) in x86-64 assembly: the same 512-bit product and square as the
// field's (x86_64_macros.h), then four reduction steps with the multiplier
// u = t (-n^-1) mod 2^64 and four limb products each, as n has no special
// form.  Constant time like the field operations; the results equal the
// generic MontMul's for the modulus n, which the tests check.
#pragma once

#include "sm2/mont_limbs.h"
#include "sm2/x86_64_macros.h"

namespace hc {
namespace sm2 {

// n as limbs, least significant first, and -n^-1 mod 2^64.
inline constexpr uint64_t kX64N[4] = {0x53BBF40939D54123u, 0x7203DF6B21C6052Bu, 0xFFFFFFFFFFFFFFFFu,
                                      0xFFFFFFFEFFFFFFFFu};
inline constexpr uint64_t kX64N0Inv = NegInverseLimb<uint64_t>(0x53BBF40939D54123u);

// r := a b R^-1 mod n, for a, b < n (the product with BMI2 + ADX when kAdx;
// the reduction's products stay mul, one multiplier per step).  After the
// product, a's register holds the reduction's multiplier and then b's
// register r's address (see FeMulAsm for why it is read from memory).
template <bool kAdx>
HC_SM2_INLINE void ScalarMontMulAsm(Limbs<uint64_t>& r, const Limbs<uint64_t>& a,
                                    const Limbs<uint64_t>& b) {
    HC_X64_SCRATCH;
    const uint64_t* pa = a.v;
    const uint64_t* pb = b.v;
    uint64_t* const pr = r.v;
    if constexpr (kAdx) {
        __asm__ volatile(
            HC_X64_PRODUCT_ADX HC_X64_REDUCE_STEPS_N("a") "movq %[r], %[b]\n\t" HC_X64_FINISH_N("b")
            : HC_X64_PRODUCT_OUTPUTS
            : [r] "m"(pr), [n0] "m"(kX64N[0]), [n1] "m"(kX64N[1]), [n2] "m"(kX64N[2]),
              [n3] "m"(kX64N[3]), [n0inv] "m"(kX64N0Inv)
            : HC_X64_CLOBBERS);
    } else {
        __asm__ volatile(
            HC_X64_PRODUCT HC_X64_REDUCE_STEPS_N("a") "movq %[r], %[b]\n\t" HC_X64_FINISH_N("b")
            : HC_X64_PRODUCT_OUTPUTS
            : [r] "m"(pr), [n0] "m"(kX64N[0]), [n1] "m"(kX64N[1]), [n2] "m"(kX64N[2]),
              [n3] "m"(kX64N[3]), [n0inv] "m"(kX64N0Inv)
            : HC_X64_CLOBBERS);
    }
}

// r := a^2 R^-1 mod n, for a < n; a's register holds the multiplier once
// the square is formed.
template <bool kAdx>
HC_SM2_INLINE void ScalarMontSqrAsm(Limbs<uint64_t>& r, const Limbs<uint64_t>& a) {
    HC_X64_SCRATCH;
    const uint64_t* pa = a.v;
    if constexpr (kAdx) {
        __asm__ volatile(HC_X64_SQUARE_ADX HC_X64_REDUCE_STEPS_N("a") HC_X64_FINISH_N("r")
                         : HC_X64_SCRATCH_OUTPUTS, [a] "+&r"(pa)
                         : [r] "r"(r.v), [n0] "m"(kX64N[0]), [n1] "m"(kX64N[1]), [n2] "m"(kX64N[2]),
                           [n3] "m"(kX64N[3]), [n0inv] "m"(kX64N0Inv)
                         : HC_X64_CLOBBERS);
    } else {
        __asm__ volatile(HC_X64_SQUARE HC_X64_REDUCE_STEPS_N("a") HC_X64_FINISH_N("r")
                         : HC_X64_SCRATCH_OUTPUTS, [a] "+&r"(pa)
                         : [r] "r"(r.v), [n0] "m"(kX64N[0]), [n1] "m"(kX64N[1]), [n2] "m"(kX64N[2]),
                           [n3] "m"(kX64N[3]), [n0inv] "m"(kX64N0Inv)
                         : HC_X64_CLOBBERS);
    }
}

HC_SM2_INLINE void ScalarMontMulX64(Limbs<uint64_t>& r, const Limbs<uint64_t>& a,
                                    const Limbs<uint64_t>& b) {
    ScalarMontMulAsm<false>(r, a, b);
}
HC_SM2_INLINE void ScalarMontSqrX64(Limbs<uint64_t>& r, const Limbs<uint64_t>& a) {
    ScalarMontSqrAsm<false>(r, a);
}
HC_SM2_INLINE void ScalarMontMulAdx(Limbs<uint64_t>& r, const Limbs<uint64_t>& a,
                                    const Limbs<uint64_t>& b) {
    ScalarMontMulAsm<true>(r, a, b);
}
HC_SM2_INLINE void ScalarMontSqrAdx(Limbs<uint64_t>& r, const Limbs<uint64_t>& a) {
    ScalarMontSqrAsm<true>(r, a);
}

}  // namespace sm2
}  // namespace hc
