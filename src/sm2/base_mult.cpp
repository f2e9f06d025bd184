// k*G over a table of multiples of G, with signed six-bit digits: k is
// rewritten as the sum of d_i 64^i for i = 0..42 with every d_i in -31..32,
// and row i of the table holds j * 64^i * G for j = 1..32 (affine).  So k*G
// is the sum of one entry per row, negated where the digit is negative:
// 43 mixed additions and no doubling.  Every row is read by a full scan.
// (Five-bit digits took 52 additions over rows of 16; the wider rows cost
// more to scan than they did, less than the nine additions they save.)
//
// Rows 0..41 are added in Jacobian coordinates with the incomplete mixed
// addition (7 products and 4 squarings, against 11 products for the
// complete projective one).  Why its exceptions cannot occur there: before
// row i the accumulator is q G with q = d_0 + d_1 64 + ... + d_(i-1) 64^(i-1),
// so |q| <= 32 (64^i - 1) / 63 < 64^i, while the entry added is e G with
// e = d_i 64^i, 64^i <= |e| <= 32 * 64^i.  For i <= 41 both |q| and |e| are
// at most 2^251 < n / 2, so q -+ e is a nonzero integer (|e| > |q|) of
// absolute value below n: q G != +-e G, and the sum is never infinity.
// What is left are the two cases taken by selection, without a branch:
// until the first nonzero digit the accumulator is infinity (and q = 0), the
// sum is then the entry itself; a zero digit adds nothing, the accumulator
// stays.  The same bounds keep the accumulator finite after the first
// nonzero digit: its top nonzero digit d_m outweighs the ones below it, so
// 0 < |q| < n.
//
// Row 42 holds multiples of 2^252 G, and its digit (bits 252..255 and the
// carry, 0..16) makes sums beyond n / 2, so the top row goes through the
// complete projective addition, right for every 256-bit k.
//
// The table (86 KiB) is built at first use; C++ guarantees a function-local
// static is built once even when several threads ask at the same time.
#include "sm2/jacobian.h"
#include "sm2/scalar_mult.h"
#include "sm2/signed_digits.h"
#include "sm2/table_select.h"

namespace hc {
namespace sm2 {
namespace {

constexpr int kWidth = 6;
constexpr int kRows = SignedDigitCount(kWidth);
constexpr int kEntries = 1 << (kWidth - 1);

struct BaseTable {
    // An entry is 64 bytes: aligned, each one is a cache line of its own.
    alignas(64) Affine entry[kRows][kEntries];
    BaseTable() {
        Point rowBase;
        PointFromAffine(rowBase, kBasePoint);
        for (int i = 0; i < kRows; ++i) {
            Point multiple = rowBase;
            for (int j = 0; j < kEntries; ++j) {
                PointToAffine(entry[i][j], multiple);
                PointAdd(multiple, multiple, rowBase);
            }
            // multiple is (kEntries + 1) rowBase; the next row starts at
            // 2 kEntries rowBase.
            for (int j = kEntries + 1; j < 2 * kEntries; ++j) PointAdd(multiple, multiple, rowBase);
            rowBase = multiple;
        }
    }
};

const BaseTable& Table() {
    static const BaseTable table;
    return table;
}

// chosen := d 64^i G from row i by a full scan ((0, 0) when d = 0).
HC_SM2_INLINE void SelectEntry(Affine& chosen, const Affine (&row)[kEntries],
                               const SignedDigit& digit) {
    SelectFromTable(chosen, row, kEntries, Limb{1}, digit.magnitude);
    Fe minusY;
    FeSub(minusY, Fe{}, chosen.y);
    CondMove(chosen.y, minusY, digit.negative);
}

}  // namespace

void MulBase(Point& r, const Sc& k) {
    const BaseTable& table = Table();
    JacPoint acc{};  // infinity: Z = 0
    acc.y = kP.one;
    Limb accInfinite = ~Limb{0};
    Limb carry = 0;
    Affine chosen;
    for (int i = 0; i < kRows - 1; ++i) {
        const SignedDigit digit = NextSignedDigitOf<kWidth>(k, i, carry);
        const Limb digitZero = SmallEqualMask(digit.magnitude, Limb{0});
        SelectEntry(chosen, table.entry[i], digit);
        JacPoint sum, entry;
        JacAddAffineDistinct(sum, acc, chosen);
        // Still infinity: the sum is the entry itself.
        JacFromAffine(entry, chosen);
        JacCondMove(sum, entry, accInfinite);
        // A zero digit adds nothing: keep acc.
        JacCondMove(acc, sum, static_cast<Limb>(~digitZero));
        accInfinite &= digitZero;
    }
    // The top row (digit 0..16, no carry out) with the complete addition.
    const SignedDigit digit = NextSignedDigitOf<kWidth>(k, kRows - 1, carry);
    SelectEntry(chosen, table.entry[kRows - 1], digit);
    JacToPoint(r, acc);
    Point sum;
    PointAddAffine(sum, r, chosen);
    PointCondMove(r, sum, static_cast<Limb>(~SmallEqualMask(digit.magnitude, Limb{0})));
}

}  // namespace sm2
}  // namespace hc
