// s*G + t*P for verification, where s, t and P are all public, so branches
// and table indexes on them are fine: s*G from the table of multiples of G
// (entries read directly, added into the same Jacobian accumulator),
// t*P by a width-5 non-adjacent form (digits odd, in -15..15, with at least
// four zeros after each non-zero one) over 1P, 3P, .., 15P in Jacobian
// coordinates.
#include "sm2/jacobian.h"
#include "sm2/scalar_mult.h"

namespace hc {
namespace sm2 {
namespace {

// The width-5 NAF of t: 257 signed digits, least significant first.
void Naf5(int digits[257], const Sc& t) {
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
    // words -= d * 2^pos, for a digit d in -15..15.
    auto subtractAt = [&](int pos, int d) {
        uint64_t magnitude = uint64_t(d < 0 ? -d : d) << (pos % 32);  // at most 36 bits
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
        int d = bitsAt(i, 5);
        if (d >= 16) d -= 32;
        digits[i] = d;
        subtractAt(i, d);
    }
}

}  // namespace

void MulPublicSum(Point& r, const Sc& s, const Sc& t, const Affine& p) {
    JacPoint odd[8];  // (2i + 1) P
    JacFromAffine(odd[0], p);
    JacPoint twoP;
    JacDouble(twoP, odd[0]);
    for (int i = 1; i < 8; ++i) JacAddPublic(odd[i], odd[i - 1], twoP);
    int digits[257];
    Naf5(digits, t);
    JacPoint acc{};
    acc.y = kP.one;
    int top = 256;
    while (top >= 0 && digits[top] == 0) --top;
    for (int i = top; i >= 0; --i) {
        JacDouble(acc, acc);
        const int d = digits[i];
        if (d > 0) JacAddPublic(acc, acc, odd[d / 2]);
        if (d < 0) {
            JacPoint neg;
            JacNegate(neg, odd[-d / 2]);
            JacAddPublic(acc, acc, neg);
        }
    }
    AddBasePublic(acc, s);
    JacToPoint(r, acc);
}

}  // namespace sm2
}  // namespace hc
