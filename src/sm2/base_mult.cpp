// k*G over a table of multiples of G, with signed five-bit digits: k is
// rewritten as the sum of d_i 32^i for i = 0..51 with every d_i in -15..16,
// and row i of the table holds j * 32^i * G for j = 1..16 (affine).  So k*G
// is the sum of one entry per row, negated where the digit is negative:
// 52 mixed additions and no doubling.  Every row is read by a full scan.
//
// Rows 0..50 are added in Jacobian coordinates with the incomplete mixed
// addition (7 products and 4 squarings, against 11 products for the
// complete projective one).  Why its exceptions cannot occur there: before
// row i the accumulator is q G with q = d_0 + d_1 32 + ... + d_(i-1) 32^(i-1),
// so |q| <= 16 (32^i - 1) / 31 < 32^i, while the entry added is e G with
// e = d_i 32^i, 32^i <= |e| <= 16 * 32^i.  For i <= 50 both |q| and |e| are
// at most 2^254 < n / 2, so q -+ e is a nonzero integer (|e| > |q|) of
// absolute value below n: q G != +-e G, and the sum is never infinity.
// What is left are the two cases taken by selection, without a branch:
// until the first nonzero digit the accumulator is infinity (and q = 0), the
// sum is then the entry itself; a zero digit adds nothing, the accumulator
// stays.  The same bounds keep the accumulator finite after the first
// nonzero digit: its top nonzero digit d_m outweighs the ones below it, so
// 0 < |q| < n.
//
// Row 51 holds 2^255 G and 2^256 G = (2^256 - n) G, so the bound above no
// longer holds there (2^256 > n / 2): the top row goes through the complete
// projective addition.  (Worked out on the numbers, the only 256-bit k whose
// top-row addition meets a special case is k = n, acc = -entry; no k gives
// the doubling.  The complete formula makes the result right for every
// 256-bit k without resting on that.)
//
// The table (52 KiB) is built at first use; C++ guarantees a function-local
// static is built once even when several threads ask at the same time.
#include "sm2/jacobian.h"
#include "sm2/scalar_mult.h"
#include "sm2/signed_digits.h"
#include "sm2/table_select.h"

namespace hc {
namespace sm2 {
namespace {

constexpr int kRows = kSignedDigits;
constexpr int kEntries = 16;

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

// chosen := d * 32^i G from row i by a full scan ((0, 0) when d = 0).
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
        const SignedDigit digit = NextSignedDigit(k, i, carry);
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
    // The top row (digit 0..2, no carry out) with the complete addition.
    const SignedDigit digit = NextSignedDigit(k, kRows - 1, carry);
    SelectEntry(chosen, table.entry[kRows - 1], digit);
    JacToPoint(r, acc);
    Point sum;
    PointAddAffine(sum, r, chosen);
    PointCondMove(r, sum, static_cast<Limb>(~SmallEqualMask(digit.magnitude, Limb{0})));
}

}  // namespace sm2
}  // namespace hc
