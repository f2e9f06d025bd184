// SPDX-License-Identifier: Apache-2.0
// The OpenSSL backend of RsaKeyContext.  Numbers are BIGNUMs of hostcrypt's own
// library context; the Montgomery forms are prepared when a key is loaded and
// kept with the key object, so a start on an unchanged key prepares nothing.
// The private operation is the Chinese-remainder form with both halves in one
// constant-time call (BN_mod_exp_mont_consttime_x2: on processors with AVX-512
// IFMA and two 1024-bit primes OpenSSL runs them side by side, elsewhere one
// after the other), with base blinding, and every result is checked on its
// blinded value before it is released.
//
// The blinding values come from hostcrypt's own generator (secret_random.h),
// never from OpenSSL's random functions: those honour a random method or
// engine that the host process installed.  Each prime gets its own value,
// drawn 64 bits wider than the prime and reduced, so it is uniform to within
// 2^-64; r is the number with those residues.  Its inverse mod n is made by a
// masked inversion: a second uniform secret a below n, x = r * a mod n made
// public, x inverted by a fast variable-time method (public_inverse.h), and
// r^-1 = a * x^-1.  For r prime to n, x is uniform and independent of r, so
// what the inversion's time shows of x tells nothing of r; a is used once and
// wiped.  Constant-time inverses modulo the two secret primes cost about a
// fifth of a call on a fresh key.
//
// Blinding needs an exponent e' with (r^e')^d = r.  The record's e serves when
// it fits the components (e * dp = 1 mod p-1, and the same for q); otherwise it
// is derived, e_p = dp^-1 mod (p-1) and e_q = dq^-1 mod (q-1), which are the
// key's e whenever e < p - 1 and q - 1 (and are required to agree).  So the
// private operations work from the CRT components alone, whatever the record
// says about e.  The same exponent checks every result.
#include "rsa/rsa_key_context.h"

#include <openssl/bn.h>
#include <openssl/err.h>

#include <cstring>
#include <initializer_list>
#include <new>

#include "rsa/public_inverse.h"
#include "rsa/secret_random.h"
#include "util/declassify.h"
#include "util/openssl_context.h"
#include "util/wipe.h"

namespace hc {
namespace rsa {
namespace {

// Blinding values are drawn afresh after this many uses and squared between.
constexpr unsigned kBlindingUses = 32;
// Draws of blinding values before giving up (each fails with chance ~4/sqrt(n)).
constexpr int kBlindingDraws = 8;

struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct MontFree {
    void operator()(BN_MONT_CTX* m) const { BN_MONT_CTX_free(m); }
};
using Mont = std::unique_ptr<BN_MONT_CTX, MontFree>;
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// Component bytes as loaded, kept to recognise the same key at the next load.
struct LoadedBytes {
    uint8_t bytes[kMaxComponentLen];
    uint32_t len = 0;
    bool valid = false;

    void Set(const uint8_t* b, uint32_t l) {
        if (l != 0) std::memcpy(bytes, b, l);
        len = l;
        valid = true;
    }
    void Clear() {
        SecureWipe(bytes, sizeof bytes);
        len = 0;
        valid = false;
    }
    // Compares without a branch on the bytes; whether the caller handed in the
    // same key again is no secret.
    bool Same(const uint8_t* b, uint32_t l) const {
        if (!valid || l != len) return false;
        uint8_t diff = 0;
        for (uint32_t i = 0; i < l; ++i) diff |= static_cast<uint8_t>(bytes[i] ^ b[i]);
        return DeclassifyValue(diff) == 0;
    }
    ~LoadedBytes() { SecureWipe(bytes, sizeof bytes); }
};

// A big-endian component into `out`; a length of 0 gives 0.
bool Read(BIGNUM* out, const uint8_t* bytes, uint32_t len) {
    if (len == 0) {
        BN_zero(out);
        return true;
    }
    return BN_bin2bn(bytes, static_cast<int>(len), out) != nullptr;
}

// True when the last OpenSSL error says that no inverse exists (as opposed to
// running out of memory).
bool NoInverse() { return ERR_GET_REASON(ERR_peek_last_error()) == BN_R_NO_INVERSE; }

// What became of a draw of fresh blinding values.
enum class Draw { kDone, kRedraw, kFailed };

// The extra bits of a draw: a value of bound's size plus 64 bits, reduced mod
// bound, is uniform below bound to within 2^-64.
constexpr int kDrawExtraBytes = 8;

// The bytes of a draw below bound (at most kMaxComponentLen bytes long).  The
// size of a prime is no secret (half the modulus's).
int DrawLength(const BIGNUM* bound) {
    return DeclassifyValue(BN_num_bytes(bound)) + kDrawExtraBytes;
}

// out = the DrawLength(bound) bytes at `draw`, reduced mod bound.  out must
// carry BN_FLG_CONSTTIME.
bool ReduceDraw(BIGNUM* out, const uint8_t* draw, const BIGNUM* bound, BN_CTX* ctx) {
    return BN_bin2bn(draw, DrawLength(bound), out) != nullptr && BN_nnmod(out, out, bound, ctx);
}

}  // namespace

struct RsaKeyContext::Numbers {
    std::unique_ptr<BN_CTX, CtxFree> ctx;
    // The public half; montN is set only for an odd modulus.
    Bn n, e;
    Mont montN;
    bool montNReady = false;
    LoadedBytes nBytes, eBytes;
    // The private half: p, q, d mod (p-1), d mod (q-1), q^-1 mod p in p's
    // Montgomery form, and the blinding exponent of each prime.
    Bn p, q, dp, dq, qinvMont, ep, eq;
    Mont montP, montQ;
    LoadedBytes pBytes, qBytes, dpBytes, dqBytes, qinvBytes;
    bool privateUsable = false;
    // Blinding: r^-1 mod n, r^ep mod p and r^eq mod q, each in its modulus's
    // Montgomery form; while fresh values are made, rq holds r mod q, mask the
    // secret factor a and masked the public x = r * a (see the head of this
    // file).
    Bn rInv, ap, aq, rq, mask, masked;
    unsigned blindingUses = 0;
    bool blindingReady = false;
    // Work numbers of one operation, cleared after it.
    Bn c, cp, cq, mp, mq, h, mb, v, w;

    bool Allocate() {
        ctx.reset(BN_CTX_new_ex(OpenSslContext()));
        Bn* all[] = {&n,  &e,    &p,      &q, &dp, &dq, &qinvMont, &ep, &eq, &rInv, &ap, &aq,
                     &rq, &mask, &masked, &c, &cp, &cq, &mp,       &mq, &h,  &mb,   &v,  &w};
        for (Bn* b : all) {
            b->reset(BN_new());
            if (!*b) return false;
        }
        // Divisions and inverses that touch one of these take OpenSSL's
        // constant-time paths (v holds p - 1 and q - 1 while a key loads).
        for (BIGNUM* secret :
             {p.get(), q.get(), dp.get(), dq.get(), rInv.get(), rq.get(), mask.get(), cp.get(),
              cq.get(), mp.get(), mq.get(), h.get(), mb.get(), v.get(), w.get()})
            BN_set_flags(secret, BN_FLG_CONSTTIME);
        montN.reset(BN_MONT_CTX_new());
        montP.reset(BN_MONT_CTX_new());
        montQ.reset(BN_MONT_CTX_new());
        return ctx && montN && montP && montQ;
    }

    void ClearWork() {
        for (BIGNUM* b :
             {c.get(), cp.get(), cq.get(), mp.get(), mq.get(), h.get(), mb.get(), v.get(), w.get()})
            BN_clear(b);
    }

    void ClearPrivate() {
        for (BIGNUM* b : {p.get(), q.get(), dp.get(), dq.get(), qinvMont.get(), ep.get(), eq.get(),
                          rInv.get(), ap.get(), aq.get(), rq.get(), mask.get(), masked.get()})
            BN_clear(b);
        for (LoadedBytes* b : {&pBytes, &qBytes, &dpBytes, &dqBytes, &qinvBytes}) b->Clear();
        privateUsable = false;
        blindingReady = false;
        ClearWork();
    }

    // The blinding exponent of one prime: e when it fits, else dpq^-1 mod (pq-1).
    // CKR_OK with *usable false when the components admit none.
    CSP_RV BlindingExponent(const BIGNUM* prime, const BIGNUM* dpq, BIGNUM* out, bool* usable) {
        if (BN_copy(v.get(), prime) == nullptr || !BN_sub_word(v.get(), 1)) return CKR_HOST_MEMORY;
        if (!BN_is_zero(e.get())) {
            if (!BN_mod_mul(h.get(), e.get(), dpq, v.get(), ctx.get())) return CKR_HOST_MEMORY;
            if (DeclassifyValue(BN_is_one(h.get())) != 0)
                return BN_copy(out, e.get()) != nullptr ? CKR_OK : CKR_HOST_MEMORY;
        }
        ERR_set_mark();
        const bool inverted = BN_mod_inverse(out, dpq, v.get(), ctx.get()) != nullptr;
        const bool noInverse = !inverted && NoInverse();
        ERR_pop_to_mark();
        if (!inverted && !noInverse) return CKR_HOST_MEMORY;
        *usable = *usable && inverted;
        return CKR_OK;
    }

    // Everything the private operation needs, prepared once per key.  Sets
    // privateUsable; CKR_HOST_MEMORY when something cannot be held.
    CSP_RV PreparePrivate(const BIGNUM* qinv) {
        privateUsable = false;
        // Odd primes above 1 whose product is n; which key was loaded is not
        // the secret, whether it can be used is public.
        const int odd = BN_is_odd(p.get()) & BN_is_odd(q.get()) & !BN_is_one(p.get()) &
                        !BN_is_one(q.get()) & montNReady;
        if (DeclassifyValue(odd) == 0) return CKR_OK;
        if (!BN_mul(v.get(), p.get(), q.get(), ctx.get())) return CKR_HOST_MEMORY;
        if (DeclassifyValue(BN_cmp(v.get(), n.get())) != 0) return CKR_OK;
        if (!BN_MONT_CTX_set(montP.get(), p.get(), ctx.get()) ||
            !BN_MONT_CTX_set(montQ.get(), q.get(), ctx.get()))
            return CKR_HOST_MEMORY;
        bool usable = true;
        CSP_RV rv = BlindingExponent(p.get(), dp.get(), ep.get(), &usable);
        if (rv == CKR_OK) rv = BlindingExponent(q.get(), dq.get(), eq.get(), &usable);
        if (rv != CKR_OK) return rv;
        // Both primes must agree on one exponent.  For every key whose e is
        // below p - 1 and q - 1 they do (any four-byte e with primes of more
        // than 32 bits); a corrupted dp or dq would give an exponent of its
        // own that the result check could not see through.
        if (!usable || DeclassifyValue(BN_cmp(ep.get(), eq.get())) != 0) return CKR_OK;
        if (!BN_nnmod(v.get(), qinv, p.get(), ctx.get()) ||
            !BN_to_montgomery(qinvMont.get(), v.get(), montP.get(), ctx.get()))
            return CKR_HOST_MEMORY;
        BN_clear(v.get());
        BN_clear(h.get());
        privateUsable = true;
        return CKR_OK;
    }

    // out = base^exponent in the Montgomery form of `mont`'s modulus, base
    // below that modulus.  Square and multiply over the exponent's bits, which
    // are public (it is the key's public exponent, see BlindingExponent); the
    // products themselves take the same time for every base.  Far cheaper
    // than OpenSSL's constant-time exponentiation, which would hide exponent
    // bits that need no hiding.
    bool MontPow(BIGNUM* out, const BIGNUM* base, const BIGNUM* exponent, BN_MONT_CTX* mont) {
        BN_CTX* bc = ctx.get();
        const int bits = BN_num_bits(exponent);
        if (bits == 0 || out == base || !BN_to_montgomery(w.get(), base, mont, bc) ||
            BN_copy(out, w.get()) == nullptr)
            return false;
        bool ok = true;
        for (int bit = bits - 2; bit >= 0 && ok; --bit) {
            ok = BN_mod_mul_montgomery(out, out, out, mont, bc);
            if (ok && DeclassifyValue(BN_is_bit_set(exponent, bit)) != 0)
                ok = BN_mod_mul_montgomery(out, out, w.get(), mont, bc);
        }
        BN_clear(w.get());
        return ok;
    }

    // One prime's share of fresh blinding values: rPrime uniform below the
    // prime (from the draw) and aPrime = rPrime^ePrime in the prime's
    // Montgomery form.
    bool FreshShare(const uint8_t* draw, const BIGNUM* prime, const BIGNUM* ePrime,
                    BN_MONT_CTX* mont, BIGNUM* rPrime, BIGNUM* aPrime) {
        return ReduceDraw(rPrime, draw, prime, ctx.get()) && MontPow(aPrime, rPrime, ePrime, mont);
    }

    // rInv = r^-1 in n's Montgomery form, for r below n, by the masked
    // inversion (head of this file) with a the draw reduced mod n.  kRedraw
    // when r or a is not prime to n (a draw of 0 mod a prime, or components
    // that are no primes).
    Draw MaskedInverse(const BIGNUM* r, const uint8_t* draw) {
        BN_CTX* bc = ctx.get();
        const int k = BN_num_bytes(n.get());
        uint8_t x[kMaxComponentLen], modulus[kMaxComponentLen];
        // x = r * a * R^-1 mod n (R the Montgomery radix).
        if (k > static_cast<int>(sizeof x) || !ReduceDraw(mask.get(), draw, n.get(), bc) ||
            !BN_mod_mul_montgomery(h.get(), r, mask.get(), montN.get(), bc) ||
            BN_bn2binpad(h.get(), x, k) != k || BN_bn2binpad(n.get(), modulus, k) != k)
            return Draw::kFailed;
        // x is uniform below n and independent of r (a is uniform and used
        // once), so its value and all that the inversion's time depends on
        // are public.
        Declassify(x, static_cast<std::size_t>(k));
        InverseResult inverted = PublicInverse(x, modulus, static_cast<uint32_t>(k), x);
        bool ok = BN_bin2bn(x, k, masked.get()) != nullptr;
        if (ok && inverted == InverseResult::kUnsupported) {
            // No fast inversion here: OpenSSL's, on the same public value.
            ERR_set_mark();
            inverted = BN_mod_inverse(masked.get(), masked.get(), n.get(), bc) != nullptr
                           ? InverseResult::kInverted
                       : NoInverse() ? InverseResult::kNoInverse
                                     : InverseResult::kRefused;
            ERR_pop_to_mark();
        }
        SecureWipe(x, sizeof x);
        if (!ok || inverted == InverseResult::kRefused) return Draw::kFailed;
        if (inverted == InverseResult::kNoInverse) return Draw::kRedraw;
        // x^-1 = R / (r a), so x^-1 * a * R^-1 = r^-1, and into n's
        // Montgomery form.
        return BN_mod_mul_montgomery(rInv.get(), masked.get(), mask.get(), montN.get(), bc) &&
                       BN_to_montgomery(rInv.get(), rInv.get(), montN.get(), bc)
                   ? Draw::kDone
                   : Draw::kFailed;
    }

    // Fresh blinding values: a share per prime, r from the two residues by
    // Garner's formula, and r^-1 mod n in n's Montgomery form.  The three
    // values come from one request to the generator.
    bool FreshBlinding() {
        blindingReady = false;
        BIGNUM* rp = mb.get();
        BIGNUM* r = mp.get();
        BN_CTX* bc = ctx.get();
        uint8_t draw[3 * (kMaxComponentLen + kDrawExtraBytes)];
        const int lenP = DrawLength(p.get()), lenQ = DrawLength(q.get());
        const int len = lenP + lenQ + DrawLength(n.get());
        if (len > static_cast<int>(sizeof draw)) return false;
        Draw rv = Draw::kRedraw;
        for (int i = 0; i < kBlindingDraws && rv == Draw::kRedraw; ++i) {
            rv = SecretRandomBytes(draw, static_cast<uint32_t>(len)) &&
                         FreshShare(draw, p.get(), ep.get(), montP.get(), rp, ap.get()) &&
                         FreshShare(draw + lenP, q.get(), eq.get(), montQ.get(), rq.get(),
                                    aq.get()) &&
                         BN_mod_sub(h.get(), rp, rq.get(), p.get(), bc) &&
                         BN_mod_mul_montgomery(h.get(), h.get(), qinvMont.get(), montP.get(), bc) &&
                         BN_mul(r, h.get(), q.get(), bc) && BN_add(r, r, rq.get())
                     ? MaskedInverse(r, draw + lenP + lenQ)
                     : Draw::kFailed;
        }
        SecureWipe(draw, sizeof draw);
        for (BIGNUM* b : {rp, r, rq.get(), mask.get(), masked.get(), h.get()}) BN_clear(b);
        if (rv != Draw::kDone) return false;
        blindingReady = true;
        blindingUses = 1;
        return true;
    }

    // The blinding values of the next operation: the last ones squared, or
    // fresh ones after kBlindingUses.
    bool NextBlinding() {
        if (!blindingReady || blindingUses >= kBlindingUses) return FreshBlinding();
        ++blindingUses;
        return BN_mod_mul_montgomery(rInv.get(), rInv.get(), rInv.get(), montN.get(), ctx.get()) &&
               BN_mod_mul_montgomery(ap.get(), ap.get(), ap.get(), montP.get(), ctx.get()) &&
               BN_mod_mul_montgomery(aq.get(), aq.get(), aq.get(), montQ.get(), ctx.get());
    }

    // out = in^d mod n over k bytes; in < n.
    bool PrivateSteps(const uint8_t* in, uint8_t* out, uint32_t k) {
        BN_CTX* bc = ctx.get();
        if (!Read(c.get(), in, k) || BN_cmp(c.get(), n.get()) >= 0) return false;
        if (!NextBlinding()) return false;
        // Blinded halves: (c mod p) * r^ep and (c mod q) * r^eq.
        bool ok =
            BN_nnmod(cp.get(), c.get(), p.get(), bc) &&
            BN_mod_mul_montgomery(cp.get(), cp.get(), ap.get(), montP.get(), bc) &&
            BN_nnmod(cq.get(), c.get(), q.get(), bc) &&
            BN_mod_mul_montgomery(cq.get(), cq.get(), aq.get(), montQ.get(), bc) &&
            BN_mod_exp_mont_consttime_x2(mp.get(), cp.get(), dp.get(), p.get(), montP.get(),
                                         mq.get(), cq.get(), dq.get(), q.get(), montQ.get(), bc);
        // Garner: mb = mq + q * ((mp - mq) * qinv mod p), below n = p * q.
        ok = ok && BN_mod_sub(h.get(), mp.get(), mq.get(), p.get(), bc) &&
             BN_mod_mul_montgomery(h.get(), h.get(), qinvMont.get(), montP.get(), bc) &&
             BN_mul(mb.get(), h.get(), q.get(), bc) && BN_add(mb.get(), mb.get(), mq.get());
        if (!ok) return false;
        // The check on the blinded value: mb^ep = cp (mod p) and mb^eq = cq
        // (mod q).  A faulty or inconsistent result is never released.
        int good = 0;
        ok = BN_nnmod(h.get(), mb.get(), p.get(), bc) &&
             MontPow(v.get(), h.get(), ep.get(), montP.get()) &&
             BN_from_montgomery(v.get(), v.get(), montP.get(), bc);
        if (ok) good = BN_cmp(v.get(), cp.get()) == 0;
        ok = ok && BN_nnmod(h.get(), mb.get(), q.get(), bc) &&
             MontPow(v.get(), h.get(), eq.get(), montQ.get()) &&
             BN_from_montgomery(v.get(), v.get(), montQ.get(), bc);
        if (ok) good &= BN_cmp(v.get(), cq.get()) == 0;
        if (!ok || DeclassifyValue(good) == 0) return false;
        // Unblinded: mb * r^-1 mod n.
        return BN_mod_mul_montgomery(mb.get(), mb.get(), rInv.get(), montN.get(), bc) &&
               BN_bn2binpad(mb.get(), out, static_cast<int>(k)) == static_cast<int>(k);
    }
};

RsaKeyContext::RsaKeyContext() = default;

RsaKeyContext::~RsaKeyContext() = default;  // every number is cleared as it is freed

void RsaKeyContext::DropPrivate() {
    privateLoaded_ = false;
    if (numbers_) numbers_->ClearPrivate();
}

void RsaKeyContext::Restart() {
    DropPrivate();
    if (numbers_) {
        BN_zero(numbers_->n.get());
        BN_zero(numbers_->e.get());
        numbers_->montNReady = false;
        numbers_->nBytes.Clear();
        numbers_->eBytes.Clear();
    }
    k_ = 0;
    publicLoaded_ = false;
}

CSP_RV RsaKeyContext::LoadPublic(const uint8_t* n, uint32_t nLen, const uint8_t* e, uint32_t eLen) {
    if (nLen > kMaxComponentLen || eLen > kMaxPublicExponentLen) {
        Restart();
        return CKR_KEY_SIZE_RANGE;
    }
    if ((n == nullptr && nLen != 0) || (e == nullptr && eLen != 0)) {
        Restart();
        return CKR_ARGUMENTS_BAD;
    }
    if (publicLoaded_ && numbers_->nBytes.Same(n, nLen) && numbers_->eBytes.Same(e, eLen))
        return CKR_OK;

    Restart();
    OpenSslErrorMark mark;
    if (!numbers_) {
        numbers_.reset(new (std::nothrow) Numbers);
        if (!numbers_ || !numbers_->Allocate()) {
            numbers_.reset();
            return CKR_HOST_MEMORY;
        }
    }
    Numbers& x = *numbers_;
    if (!Read(x.n.get(), n, nLen) || !Read(x.e.get(), e, eLen)) {
        Restart();
        return CKR_HOST_MEMORY;
    }
    k_ = static_cast<uint32_t>(BN_num_bytes(x.n.get()));
    if (k_ < kMinModulusLen) return CKR_KEY_SIZE_RANGE;
    // An even modulus loads but every operation on it fails.
    if (BN_is_odd(x.n.get())) {
        if (!BN_MONT_CTX_set(x.montN.get(), x.n.get(), x.ctx.get())) {
            Restart();
            return CKR_HOST_MEMORY;
        }
        x.montNReady = true;
    }
    x.nBytes.Set(n, nLen);
    x.eBytes.Set(e, eLen);
    publicLoaded_ = true;
    return CKR_OK;
}

CSP_RV RsaKeyContext::LoadPrivate(const uint8_t* d, uint32_t dLen, const uint8_t* p, uint32_t pLen,
                                  const uint8_t* q, uint32_t qLen, const uint8_t* dp,
                                  uint32_t dpLen, const uint8_t* dq, uint32_t dqLen,
                                  const uint8_t* qinv, uint32_t qinvLen) {
    const uint8_t* bytes[6] = {d, p, q, dp, dq, qinv};
    const uint32_t lens[6] = {dLen, pLen, qLen, dpLen, dqLen, qinvLen};
    privateLoaded_ = false;
    for (int i = 0; i < 6; ++i) {
        if (lens[i] > kMaxComponentLen) return CKR_KEY_SIZE_RANGE;
        if (bytes[i] == nullptr && lens[i] != 0) return CKR_ARGUMENTS_BAD;
    }
    if (!publicLoaded_) return CKR_KEY_SIZE_RANGE;

    Numbers& x = *numbers_;
    // The same components as last time: what was prepared for them stays.
    if (x.pBytes.Same(p, pLen) && x.qBytes.Same(q, qLen) && x.dpBytes.Same(dp, dpLen) &&
        x.dqBytes.Same(dq, dqLen) && x.qinvBytes.Same(qinv, qinvLen)) {
        privateLoaded_ = true;
        return CKR_OK;
    }
    DropPrivate();
    OpenSslErrorMark mark;
    Bn qinvNumber(BN_new());
    CSP_RV rv = CKR_HOST_MEMORY;
    if (qinvNumber && Read(x.p.get(), p, pLen) && Read(x.q.get(), q, qLen) &&
        Read(x.dp.get(), dp, dpLen) && Read(x.dq.get(), dq, dqLen) &&
        Read(qinvNumber.get(), qinv, qinvLen)) {
        BN_set_flags(qinvNumber.get(), BN_FLG_CONSTTIME);
        rv = x.PreparePrivate(qinvNumber.get());
    }
    if (rv != CKR_OK) {
        DropPrivate();
        return rv;
    }
    x.pBytes.Set(p, pLen);
    x.qBytes.Set(q, qLen);
    x.dpBytes.Set(dp, dpLen);
    x.dqBytes.Set(dq, dqLen);
    x.qinvBytes.Set(qinv, qinvLen);
    privateLoaded_ = true;
    return CKR_OK;
}

bool RsaKeyContext::Public(const uint8_t* in, uint8_t* out) {
    if (!publicLoaded_) return false;
    Numbers& x = *numbers_;
    if (!x.montNReady || BN_is_zero(x.e.get())) return false;
    OpenSslErrorMark mark;
    const bool ok =
        Read(x.c.get(), in, k_) && BN_cmp(x.c.get(), x.n.get()) < 0 &&
        BN_mod_exp_mont(x.v.get(), x.c.get(), x.e.get(), x.n.get(), x.ctx.get(), x.montN.get()) &&
        BN_bn2binpad(x.v.get(), out, static_cast<int>(k_)) == static_cast<int>(k_);
    x.ClearWork();
    return ok;
}

bool RsaKeyContext::Private(const uint8_t* in, uint8_t* out) {
    if (!PrivateLoaded() || !numbers_->privateUsable) return false;
    OpenSslErrorMark mark;
    Numbers& x = *numbers_;
    const bool ok = x.PrivateSteps(in, out, k_);
    // Nothing half-made survives a failure: the next call draws fresh values.
    if (!ok) x.blindingReady = false;
    x.ClearWork();
    return ok;
}

}  // namespace rsa
}  // namespace hc
