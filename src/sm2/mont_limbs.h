// SPDX-License-Identifier: Apache-2.0
// Fixed-width arithmetic modulo a 256-bit odd modulus, in Montgomery form,
// written once for both limb widths: 4 x 64-bit limbs with a 128-bit product
// where the compiler has one, 8 x 32-bit limbs with a 64-bit product
// elsewhere (i386).  The field (mod p) and the scalars (mod n) of the SM2
// curve are both instances.
//
// Every function here runs the same instructions and touches the same memory
// whatever the values: no branch and no index depends on a limb.  Choices
// are made with all-ones / all-zero masks.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#define HC_SM2_INLINE inline __attribute__((always_inline))

namespace hc {
namespace sm2 {

template <typename Limb>
struct WideOf;
template <>
struct WideOf<uint32_t> {
    using Type = uint64_t;
};
#if defined(__SIZEOF_INT128__)
template <>
struct WideOf<uint64_t> {
    using Type = unsigned __int128;
};
#endif

// One limb of an addition or subtraction with carry: the compiler's
// carry-chain intrinsics on x86-64 (GCC makes poor code from 128-bit sums
// there), plain double-width arithmetic elsewhere.
HC_SM2_INLINE unsigned char AddCarryLimb(unsigned char c, uint32_t a, uint32_t b, uint32_t* out) {
    const uint64_t s = uint64_t{a} + b + c;
    *out = static_cast<uint32_t>(s);
    return static_cast<unsigned char>(s >> 32);
}
HC_SM2_INLINE unsigned char SubBorrowLimb(unsigned char c, uint32_t a, uint32_t b, uint32_t* out) {
    const uint64_t d = uint64_t{a} - b - c;
    *out = static_cast<uint32_t>(d);
    return static_cast<unsigned char>((d >> 32) & 1);
}
#if defined(__SIZEOF_INT128__)
HC_SM2_INLINE unsigned char AddCarryLimb(unsigned char c, uint64_t a, uint64_t b, uint64_t* out) {
#if defined(__x86_64__)
    unsigned long long r;
    c = _addcarry_u64(c, a, b, &r);
    *out = r;
    return c;
#else
    const unsigned __int128 s = (unsigned __int128)a + b + c;
    *out = static_cast<uint64_t>(s);
    return static_cast<unsigned char>(s >> 64);
#endif
}
HC_SM2_INLINE unsigned char SubBorrowLimb(unsigned char c, uint64_t a, uint64_t b, uint64_t* out) {
#if defined(__x86_64__)
    unsigned long long r;
    c = _subborrow_u64(c, a, b, &r);
    *out = r;
    return c;
#else
    const unsigned __int128 d = (unsigned __int128)a - b - c;
    *out = static_cast<uint64_t>(d);
    return static_cast<unsigned char>((d >> 64) & 1);
#endif
}
#endif

// A 256-bit number as little-endian limbs (v[0] least significant).
template <typename Limb>
struct Limbs {
    static constexpr int kBits = static_cast<int>(sizeof(Limb) * 8);
    static constexpr int kCount = 256 / kBits;
    Limb v[kCount];
};

// What Montgomery arithmetic needs to know about a modulus m (R = 2^256).
template <typename Limb>
struct Modulus {
    Limbs<Limb> m;
    Limbs<Limb> r2;   // R^2 mod m: turns a number into Montgomery form
    Limbs<Limb> one;  // R mod m: 1 in Montgomery form
    Limb m0inv;       // -m^-1 mod 2^(limb bits)
};

namespace detail {
constexpr unsigned HexDigit(char c) {
    return c >= '0' && c <= '9'   ? unsigned(c - '0')
           : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                  : unsigned(c - 'a' + 10);
}
}  // namespace detail

// 64 hex digits, most significant first, at compile time.
template <typename Limb>
constexpr Limbs<Limb> LimbsFromHex(const char (&hex)[65]) {
    Limbs<Limb> r{};
    for (int i = 0; i < 64; ++i) {
        const int nibble = 63 - i;  // position counted from the least significant digit
        const int limb = nibble / (Limbs<Limb>::kBits / 4);
        const int shift = 4 * (nibble % (Limbs<Limb>::kBits / 4));
        r.v[limb] = static_cast<Limb>(r.v[limb] | Limb(detail::HexDigit(hex[i])) << shift);
    }
    return r;
}

// -m0^-1 mod 2^(limb bits), by Newton's iteration (each step doubles the bits).
template <typename Limb>
constexpr Limb NegInverseLimb(Limb m0) {
    Limb inv = 1;
    for (int i = 0; i < 7; ++i) inv = static_cast<Limb>(inv * static_cast<Limb>(2 - m0 * inv));
    return static_cast<Limb>(0 - inv);
}

template <typename Limb>
constexpr Modulus<Limb> MakeModulus(const char (&m)[65], const char (&r2)[65],
                                    const char (&one)[65]) {
    Modulus<Limb> mod{};
    mod.m = LimbsFromHex<Limb>(m);
    mod.r2 = LimbsFromHex<Limb>(r2);
    mod.one = LimbsFromHex<Limb>(one);
    mod.m0inv = NegInverseLimb<Limb>(mod.m.v[0]);
    return mod;
}

// All ones when `bit` is 1, zero when it is 0.
template <typename Limb>
HC_SM2_INLINE Limb MaskFromBit(Limb bit) {
    return static_cast<Limb>(0 - bit);
}

// All ones when a is zero.
template <typename Limb>
HC_SM2_INLINE Limb IsZeroMask(const Limbs<Limb>& a) {
    Limb any = 0;
    for (int i = 0; i < Limbs<Limb>::kCount; ++i) any |= a.v[i];
    // (any | -any) has its top bit set exactly when any != 0.
    const Limb nonzero =
        static_cast<Limb>((any | static_cast<Limb>(0 - any)) >> (Limbs<Limb>::kBits - 1));
    return MaskFromBit<Limb>(static_cast<Limb>(nonzero ^ 1));
}

// All ones when a == b.
template <typename Limb>
HC_SM2_INLINE Limb EqualMask(const Limbs<Limb>& a, const Limbs<Limb>& b) {
    Limbs<Limb> d;
    for (int i = 0; i < Limbs<Limb>::kCount; ++i) d.v[i] = a.v[i] ^ b.v[i];
    return IsZeroMask(d);
}

// r := mask ? a : r.
template <typename Limb>
HC_SM2_INLINE void CondMove(Limbs<Limb>& r, const Limbs<Limb>& a, Limb mask) {
    for (int i = 0; i < Limbs<Limb>::kCount; ++i)
        r.v[i] = static_cast<Limb>((r.v[i] & ~mask) | (a.v[i] & mask));
}

// r := a - b over 256 bits; returns the borrow (0 or 1).
template <typename Limb>
HC_SM2_INLINE Limb SubBorrow(Limbs<Limb>& r, const Limbs<Limb>& a, const Limbs<Limb>& b) {
    unsigned char borrow = 0;
    for (int i = 0; i < Limbs<Limb>::kCount; ++i)
        borrow = SubBorrowLimb(borrow, a.v[i], b.v[i], &r.v[i]);
    return borrow;
}

// r := a + b over 256 bits; returns the carry (0 or 1).
template <typename Limb>
HC_SM2_INLINE Limb AddCarry(Limbs<Limb>& r, const Limbs<Limb>& a, const Limbs<Limb>& b) {
    unsigned char carry = 0;
    for (int i = 0; i < Limbs<Limb>::kCount; ++i)
        carry = AddCarryLimb(carry, a.v[i], b.v[i], &r.v[i]);
    return carry;
}

// All ones when a < b (as 256-bit numbers).
template <typename Limb>
HC_SM2_INLINE Limb LessMask(const Limbs<Limb>& a, const Limbs<Limb>& b) {
    Limbs<Limb> d;
    return MaskFromBit<Limb>(SubBorrow(d, a, b));
}

// r := a mod m for any a < 2^256, when m > 2^255 (one subtraction is enough).
template <typename Limb>
HC_SM2_INLINE void ReduceOnce(Limbs<Limb>& r, const Limbs<Limb>& a, const Modulus<Limb>& mod) {
    Limbs<Limb> d;
    const Limb borrow = SubBorrow(d, a, mod.m);
    r = a;
    CondMove(r, d, MaskFromBit<Limb>(static_cast<Limb>(borrow ^ 1)));
}

// r := a + b mod m, for a, b < m.
template <typename Limb>
HC_SM2_INLINE void ModAdd(Limbs<Limb>& r, const Limbs<Limb>& a, const Limbs<Limb>& b,
                          const Modulus<Limb>& mod) {
    Limbs<Limb> s, d;
    const Limb carry = AddCarry(s, a, b);
    const Limb borrow = SubBorrow(d, s, mod.m);
    // Keep the difference when the sum overflowed or is at least m.
    const Limb useDiff = MaskFromBit<Limb>(static_cast<Limb>(carry | (borrow ^ 1)));
    r = s;
    CondMove(r, d, useDiff);
}

// r := a - b mod m, for a, b < m.
template <typename Limb>
HC_SM2_INLINE void ModSub(Limbs<Limb>& r, const Limbs<Limb>& a, const Limbs<Limb>& b,
                          const Modulus<Limb>& mod) {
    Limbs<Limb> d, masked;
    const Limb mask = MaskFromBit<Limb>(SubBorrow(d, a, b));
    for (int i = 0; i < Limbs<Limb>::kCount; ++i) masked.v[i] = mod.m.v[i] & mask;
    AddCarry(r, d, masked);
}

// r := a / 2 mod m, for a < m (m odd): a itself when even, a + m when odd,
// then shifted right by one with the sum's carry as the new top bit.
template <typename Limb>
HC_SM2_INLINE void ModHalf(Limbs<Limb>& r, const Limbs<Limb>& a, const Modulus<Limb>& mod) {
    constexpr int kCount = Limbs<Limb>::kCount;
    constexpr int kTop = Limbs<Limb>::kBits - 1;
    Limbs<Limb> s, masked;
    const Limb mask = MaskFromBit<Limb>(static_cast<Limb>(a.v[0] & 1));
    for (int i = 0; i < kCount; ++i) masked.v[i] = mod.m.v[i] & mask;
    const Limb carry = AddCarry(s, a, masked);
    for (int i = 0; i + 1 < kCount; ++i)
        r.v[i] = static_cast<Limb>(s.v[i] >> 1 | s.v[i + 1] << kTop);
    r.v[kCount - 1] = static_cast<Limb>(s.v[kCount - 1] >> 1 | carry << kTop);
}

// r := a * b * R^-1 mod m, for a, b < m (operand-scanning Montgomery
// product).  Each row adds a * b[i] and then u * m, as limb products whose
// low and high halves are summed along carry chains.
template <typename Limb>
HC_SM2_INLINE void MontMul(Limbs<Limb>& r, const Limbs<Limb>& a, const Limbs<Limb>& b,
                           const Modulus<Limb>& mod) {
    using Wide = typename WideOf<Limb>::Type;
    constexpr int kN = Limbs<Limb>::kCount;
    constexpr int kBits = Limbs<Limb>::kBits;
    Limb t[kN + 2] = {};
#pragma GCC unroll 8
    for (int i = 0; i < kN; ++i) {
        // t += a * b[i]
        Limb hiPrev = 0;
        unsigned char c1 = 0, c2 = 0;
#pragma GCC unroll 8
        for (int j = 0; j < kN; ++j) {
            const Wide m = Wide(a.v[j]) * b.v[i];
            Limb lo;
            c1 = AddCarryLimb(c1, static_cast<Limb>(m), hiPrev, &lo);
            c2 = AddCarryLimb(c2, t[j], lo, &t[j]);
            hiPrev = static_cast<Limb>(m >> kBits);
        }
        Limb top;
        c1 = AddCarryLimb(c1, hiPrev, 0, &top);  // no carry out: a * b[i] < 2^(256 + bits)
        c2 = AddCarryLimb(c2, t[kN], top, &t[kN]);
        t[kN + 1] = c2;
        // t += u * m, which makes t[0] zero; then t /= 2^bits.
        const Limb u = static_cast<Limb>(t[0] * mod.m0inv);
        hiPrev = 0;
        c1 = 0;
        c2 = 0;
#pragma GCC unroll 8
        for (int j = 0; j < kN; ++j) {
            const Wide m = Wide(u) * mod.m.v[j];
            Limb lo;
            c1 = AddCarryLimb(c1, static_cast<Limb>(m), hiPrev, &lo);
            c2 = AddCarryLimb(c2, t[j], lo, &t[j]);
            hiPrev = static_cast<Limb>(m >> kBits);
        }
        c1 = AddCarryLimb(c1, hiPrev, 0, &top);
        c2 = AddCarryLimb(c2, t[kN], top, &t[kN]);
        t[kN + 1] = static_cast<Limb>(t[kN + 1] + c2);
#pragma GCC unroll 8
        for (int j = 0; j <= kN; ++j) t[j] = t[j + 1];
        t[kN + 1] = 0;
    }
    // t < 2m: subtract m once unless that borrows past the top limb.
    Limbs<Limb> lo, d;
    for (int i = 0; i < kN; ++i) lo.v[i] = t[i];
    const Limb borrow = SubBorrow(d, lo, mod.m);
    const Limb keepLo = MaskFromBit<Limb>(static_cast<Limb>(borrow & (t[kN] ^ 1)));
    r = d;
    CondMove(r, lo, keepLo);
}

// r := a^e in Montgomery form, for a public exponent e, with the given
// product mul(r, x, y) and square sqr(r, x) and the modulus's Montgomery one:
// a fixed chain of four-bit windows over e.  The table is indexed by the
// exponent's digits, which are public, never by a's.
template <typename Limb, typename MulFn, typename SqrFn>
inline void MontPowBy(Limbs<Limb>& r, const Limbs<Limb>& a, const Limbs<Limb>& e,
                      const Limbs<Limb>& one, MulFn mul, SqrFn sqr) {
    constexpr int kBits = Limbs<Limb>::kBits;
    Limbs<Limb> table[16];
    table[0] = one;
    table[1] = a;
    for (int i = 2; i < 16; ++i) mul(table[i], table[i - 1], a);
    Limbs<Limb> acc = one;
    for (int w = 63; w >= 0; --w) {
        for (int s = 0; s < 4; ++s) sqr(acc, acc);
        const unsigned digit =
            static_cast<unsigned>(e.v[(4 * w) / kBits] >> ((4 * w) % kBits)) & 15u;
        mul(acc, acc, table[digit]);
    }
    r = acc;
}

// The same with the generic Montgomery product for the modulus mod.
template <typename Limb>
inline void MontPow(Limbs<Limb>& r, const Limbs<Limb>& a, const Limbs<Limb>& e,
                    const Modulus<Limb>& mod) {
    MontPowBy(
        r, a, e, mod.one,
        [&mod](Limbs<Limb>& out, const Limbs<Limb>& x, const Limbs<Limb>& y) {
            MontMul(out, x, y, mod);
        },
        [&mod](Limbs<Limb>& out, const Limbs<Limb>& x) { MontMul(out, x, x, mod); });
}

// Big-endian bytes <-> limbs (no reduction).
template <typename Limb>
HC_SM2_INLINE void LimbsFromBytes(Limbs<Limb>& r, const uint8_t in[32]) {
    constexpr int kBytes = static_cast<int>(sizeof(Limb));
    for (int i = 0; i < Limbs<Limb>::kCount; ++i) {
        Limb v = 0;
        const uint8_t* p = in + 32 - std::size_t{kBytes} * (i + 1);
        for (int j = 0; j < kBytes; ++j) v = static_cast<Limb>(v << 8 | p[j]);
        r.v[i] = v;
    }
}

template <typename Limb>
HC_SM2_INLINE void LimbsToBytes(uint8_t out[32], const Limbs<Limb>& a) {
    constexpr int kBytes = static_cast<int>(sizeof(Limb));
    for (int i = 0; i < Limbs<Limb>::kCount; ++i) {
        uint8_t* p = out + 32 - std::size_t{kBytes} * (i + 1);
        for (int j = 0; j < kBytes; ++j)
            p[j] = static_cast<uint8_t>(a.v[i] >> (8 * (kBytes - 1 - j)));
    }
}

}  // namespace sm2
}  // namespace hc
