// SPDX-License-Identifier: Apache-2.0
// Signed w-bit digits of a scalar, for the constant-time scalar
// multiplications: k = sum of d_i 2^(w i) for i = 0..SignedDigitCount(w) - 1,
// every d_i in -2^(w-1) .. 2^(w-1) (the top digit, from the bits above 255
// plus a carry, small and never negative).  k*P uses five-bit digits (52 of
// them), k*G six-bit ones (43).  Digits are produced from the least
// significant up, each with the carry of the one before; the digit positions
// are public, the values are handled as masks.
#pragma once

#include "sm2/scalar.h"

namespace hc {
namespace sm2 {

// 257 bits (the scalar and the last carry) in whole digits.
constexpr int SignedDigitCount(int width) { return (257 + width - 1) / width; }
inline constexpr int kSignedDigits = SignedDigitCount(5);

// Bits [w i, w i + w) of k (zero above bit 255); the position is public.
template <int kWidth>
HC_SM2_INLINE Limb WindowBits(const Sc& k, int i) {
    constexpr int kBits = Limbs<Limb>::kBits;
    const int pos = kWidth * i;
    const int limb = pos / kBits, shift = pos % kBits;
    Limb w = limb < Limbs<Limb>::kCount ? static_cast<Limb>(k.v[limb] >> shift) : 0;
    if (shift > kBits - kWidth && limb + 1 < Limbs<Limb>::kCount)
        w = static_cast<Limb>(w | k.v[limb + 1] << (kBits - shift));
    return w & ((Limb{1} << kWidth) - 1);
}
HC_SM2_INLINE Limb FiveBitWindow(const Sc& k, int i) { return WindowBits<5>(k, i); }

// Digit i of k as a magnitude 0..2^(w-1) and a sign mask (all ones when
// negative); carry is the previous digit's carry on entry and this one's on
// return.  The window plus the carry, v in 0..2^w, stands for itself up to
// 2^(w-1) and for v - 2^w (with a carry into the next digit) above.
struct SignedDigit {
    Limb magnitude;
    Limb negative;
};
template <int kWidth>
HC_SM2_INLINE SignedDigit NextSignedDigitOf(const Sc& k, int i, Limb& carry) {
    constexpr Limb kRadix = Limb{1} << kWidth;
    const Limb w = WindowBits<kWidth>(k, i) + carry;
    carry = (w + (kRadix / 2 - 1)) >> kWidth;
    const Limb negative = MaskFromBit<Limb>(carry);
    return {static_cast<Limb>((w & ~negative) | ((kRadix - w) & negative)), negative};
}
HC_SM2_INLINE SignedDigit NextSignedDigit(const Sc& k, int i, Limb& carry) {
    return NextSignedDigitOf<5>(k, i, carry);
}

}  // namespace sm2
}  // namespace hc
