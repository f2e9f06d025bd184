// k*G over a table of multiples of G, with signed five-bit digits: k is
// rewritten as the sum of d_i 32^i for i = 0..51 with every d_i in -16..16,
// and row i of the table holds j * 32^i * G for j = 1..16 (affine).  So k*G
// is the sum of one entry per row, negated where the digit is negative:
// 52 mixed additions and no doubling.  Every row is read by a full scan.
//
// The table (52 KiB) is built at first use; C++ guarantees a function-local
// static is built once even when several threads ask at the same time.
#include "sm2/jacobian.h"
#include "sm2/scalar_mult.h"

namespace hc {
namespace sm2 {
namespace {

constexpr int kRows = 52;
constexpr int kEntries = 16;

struct BaseTable {
    Affine entry[kRows][kEntries];
    BaseTable() {
        Point rowBase;
        PointFromAffine(rowBase, kBasePoint);
        for (int i = 0; i < kRows; ++i) {
            Point multiple = rowBase;
            for (int j = 0; j < kEntries; ++j) {
                PointToAffine(entry[i][j], multiple);
                PointAdd(multiple, multiple, rowBase);
            }
            // multiple is 17 * rowBase; the next row starts at 32 * rowBase.
            for (int j = kEntries + 1; j < 32; ++j) PointAdd(multiple, multiple, rowBase);
            rowBase = multiple;
        }
    }
};

const BaseTable& Table() {
    static const BaseTable table;
    return table;
}

// Bits [5i, 5i + 5) of k (zero above bit 255); the position is public.
HC_SM2_INLINE Limb Window(const Sc& k, int i) {
    constexpr int kBits = Limbs<Limb>::kBits;
    const int pos = 5 * i;
    const int limb = pos / kBits, shift = pos % kBits;
    Limb w = limb < Limbs<Limb>::kCount ? static_cast<Limb>(k.v[limb] >> shift) : 0;
    if (shift > kBits - 5 && limb + 1 < Limbs<Limb>::kCount)
        w = static_cast<Limb>(w | k.v[limb + 1] << (kBits - shift));
    return w & 31;
}

// All ones when a == b, for small values.
HC_SM2_INLINE Limb SmallEqualMask(Limb a, Limb b) {
    const Limb d = a ^ b;
    return static_cast<Limb>((static_cast<Limb>(d | (0 - d)) >> (Limbs<Limb>::kBits - 1)) - 1);
}

}  // namespace

void MulBase(Point& r, const Sc& k) {
    const BaseTable& table = Table();
    PointSetInfinity(r);
    Limb carry = 0;
    for (int i = 0; i < kRows; ++i) {
        // w in 0..32; above 16 it becomes w - 32 and carries one into the next window.
        const Limb w = Window(k, i) + carry;
        carry = (w + 15) >> 5;
        const Limb negative = MaskFromBit<Limb>(carry);
        // |d| = w, or 32 - w for a negative digit.
        const Limb magnitude = static_cast<Limb>((w & ~negative) | ((32 - w) & negative));
        Affine chosen{};
        for (int j = 0; j < kEntries; ++j)
            AffineCondMove(chosen, table.entry[i][j],
                           SmallEqualMask(magnitude, static_cast<Limb>(j) + 1));
        Fe minusY;
        FeSub(minusY, Fe{}, chosen.y);
        CondMove(chosen.y, minusY, negative);
        Point sum;
        PointAddAffine(sum, r, chosen);
        // A zero digit adds nothing: keep r.
        PointCondMove(r, sum, static_cast<Limb>(~SmallEqualMask(magnitude, 0)));
    }
}

void AddBasePublic(JacPoint& acc, const Sc& s) {
    const BaseTable& table = Table();
    Limb carry = 0;
    for (int i = 0; i < kRows; ++i) {
        // The digits of MulBase: w in 0..32, above 16 it is w - 32 with a carry.
        const Limb w = Window(s, i) + carry;
        carry = w > 16 ? 1 : 0;
        if (w == 0 || w == 32) continue;
        if (carry == 0) {
            JacAddAffinePublic(acc, acc, table.entry[i][w - 1]);
        } else {
            Affine negated = table.entry[i][32 - w - 1];
            FeSub(negated.y, Fe{}, negated.y);
            JacAddAffinePublic(acc, acc, negated);
        }
    }
}

}  // namespace sm2
}  // namespace hc
