// k*G over a table of multiples of G: row i holds j * 16^i * G for
// j = 1..15, affine.  k = sum of d_i 16^i, so k*G is the sum of one entry per
// row, 64 mixed additions and no doubling.  The table (60 KiB) is built at
// first use; C++ guarantees a function-local static is built once even when
// several threads ask at the same time.
#include "sm2/scalar_mult.h"

namespace hc {
namespace sm2 {
namespace {

constexpr int kRows = 64;
constexpr int kEntries = 15;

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
            // multiple is now 16 * rowBase: the base of the next row.
            rowBase = multiple;
        }
    }
};

const BaseTable& Table() {
    static const BaseTable table;
    return table;
}

// Digit i (four bits) of k; the position is public, the value is not.
HC_SM2_INLINE Limb Digit(const Sc& k, int i) {
    constexpr int kPerLimb = Limbs<Limb>::kBits / 4;
    return static_cast<Limb>(k.v[i / kPerLimb] >> (4 * (i % kPerLimb))) & 15;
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
    for (int i = 0; i < kRows; ++i) {
        const Limb digit = Digit(k, i);
        Affine chosen{};
        for (int j = 0; j < kEntries; ++j)
            AffineCondMove(chosen, table.entry[i][j], SmallEqualMask(digit, Limb(j + 1)));
        Point sum;
        PointAddAffine(sum, r, chosen);
        // A zero digit adds nothing: keep r.
        PointCondMove(r, sum, static_cast<Limb>(~SmallEqualMask(digit, 0)));
    }
}

}  // namespace sm2
}  // namespace hc
