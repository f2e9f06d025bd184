// SM2 signatures (GM/T 0003.2): the signing and verification cores and the
// four signature exports.
#include <openssl/crypto.h>

#include <cstring>

#include "hostcrypt/sm2.h"
#include "sm2/bn_frame.h"
#include "sm2/sm2_ops.h"
#include "sm2/util.h"
#include "util/wipe.h"

namespace hc {
namespace {

bool DrawRandomScalar(void*, uint8_t k[32]) { return random_scalar(k); }

// k*G may, with negligible probability, give r = 0, r + k = n or s = 0; each
// asks for a new k.  The bound only stops a broken scalar source.
constexpr int kMaxSignAttempts = 64;

}  // namespace

const Sm2ScalarSource& DefaultScalarSource() {
    static const Sm2ScalarSource source{&DrawRandomScalar, nullptr};
    return source;
}

bool sm2_sign_core(const ec_param* param, const uint8_t e[32], const BIGNUM* d,
                   uint8_t signature[64], const Sm2ScalarSource& source) {
    BN_CTX* ctx = param->ctx;
    BnFrame frame(ctx);
    BIGNUM* eBn = frame.Get();
    BIGNUM* k = frame.Get();
    BIGNUM* x1 = frame.Get();
    BIGNUM* r = frame.Get();
    BIGNUM* s = frame.Get();
    BIGNUM* inv = frame.Get();
    BIGNUM* tmp = frame.Get();
    EC_POINT* kG = EC_POINT_new(param->group);
    uint8_t kBytes[32];
    bool ok = false;
    if (tmp == nullptr || kG == nullptr || BN_bin2bn(e, 32, eBn) == nullptr) goto done;
    BN_set_flags(k, BN_FLG_CONSTTIME);
    // inv := (1 + d)^-1 mod n, blinded: with b random in [1, n - 1],
    // inv = b * ((1 + d) * b)^-1, and the number actually inverted is uniform
    // and independent of d, so the faster variable-time inverse leaks nothing.
    if (BN_copy(tmp, d) == nullptr || BN_add_word(tmp, 1) != 1 || !random_scalar(kBytes) ||
        BN_bin2bn(kBytes, 32, x1) == nullptr || BN_mod_mul(tmp, tmp, x1, param->n, ctx) != 1 ||
        BN_mod_inverse(inv, tmp, param->n, ctx) == nullptr ||
        BN_mod_mul(inv, inv, x1, param->n, ctx) != 1)
        goto done;
    for (int attempt = 0; attempt < kMaxSignAttempts && !ok; ++attempt) {
        if (!source.draw(source.user, kBytes) || BN_bin2bn(kBytes, 32, k) == nullptr) goto done;
        if (BN_is_zero(k) || BN_cmp(k, param->n) >= 0) goto done;
        if (!ec_mul_secret(param, kG, k, nullptr) ||
            param->get_affine(param->group, kG, x1, nullptr, ctx) != 1)
            goto done;
        // r = (e + x1) mod n; retry when r = 0 or r + k = n.
        if (BN_mod_add(r, eBn, x1, param->n, ctx) != 1) goto done;
        if (BN_is_zero(r)) continue;
        if (BN_add(tmp, r, k) != 1) goto done;
        if (BN_cmp(tmp, param->n) == 0) continue;
        // s = (1 + d)^-1 * (k - r*d) mod n; retry when s = 0.
        if (BN_mod_mul(tmp, r, d, param->n, ctx) != 1 ||
            BN_mod_sub(tmp, k, tmp, param->n, ctx) != 1 ||
            BN_mod_mul(s, inv, tmp, param->n, ctx) != 1)
            goto done;
        if (BN_is_zero(s)) continue;
        ok = bn_write_fixed32(r, signature) && bn_write_fixed32(s, signature + 32);
        if (!ok) goto done;
    }
done:
    SecureWipe(kBytes, sizeof(kBytes));
    if (k != nullptr) BN_clear(k);
    if (inv != nullptr) BN_clear(inv);
    if (tmp != nullptr) BN_clear(tmp);
    if (x1 != nullptr) BN_clear(x1);
    EC_POINT_clear_free(kG);
    return ok;
}

bool sm2_verify_core(const ec_param* param, const uint8_t e[32], const uint8_t signature[64],
                     const xy_ecpoint* PA) {
    BN_CTX* ctx = param->ctx;
    BnFrame frame(ctx);
    BIGNUM* eBn = frame.Get();
    BIGNUM* r = frame.Get();
    BIGNUM* s = frame.Get();
    BIGNUM* t = frame.Get();
    BIGNUM* x1 = frame.Get();
    BIGNUM* R = frame.Get();
    if (R == nullptr) return false;
    if (BN_bin2bn(e, 32, eBn) == nullptr || BN_bin2bn(signature, 32, r) == nullptr ||
        BN_bin2bn(signature + 32, 32, s) == nullptr)
        return false;
    // r and s in [1, n - 1], and t = (r + s) mod n not zero.
    if (BN_is_zero(r) || BN_cmp(r, param->n) >= 0 || BN_is_zero(s) || BN_cmp(s, param->n) >= 0)
        return false;
    if (BN_mod_add(t, r, s, param->n, ctx) != 1 || BN_is_zero(t)) return false;
    EC_POINT* X = EC_POINT_new(param->group);
    if (X == nullptr) return false;
    // s*G + t*PA: public scalars, so the combined multiplication (with the
    // generator's precomputed table) is fine here.
    bool valid = EC_POINT_mul(param->group, X, s, PA->point, t, ctx) == 1 &&
                 EC_POINT_is_at_infinity(param->group, X) == 0 &&
                 param->get_affine(param->group, X, x1, nullptr, ctx) == 1 &&
                 BN_mod_add(R, eBn, x1, param->n, ctx) == 1;
    EC_POINT_free(X);
    if (!valid) return false;
    uint8_t rCheck[32];
    if (!bn_write_fixed32(R, rCheck)) return false;
    return std::memcmp(rCheck, signature, 32) == 0;
}

}  // namespace hc

namespace {

// Signs e with the private scalar d in the given curve scope.
bool SignDigest(const hc::ec_param* param, const BIGNUM* d, const uint8_t e[32], uint8_t* signature,
                uint16_t* signatureLength) {
    uint8_t sig[64];
    if (!hc::sm2_sign_core(param, e, d, sig)) return false;
    std::memcpy(signature, sig, 64);
    *signatureLength = SM2_SIGNATURE_LENGTH;
    return true;
}

}  // namespace

extern "C" HOSTCRYPT_API int32_t sm2Sign(const uint8_t* message, uint16_t length,
                                         uint8_t* signature, uint16_t* signatureLength,
                                         const uint8_t* privateKey) {
    if ((message == nullptr && length != 0) || signature == nullptr || signatureLength == nullptr ||
        privateKey == nullptr)
        return 0;
    hc::CurveScope curve;
    if (!curve.Ok()) return 0;
    const hc::ec_param* param = curve.Get();
    hc::OwnedKey key(hc::sm2_ec_key_new(param));
    if (!key || hc::sm2_ec_key_set_private_key_bytes(param, key.get(), privateKey) != 1) return 0;
    uint8_t publicKey[64];
    uint8_t e[32];
    if (!hc::bn_write_fixed32(key->P->x, publicKey) ||
        !hc::bn_write_fixed32(key->P->y, publicKey + 32))
        return 0;
    if (!hc::sm2_message_digest(param, publicKey, message, length, e)) return 0;
    return SignDigest(param, key->d, e, signature, signatureLength) ? 1 : 0;
}

extern "C" HOSTCRYPT_API int32_t sm2Verify(const uint8_t* signature, uint32_t /*signatureLength*/,
                                           const uint8_t* message, uint16_t length,
                                           const uint8_t* publicKey) {
    if (signature == nullptr || (message == nullptr && length != 0) || publicKey == nullptr)
        return 0;
    hc::CurveScope curve;
    if (!curve.Ok()) return 0;
    const hc::ec_param* param = curve.Get();
    hc::OwnedPoint PA(hc::xy_ecpoint_new(param));
    if (!PA || !hc::sm2_point_from_bytes(param, publicKey, PA.get())) return 0;
    uint8_t e[32];
    if (!hc::sm2_message_digest(param, publicKey, message, length, e)) return 0;
    return hc::sm2_verify_core(param, e, signature, PA.get()) ? 1 : 0;
}

extern "C" HOSTCRYPT_API int32_t sm2SignHashV(const uint8_t* digest, uint8_t* signature,
                                              uint16_t* signatureLength,
                                              const uint8_t* privateKey) {
    if (digest == nullptr || signature == nullptr || signatureLength == nullptr ||
        privateKey == nullptr)
        return 0;
    hc::CurveScope curve;
    if (!curve.Ok()) return 0;
    const hc::ec_param* param = curve.Get();
    // Only d is needed: the digest already carries Z, so no public point is derived.
    hc::BnFrame frame(param->ctx);
    BIGNUM* d = frame.Get();
    if (d == nullptr) return 0;
    const bool ok = hc::sm2_private_scalar(param, d, privateKey) &&
                    SignDigest(param, d, digest, signature, signatureLength);
    BN_clear(d);
    return ok ? 1 : 0;
}

extern "C" HOSTCRYPT_API int32_t sm2VerifyHashV(const uint8_t* signature,
                                                uint32_t /*signatureLength*/, const uint8_t* digest,
                                                const uint8_t* publicKey) {
    if (signature == nullptr || digest == nullptr || publicKey == nullptr) return 0;
    hc::CurveScope curve;
    if (!curve.Ok()) return 0;
    const hc::ec_param* param = curve.Get();
    hc::OwnedPoint PA(hc::xy_ecpoint_new(param));
    if (!PA || !hc::sm2_point_from_bytes(param, publicKey, PA.get())) return 0;
    return hc::sm2_verify_core(param, digest, signature, PA.get()) ? 1 : 0;
}
