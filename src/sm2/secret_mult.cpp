// k*P for a secret k: a fixed window of four bits.  The table 0*P .. 15*P is
// made with complete additions; then, from the top digit down, four
// doublings and the addition of the entry the digit names, found by reading
// all sixteen entries.  The same operations run for every k.
#include "sm2/scalar_mult.h"

namespace hc {
namespace sm2 {

void MulSecret(Point& r, const Sc& k, const Affine& p) {
    constexpr int kPerLimb = Limbs<Limb>::kBits / 4;
    Point table[16];
    PointSetInfinity(table[0]);
    PointFromAffine(table[1], p);
    for (int i = 2; i < 16; ++i) {
        if (i % 2 == 0)
            PointDouble(table[i], table[i / 2]);
        else
            PointAddAffine(table[i], table[i - 1], p);
    }
    PointSetInfinity(r);
    for (int w = 63; w >= 0; --w) {
        for (int s = 0; s < 4; ++s) PointDouble(r, r);
        const Limb digit = static_cast<Limb>(k.v[w / kPerLimb] >> (4 * (w % kPerLimb))) & 15;
        Point chosen = table[0];
        for (int j = 1; j < 16; ++j) {
            const Limb d = digit ^ Limb(j);
            const Limb equal =
                static_cast<Limb>((static_cast<Limb>(d | (0 - d)) >> (Limbs<Limb>::kBits - 1)) - 1);
            PointCondMove(chosen, table[j], equal);
        }
        PointAdd(r, r, chosen);
    }
}

}  // namespace sm2
}  // namespace hc
