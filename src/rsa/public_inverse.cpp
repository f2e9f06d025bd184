// SPDX-License-Identifier: Apache-2.0
// Numbers are held in signed 62-bit limbs: limbs 0 .. len-2 in [0, 2^62), the
// top limb signed, value = sum limb[i] * 2^(62 i).  The state is (f, g) with
// f = m and g = x at the start, and (d, e) with d * x = f and e * x = g
// (mod m).  A batch of 62 division steps is worked out on the low 64 bits of f
// and g alone, as a matrix T with 2^62 (f', g') = T (f, g); T is then applied
// to the full f and g, and to d and e, where a multiple of m is added first so
// that the division by 2^62 is exact.  The steps end when g is 0; f is then
// +-gcd(x, m), and the inverse is +-d.
//
// Bounds.  After n steps |u| + |v| <= 2^n and |q| + |r| <= 2^n for T's rows
// (u v) and (q r), so 62 steps fit signed 64-bit entries.  No step makes
// max(|f|, |g|) larger.  With d and e in [0, m), u d + v e + k m (0 <= k <
// 2^62) lies in (-2^62 m, 2^63 m), so the new d is in (-m, 2m) and one
// correction brings it back to [0, m).  Every g reaches 0 within
// (49 b + 80) / 17 steps for a b-bit modulus (the paper's bound).
#include "rsa/public_inverse.h"

#include <cstdint>
#include <cstring>

namespace hc {
namespace rsa {
namespace {

#if defined(__SIZEOF_INT128__)

using Wide = __int128;
constexpr int kLimbBits = 62;
constexpr uint64_t kLimbMask = (uint64_t{1} << kLimbBits) - 1;
// Room for moduli of kPublicInverseMaxLen bytes: the value, its double and a
// sign.
constexpr int kMaxLimbs = (kPublicInverseMaxLen * 8 + 2) / kLimbBits + 2;

int64_t ShiftLeft(int64_t value, int bits) {
    return static_cast<int64_t>(static_cast<uint64_t>(value) << bits);
}

// The transition matrix of one batch: 2^62 f' = u f + v g, 2^62 g' = q f + r g.
struct Matrix {
    int64_t u, v, q, r;
};

// 62 division steps on the low bits of f and g; returns the new eta.  The
// steps are kept with eta = -delta: a step with g odd first swaps (f, g) to
// (g, -f) and negates eta when eta < 0, then adds f to g; every step then
// halves g and lowers eta by one.  While eta stays at 0 or above no swap
// comes, so up to eta + 1 steps are taken at once: g + w f with the w below
// 2^k that makes it a multiple of 2^k, and the halvings then fall to the runs
// of zero bits.
int64_t DivSteps(int64_t eta, uint64_t f, uint64_t g, Matrix* t) {
    int64_t u = 1, v = 0, q = 0, r = 1;
    int left = kLimbBits;
    for (;;) {
        // g even: g/2, f kept, eta - 1, as many times as g has zero bits.
        int zeros = left;
        if (g != 0) {
            const int tz = __builtin_ctzll(g);
            if (tz < zeros) zeros = tz;
        }
        g >>= zeros;
        u = ShiftLeft(u, zeros);
        v = ShiftLeft(v, zeros);
        eta -= zeros;
        left -= zeros;
        if (left == 0) break;
        if (eta < 0) {
            // (f, g) -> (g, -f)
            eta = -eta;
            const uint64_t oldF = f;
            f = g;
            g = 0 - oldF;
            const int64_t oldU = u, oldV = v;
            u = q;
            v = r;
            q = -oldU;
            r = -oldV;
        }
        // k = min(eta + 1, left, 8) steps: w = -g / f mod 2^k, f^-1 mod 2^10
        // from (3f) xor 2 (right mod 2^5) and one Newton step.
        int k = left < 8 ? left : 8;
        if (eta + 1 < k) k = static_cast<int>(eta) + 1;
        uint64_t fInv = (3 * f) ^ 2;
        fInv *= 2 - f * fInv;
        const uint64_t w = (0 - g * fInv) & ((uint64_t{1} << k) - 1);
        g += f * w;
        q += u * static_cast<int64_t>(w);
        r += v * static_cast<int64_t>(w);
    }
    *t = Matrix{u, v, q, r};
    return eta;
}

uint64_t LowWord(const int64_t* a, int len) {
    uint64_t w = static_cast<uint64_t>(a[0]);
    if (len > 1) w |= static_cast<uint64_t>(a[1]) << kLimbBits;
    return w;
}

// (f, g) = T (f, g) / 2^62 over `len` limbs.
void ApplyToFG(int64_t* f, int64_t* g, int len, const Matrix& t) {
    Wide cf = static_cast<Wide>(t.u) * f[0] + static_cast<Wide>(t.v) * g[0];
    Wide cg = static_cast<Wide>(t.q) * f[0] + static_cast<Wide>(t.r) * g[0];
    cf >>= kLimbBits;
    cg >>= kLimbBits;
    for (int i = 1; i < len; ++i) {
        cf += static_cast<Wide>(t.u) * f[i] + static_cast<Wide>(t.v) * g[i];
        cg += static_cast<Wide>(t.q) * f[i] + static_cast<Wide>(t.r) * g[i];
        f[i - 1] = static_cast<int64_t>(static_cast<uint64_t>(cf) & kLimbMask);
        g[i - 1] = static_cast<int64_t>(static_cast<uint64_t>(cg) & kLimbMask);
        cf >>= kLimbBits;
        cg >>= kLimbBits;
    }
    f[len - 1] = static_cast<int64_t>(cf);
    g[len - 1] = static_cast<int64_t>(cg);
}

// (d, e) = (T (d, e) + (kd, ke) m) / 2^62, with kd and ke in [0, 2^62) chosen
// to make the division exact; mInv = m^-1 mod 2^62.
void ApplyToDE(int64_t* d, int64_t* e, const int64_t* m, int len, uint64_t mInv, const Matrix& t) {
    Wide cd = static_cast<Wide>(t.u) * d[0] + static_cast<Wide>(t.v) * e[0];
    Wide ce = static_cast<Wide>(t.q) * d[0] + static_cast<Wide>(t.r) * e[0];
    const uint64_t kd = (0 - static_cast<uint64_t>(cd) * mInv) & kLimbMask;
    const uint64_t ke = (0 - static_cast<uint64_t>(ce) * mInv) & kLimbMask;
    cd += static_cast<Wide>(kd) * m[0];
    ce += static_cast<Wide>(ke) * m[0];
    cd >>= kLimbBits;
    ce >>= kLimbBits;
    for (int i = 1; i < len; ++i) {
        cd += static_cast<Wide>(t.u) * d[i] + static_cast<Wide>(t.v) * e[i] +
              static_cast<Wide>(kd) * m[i];
        ce += static_cast<Wide>(t.q) * d[i] + static_cast<Wide>(t.r) * e[i] +
              static_cast<Wide>(ke) * m[i];
        d[i - 1] = static_cast<int64_t>(static_cast<uint64_t>(cd) & kLimbMask);
        e[i - 1] = static_cast<int64_t>(static_cast<uint64_t>(ce) & kLimbMask);
        cd >>= kLimbBits;
        ce >>= kLimbBits;
    }
    d[len - 1] = static_cast<int64_t>(cd);
    e[len - 1] = static_cast<int64_t>(ce);
}

// a += sign * m (sign = 1 or -1), limbs kept in range.
void AddMultiple(int64_t* a, const int64_t* m, int len, int64_t sign) {
    Wide c = 0;
    for (int i = 0; i < len - 1; ++i) {
        c += static_cast<Wide>(a[i]) + static_cast<Wide>(sign) * m[i];
        a[i] = static_cast<int64_t>(static_cast<uint64_t>(c) & kLimbMask);
        c >>= kLimbBits;
    }
    a[len - 1] = static_cast<int64_t>(c + a[len - 1] + static_cast<Wide>(sign) * m[len - 1]);
}

bool IsNegative(const int64_t* a, int len) { return a[len - 1] < 0; }

// a - m >= 0, for a and m in the limb form.
bool AtLeast(const int64_t* a, const int64_t* m, int len) {
    for (int i = len - 1; i >= 0; --i)
        if (a[i] != m[i]) return a[i] > m[i];
    return true;
}

// From (-m, 2m) into [0, m).
void Normalise(int64_t* a, const int64_t* m, int len) {
    if (IsNegative(a, len))
        AddMultiple(a, m, len, 1);
    else if (AtLeast(a, m, len))
        AddMultiple(a, m, len, -1);
}

bool IsZero(const int64_t* a, int len) {
    for (int i = 0; i < len; ++i)
        if (a[i] != 0) return false;
    return true;
}

// Whether the top limb of a can go: the value fits one limb less.
bool TopRedundant(const int64_t* a, int len) {
    const int64_t top = a[len - 1], next = a[len - 2];
    const int64_t half = int64_t{1} << (kLimbBits - 1);
    return (top == 0 && next < half) || (top == -1 && next >= half);
}

void DropTop(int64_t* a, int len) {
    a[len - 2] += ShiftLeft(a[len - 1], kLimbBits);
    a[len - 1] = 0;
}

// Big-endian bytes (`len` of them) into `limbs` limbs.
void ToLimbs(const uint8_t* bytes, int len, int64_t* out, int limbs) {
    std::memset(out, 0, sizeof(int64_t) * static_cast<std::size_t>(limbs));
    for (int bit = 0; bit < len * 8; bit += 8) {
        const uint64_t byte = bytes[len - 1 - bit / 8];
        const int limb = bit / kLimbBits, shift = bit % kLimbBits;
        out[limb] |= static_cast<int64_t>((byte << shift) & kLimbMask);
        if (shift > kLimbBits - 8)
            out[limb + 1] |= static_cast<int64_t>(byte >> (kLimbBits - shift));
    }
}

// A non-negative value of `limbs` limbs into `len` big-endian bytes.
void FromLimbs(const int64_t* a, int limbs, uint8_t* bytes, int len) {
    for (int i = 0; i < len; ++i) {
        const int bit = i * 8, limb = bit / kLimbBits, shift = bit % kLimbBits;
        uint64_t byte = static_cast<uint64_t>(a[limb]) >> shift;
        if (shift > kLimbBits - 8 && limb + 1 < limbs)
            byte |= static_cast<uint64_t>(a[limb + 1]) << (kLimbBits - shift);
        bytes[len - 1 - i] = static_cast<uint8_t>(byte);
    }
}

InverseResult Invert(const uint8_t* xBytes, const uint8_t* mBytes, int bytes, uint8_t* out) {
    const int limbs = (bytes * 8 + 2) / kLimbBits + 2;
    int64_t f[kMaxLimbs], g[kMaxLimbs], d[kMaxLimbs], e[kMaxLimbs], m[kMaxLimbs];
    ToLimbs(mBytes, bytes, m, limbs);
    ToLimbs(mBytes, bytes, f, limbs);
    ToLimbs(xBytes, bytes, g, limbs);
    std::memset(d, 0, sizeof d);
    std::memset(e, 0, sizeof e);
    e[0] = 1;
    // m^-1 mod 2^64 by Newton's iteration (m * m = 1 mod 8 for odd m).
    const uint64_t m0 = LowWord(m, limbs);
    uint64_t mInv = m0;
    for (int i = 0; i < 5; ++i) mInv *= 2 - m0 * mInv;
    const int maxBatches = (49 * bytes * 8 + 80) / 17 / kLimbBits + 2;
    int64_t eta = -1;  // delta = 1
    int fgLimbs = limbs;
    for (int batch = 0; !IsZero(g, fgLimbs); ++batch) {
        if (batch == maxBatches) return InverseResult::kUnsupported;
        Matrix t;
        eta = DivSteps(eta, LowWord(f, fgLimbs), LowWord(g, fgLimbs), &t);
        ApplyToFG(f, g, fgLimbs, t);
        ApplyToDE(d, e, m, limbs, mInv, t);
        Normalise(d, m, limbs);
        Normalise(e, m, limbs);
        while (fgLimbs > 2 && TopRedundant(f, fgLimbs) && TopRedundant(g, fgLimbs)) {
            DropTop(f, fgLimbs);
            DropTop(g, fgLimbs);
            --fgLimbs;
        }
    }
    // f = +-gcd(x, m): an inverse exists when it is +-1.
    const bool one = f[0] == 1 && IsZero(f + 1, fgLimbs - 1);
    bool minusOne = f[fgLimbs - 1] == -1;
    for (int i = 0; i < fgLimbs - 1 && minusOne; ++i)
        minusOne = f[i] == static_cast<int64_t>(kLimbMask);
    if (!one && !minusOne) return InverseResult::kNoInverse;
    if (minusOne && !IsZero(d, limbs)) {
        // The inverse is -d = m - d: negated limbs, then m added with carries.
        for (int i = 0; i < limbs; ++i) d[i] = -d[i];
        AddMultiple(d, m, limbs, 1);
    }
    FromLimbs(d, limbs, out, bytes);
    return InverseResult::kInverted;
}

// m odd and above 1, x below m.
bool Acceptable(const uint8_t* x, const uint8_t* m, uint32_t len) {
    if (len == 0 || (m[len - 1] & 1) == 0) return false;
    bool aboveOne = m[len - 1] > 1;
    for (uint32_t i = 0; i + 1 < len && !aboveOne; ++i) aboveOne = m[i] != 0;
    if (!aboveOne) return false;
    for (uint32_t i = 0; i < len; ++i)
        if (x[i] != m[i]) return x[i] < m[i];
    return false;
}

#endif  // __SIZEOF_INT128__

}  // namespace

InverseResult PublicInverse(const uint8_t* x, const uint8_t* m, uint32_t len, uint8_t* out) {
#if defined(__SIZEOF_INT128__)
    static_assert(kPublicInverseAvailable, "the header and this file agree");
    if (len > kPublicInverseMaxLen) return InverseResult::kUnsupported;
    if (!Acceptable(x, m, len)) return InverseResult::kRefused;
    return Invert(x, m, static_cast<int>(len), out);
#else
    (void)x;
    (void)m;
    (void)len;
    (void)out;
    return InverseResult::kUnsupported;
#endif
}

}  // namespace rsa
}  // namespace hc
