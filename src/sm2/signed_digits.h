// Signed five-bit digits of a scalar, for the constant-time scalar
// multiplications: k = sum of d_i 32^i for i = 0..51, every d_i in -16..16
// (the top digit, from bits 255..259, in 0..2).  Digits are produced from
// the least significant up, each with the carry of the one before; the
// digit positions are public, the values are handled as masks.
#pragma once

#include "sm2/scalar.h"

namespace hc {
namespace sm2 {

inline constexpr int kSignedDigits = 52;

// Bits [5i, 5i + 5) of k (zero above bit 255); the position is public.
HC_SM2_INLINE Limb FiveBitWindow(const Sc& k, int i) {
    constexpr int kBits = Limbs<Limb>::kBits;
    const int pos = 5 * i;
    const int limb = pos / kBits, shift = pos % kBits;
    Limb w = limb < Limbs<Limb>::kCount ? static_cast<Limb>(k.v[limb] >> shift) : 0;
    if (shift > kBits - 5 && limb + 1 < Limbs<Limb>::kCount)
        w = static_cast<Limb>(w | k.v[limb + 1] << (kBits - shift));
    return w & 31;
}

// Digit i of k as a magnitude 0..16 and a sign mask (all ones when
// negative); carry is the previous digit's carry on entry and this one's on
// return.  The window plus the carry, w in 0..32, stands for itself up to 16
// and for w - 32 (with a carry into the next digit) above.
struct SignedDigit {
    Limb magnitude;
    Limb negative;
};
HC_SM2_INLINE SignedDigit NextSignedDigit(const Sc& k, int i, Limb& carry) {
    const Limb w = FiveBitWindow(k, i) + carry;
    carry = (w + 15) >> 5;
    const Limb negative = MaskFromBit<Limb>(carry);
    return {static_cast<Limb>((w & ~negative) | ((32 - w) & negative)), negative};
}

}  // namespace sm2
}  // namespace hc
