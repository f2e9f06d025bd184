// SPDX-License-Identifier: Apache-2.0
// SM2 signatures (GM/T 0003.2): the signing and verification cores and the
// four signature exports.
//
// Signing is constant time in d and k: s = (1 + d)^-1 (k - r d) mod n is
// computed with fixed-width scalar arithmetic and a constant-time inversion.  Only
// verdicts become public: a rejected nonce (r = 0, r + k = n, s = 0), and the
// signature itself.
#include <cstring>

#include "hostcrypt/sm2.h"
#include "sm2/private_key.h"
#include "sm2/scalar_mult.h"
#include "sm2/sm2_ops.h"
#include "util/declassify.h"
#include "util/wipe.h"

namespace hc {
namespace {

// x mod n of a point's affine x coordinate (x < p < 2n).
void XModOrder(sm2::Sc& r, const sm2::Affine& a) {
    sm2::Fe x;
    sm2::FeFromMont(x, a.x);
    sm2::ReduceOnce(r, x, sm2::kN);
}

// e (any 256-bit number) mod n.
void DigestModOrder(sm2::Sc& r, const uint8_t e[32]) {
    sm2::LimbsFromBytes(r, e);
    sm2::ReduceOnce(r, r, sm2::kN);
}

constexpr sm2::Sc kScalarOne = sm2::LimbsFromHex<sm2::Limb>(
    "0000000000000000000000000000000000000000000000000000000000000001");

struct SignSecrets {
    sm2::Sc inv, k, r, s, t;
    sm2::Point p;
    sm2::Affine a;
    ~SignSecrets() { SecureWipe(this, sizeof(*this)); }
};

}  // namespace

bool sm2_sign_core(const uint8_t e[32], const sm2::Sc& d, uint8_t signature[64],
                   const Sm2ScalarSource& source) {
    SignSecrets w;
    sm2::Sc eN;
    DigestModOrder(eN, e);
    // inv = (1 + d)^-1: d <= n - 2, so 1 + d is not zero.
    sm2::ScalarAdd(w.inv, d, kScalarOne);
    sm2::ScalarInv(w.inv, w.inv);
    for (int attempt = 0; attempt < kMaxNonceAttempts; ++attempt) {
        if (!DrawNonce(source, w.k)) return false;
        sm2::MulBase(w.p, w.k);
        sm2::PointToAffine(w.a, w.p);  // k in [1, n - 1]: never infinity
        // r = (e + x1) mod n; a new k when r = 0 or r + k = n.
        XModOrder(w.r, w.a);
        sm2::ScalarAdd(w.r, eN, w.r);
        sm2::ScalarAdd(w.t, w.r, w.k);
        const sm2::Limb rejected = sm2::IsZeroMask(w.r) | sm2::IsZeroMask(w.t);
        if (DeclassifyValue(rejected) != 0) continue;
        // s = (1 + d)^-1 (k - r d) mod n; a new k when s = 0.
        sm2::ScalarMul(w.t, w.r, d);
        sm2::ScalarSub(w.t, w.k, w.t);
        sm2::ScalarMul(w.s, w.inv, w.t);
        if (DeclassifyValue(sm2::IsZeroMask(w.s)) != 0) continue;
        sm2::LimbsToBytes(signature, w.r);
        sm2::LimbsToBytes(signature + 32, w.s);
        Declassify(signature, 64);
        return true;
    }
    return false;
}

bool sm2_verify_core(const uint8_t e[32], const uint8_t signature[64], const sm2::Affine& PA) {
    // Everything here is public: plain branches are fine.
    sm2::Sc r, s, t, eN, x1;
    sm2::LimbsFromBytes(r, signature);
    sm2::LimbsFromBytes(s, signature + 32);
    // r and s in [1, n - 1], and t = (r + s) mod n not zero.
    if (sm2::IsZeroMask(r) != 0 || sm2::LessMask(r, sm2::kN.m) == 0) return false;
    if (sm2::IsZeroMask(s) != 0 || sm2::LessMask(s, sm2::kN.m) == 0) return false;
    sm2::ScalarAdd(t, r, s);
    if (sm2::IsZeroMask(t) != 0) return false;
    sm2::Point X;
    sm2::MulPublicSum(X, s, t, PA);
    // r = (e + x1) mod n, asked as x1 mod n = (r - e) mod n of X itself.
    DigestModOrder(eN, e);
    sm2::ScalarSub(x1, r, eN);
    return sm2::PointXModOrderIsPublic(X, x1);
}

namespace {

// The private scalar of one signing call: decoded once, wiped on every path.
struct PrivateScalar {
    hc::sm2::Sc d;
    ~PrivateScalar() { hc::SecureWipe(&d, sizeof(d)); }
};

// Signs e with d; writes the signature and its length only on success.
bool SignDigest(const hc::sm2::Sc& d, const uint8_t e[32], uint8_t* signature,
                uint16_t* signatureLength) {
    uint8_t sig[64];
    if (!hc::sm2_sign_core(e, d, sig)) return false;
    std::memcpy(signature, sig, 64);
    *signatureLength = SM2_SIGNATURE_LENGTH;
    return true;
}

}  // namespace
}  // namespace hc

extern "C" HOSTCRYPT_API int32_t sm2Sign(const uint8_t* message, uint16_t length,
                                         uint8_t* signature, uint16_t* signatureLength,
                                         const uint8_t* privateKey) {
    if ((message == nullptr && length != 0) || signature == nullptr || signatureLength == nullptr ||
        privateKey == nullptr)
        return 0;
    hc::PrivateScalar key;
    if (!hc::LoadPrivateScalar(key.d, privateKey)) return 0;
    // Z needs the signer's public point: derive it from d.
    uint8_t publicKey[64];
    hc::PublicKeyOf(publicKey, key.d);
    uint8_t e[32];
    if (!hc::Sm2MessageDigest(publicKey, message, length, e)) return 0;
    return hc::SignDigest(key.d, e, signature, signatureLength) ? 1 : 0;
}

extern "C" HOSTCRYPT_API int32_t sm2Verify(const uint8_t* signature, uint32_t /*signatureLength*/,
                                           const uint8_t* message, uint16_t length,
                                           const uint8_t* publicKey) {
    if (signature == nullptr || (message == nullptr && length != 0) || publicKey == nullptr)
        return 0;
    hc::sm2::Affine PA;
    if (!hc::sm2::AffineFromBytes(PA, publicKey)) return 0;
    uint8_t e[32];
    if (!hc::Sm2MessageDigest(publicKey, message, length, e)) return 0;
    return hc::sm2_verify_core(e, signature, PA) ? 1 : 0;
}

extern "C" HOSTCRYPT_API int32_t sm2SignHashV(const uint8_t* digest, uint8_t* signature,
                                              uint16_t* signatureLength,
                                              const uint8_t* privateKey) {
    if (digest == nullptr || signature == nullptr || signatureLength == nullptr ||
        privateKey == nullptr)
        return 0;
    hc::PrivateScalar key;
    if (!hc::LoadPrivateScalar(key.d, privateKey)) return 0;
    // The digest already carries Z, so no public point is derived.
    return hc::SignDigest(key.d, digest, signature, signatureLength) ? 1 : 0;
}

extern "C" HOSTCRYPT_API int32_t sm2VerifyHashV(const uint8_t* signature,
                                                uint32_t /*signatureLength*/, const uint8_t* digest,
                                                const uint8_t* publicKey) {
    if (signature == nullptr || digest == nullptr || publicKey == nullptr) return 0;
    hc::sm2::Affine PA;
    if (!hc::sm2::AffineFromBytes(PA, publicKey)) return 0;
    return hc::sm2_verify_core(digest, signature, PA) ? 1 : 0;
}
