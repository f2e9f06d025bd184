// SPDX-License-Identifier: Apache-2.0
// k*P for a secret k: signed five-bit digits (signed_digits.h) in Jacobian
// coordinates.  The table 1P .. 16P is made once per call; then, from the
// top digit down, five doublings and the addition of +-|d| P, the entry
// found by reading all sixteen and negated by a mask.  The same operations
// run for every k.
//
// Why the incomplete addition is safe: before digit i is added the
// accumulator is 32 q P, where q is the value of the digits above, and
// |32 q| < n / 2 for every digit but the last.  So acc = +-d P only when
// q = 0 (the accumulator is still infinity), and the other exception is
// d = 0; both are taken care of by selecting, without a branch: infinity +
// dP = dP, acc + 0 = acc.  At the last digit 32 q = k - d_0 can wrap: for
// k = n - 6 (n = 3 mod 32, so d_0 = -3) the accumulator is -3P and the
// addition is a doubling.  The last step therefore also doubles the entry
// and selects that result when the addition's differences are both zero.
// (acc = -d_0 P would need k = 0, which gives infinity anyway: with a zero
// difference H the addition's Z is zero.)
#include "sm2/jacobian.h"
#include "sm2/scalar_mult.h"
#include "sm2/signed_digits.h"
#include "sm2/table_select.h"
#include "util/wipe.h"

namespace hc {
namespace sm2 {

namespace {

constexpr int kEntries = 16;

// entry[j - 1] = jP for j = 1..16.
void BuildTable(JacPoint entry[kEntries], const Affine& p) {
    JacFromAffine(entry[0], p);
    for (int j = 2; j <= kEntries; ++j) {
        if (j % 2 == 0)
            JacDouble(entry[j - 1], entry[j / 2 - 1]);
        else
            JacAddDistinct(entry[j - 1], entry[j - 2], entry[0]);  // (j-1)P + P, j < n
    }
}

// +-|d| P for a digit, read by a full scan; for d = 0 the result (zeros) is
// unused.
void SelectEntry(JacPoint& chosen, const JacPoint entry[kEntries], const SignedDigit& d) {
    SelectFromTable(chosen, entry, kEntries, Limb{1}, d.magnitude);
    Fe minusY;
    FeSub(minusY, Fe{}, chosen.y);
    CondMove(chosen.y, minusY, d.negative);
}

}  // namespace

void MulSecret(Point& r, const Sc& k, const Affine& p) {
    JacPoint entry[kEntries];
    BuildTable(entry, p);
    SignedDigit digits[kSignedDigits];
    Limb carry = 0;
    for (int i = 0; i < kSignedDigits; ++i) digits[i] = NextSignedDigit(k, i, carry);

    JacPoint acc{};  // infinity: Z = 0
    acc.y = kP.one;
    for (int i = kSignedDigits - 1; i >= 0; --i) {
        if (i != kSignedDigits - 1)
            for (int s = 0; s < 5; ++s) JacDouble(acc, acc);
        JacPoint chosen, sum;
        SelectEntry(chosen, entry, digits[i]);
        Fe h, rr;
        JacAddDistinctWithDifferences(sum, acc, chosen, h, rr);
        if (i == 0) {
            // The one doubling case of the last digit (see above).
            JacPoint twice;
            JacDouble(twice, chosen);
            JacCondMove(sum, twice, IsZeroMask(h) & IsZeroMask(rr));
        }
        // acc was infinity: the sum is the entry itself.
        JacCondMove(sum, chosen, IsZeroMask(acc.z));
        // A zero digit adds nothing.
        JacCondMove(acc, sum, static_cast<Limb>(~SmallEqualMask(digits[i].magnitude, Limb{0})));
    }
    SecureWipe(digits, sizeof(digits));
    JacToPoint(r, acc);
}

}  // namespace sm2
}  // namespace hc
