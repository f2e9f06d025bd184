// SPDX-License-Identifier: Apache-2.0
// s*G + t*P for verification, where s, t and P are all public, so branches
// and table indexes on them are fine.  One run of doublings serves both
// (Shamir's trick): t by a width-5 non-adjacent form (digits odd, in
// -15..15, with at least four zeros after each non-zero one) over 1P, 3P,
// .., 15P in Jacobian coordinates; s by a width-7 form (digits in -63..63)
// over the affine odd multiples 1G .. 63G, made once at first use, added
// with the mixed addition.  About 43 additions for t and 32 for s.
#include "sm2/jacobian.h"
#include "sm2/scalar_mult.h"

namespace hc {
namespace sm2 {
namespace {

constexpr int kWidthP = 5;
constexpr int kWidthG = 7;
constexpr int kOddMultiplesOfG = 1 << (kWidthG - 2);

// The width-w NAF of t: 257 signed digits, least significant first.
void Naf(int digits[257], const Sc& t, int width) {
    // A copy of t one limb wider, consumed from the bottom.
    uint32_t words[9] = {};
    uint8_t bytes[32];
    LimbsToBytes(bytes, t);
    for (int i = 0; i < 8; ++i)
        words[i] = uint32_t{bytes[31 - 4 * i]} | uint32_t{bytes[30 - 4 * i]} << 8 |
                   uint32_t{bytes[29 - 4 * i]} << 16 | uint32_t{bytes[28 - 4 * i]} << 24;
    auto bitsAt = [&](int pos, int count) {
        const int w = pos / 32, b = pos % 32;
        uint64_t v = words[w] >> b;
        if (b + count > 32 && w + 1 < 9) v |= uint64_t{words[w + 1]} << (32 - b);
        return static_cast<int>(v & ((1u << count) - 1));
    };
    // words -= d * 2^pos, for a digit d in -(2^(w-1) - 1) .. 2^(w-1) - 1.
    auto subtractAt = [&](int pos, int d) {
        uint64_t magnitude = uint64_t(d < 0 ? -d : d) << (pos % 32);  // at most 31 + w bits
        uint64_t carry = 0;
        for (int w = pos / 32; w < 9 && (magnitude != 0 || carry != 0); ++w) {
            const uint64_t part = (magnitude & 0xFFFFFFFFu) + carry;
            magnitude >>= 32;
            if (d < 0) {  // adding |d|
                const uint64_t sum = uint64_t{words[w]} + part;
                words[w] = static_cast<uint32_t>(sum);
                carry = sum >> 32;
            } else {
                carry = uint64_t{words[w]} < part ? 1 : 0;
                words[w] = static_cast<uint32_t>(uint64_t{words[w]} - part);
            }
        }
    };
    for (int i = 0; i < 257; ++i) {
        digits[i] = 0;
        if (bitsAt(i, 1) == 0) continue;
        int d = bitsAt(i, width);
        if (d >= 1 << (width - 1)) d -= 1 << width;
        digits[i] = d;
        subtractAt(i, d);
    }
}

// 1G, 3G, .., 63G, affine; built once (C++ makes a function-local static
// once even when threads ask together).
struct OddMultiplesOfG {
    Affine entry[kOddMultiplesOfG];
    OddMultiplesOfG() {
        JacPoint odd, twoG;
        JacFromAffine(odd, kBasePoint);
        JacDouble(twoG, odd);
        for (int i = 0; i < kOddMultiplesOfG; ++i) {
            Point projective;
            JacToPoint(projective, odd);
            PointToAffine(entry[i], projective);
            JacAddPublic(odd, odd, twoG);
        }
    }
};
const OddMultiplesOfG& GTable() {
    static const OddMultiplesOfG table;
    return table;
}

}  // namespace

void MulPublicSum(Point& r, const Sc& s, const Sc& t, const Affine& p) {
    JacPoint odd[1 << (kWidthP - 2)];  // (2i + 1) P
    JacFromAffine(odd[0], p);
    JacPoint twoP;
    JacDouble(twoP, odd[0]);
    for (int i = 1; i < (1 << (kWidthP - 2)); ++i) JacAddPublic(odd[i], odd[i - 1], twoP);
    const OddMultiplesOfG& g = GTable();
    int tDigits[257], sDigits[257];
    Naf(tDigits, t, kWidthP);
    Naf(sDigits, s, kWidthG);
    JacPoint acc{};
    acc.y = kP.one;
    int top = 256;
    while (top >= 0 && tDigits[top] == 0 && sDigits[top] == 0) --top;
    for (int i = top; i >= 0; --i) {
        JacDouble(acc, acc);
        const int d = tDigits[i];
        if (d > 0) JacAddPublic(acc, acc, odd[d / 2]);
        if (d < 0) {
            JacPoint neg;
            JacNegate(neg, odd[-d / 2]);
            JacAddPublic(acc, acc, neg);
        }
        const int e = sDigits[i];
        if (e > 0) JacAddAffinePublic(acc, acc, g.entry[e / 2]);
        if (e < 0) {
            Affine neg = g.entry[-e / 2];
            FeSub(neg.y, Fe{}, neg.y);
            JacAddAffinePublic(acc, acc, neg);
        }
    }
    JacToPoint(r, acc);
}

}  // namespace sm2
}  // namespace hc
