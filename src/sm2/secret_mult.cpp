// k*P for a secret k: a fixed window of four bits in Jacobian coordinates.
// The table 0*P .. 15*P is made once per call; then, from the top digit
// down, four doublings and the addition of the entry the digit names, found
// by reading all sixteen entries.  The same operations run for every k.
//
// Why the incomplete addition is safe here: after the doublings the
// accumulator is 16 q P, where q is the value of the digits already read,
// and 16 q + d <= k < n for the digit d being added.  So acc = +-d P only
// when q = 0 (the accumulator is still infinity), and the other exception is
// d = 0.  Both are taken care of by selecting, without a branch: infinity +
// dP = dP, acc + 0 = acc.
#include "sm2/jacobian.h"
#include "sm2/scalar_mult.h"
#include "sm2/table_scan.h"

namespace hc {
namespace sm2 {

void MulSecret(Point& r, const Sc& k, const Affine& p) {
    constexpr int kPerLimb = Limbs<Limb>::kBits / 4;
    JacPoint table[16];
    JacFromAffine(table[1], p);
    table[0] = table[1];  // never used as a summand: digit 0 keeps the accumulator
    JacDouble(table[2], table[1]);
    for (int i = 3; i < 16; ++i) {
        if (i % 2 == 0)
            JacDouble(table[i], table[i / 2]);
        else
            JacAddDistinct(table[i], table[i - 1], table[1]);  // (i-1)P + P, i < n
    }
    JacPoint acc{};  // infinity: Z = 0
    acc.y = kP.one;
    for (int w = 63; w >= 0; --w) {
        for (int s = 0; s < 4; ++s) JacDouble(acc, acc);
        const Limb digit = static_cast<Limb>(k.v[w / kPerLimb] >> (4 * (w % kPerLimb))) & 15;
        JacPoint chosen = table[0];
        for (int j = 1; j < 16; ++j) JacCondMove(chosen, table[j], SmallEqualMask(digit, Limb(j)));
        JacPoint sum;
        JacAddDistinct(sum, acc, chosen);
        // acc was infinity: the sum is the entry itself.
        JacCondMove(sum, chosen, IsZeroMask(acc.z));
        // A zero digit adds nothing.
        JacCondMove(acc, sum, static_cast<Limb>(~SmallEqualMask(digit, 0)));
    }
    JacToPoint(r, acc);
}

}  // namespace sm2
}  // namespace hc
