// SM2 public-key encryption (GM/T 0003.4): the encryption and decryption
// cores and the three exports.  Ciphertexts are C1 || C2 || C3.
//
// Everything is sized to the input: the keystream is made one 32-byte block
// at a time and C3 = SM3(x2 || M || y2) is hashed as the bytes go by, so the
// only buffer is the plaintext held back in decryption until C3 has been
// checked.
#include <openssl/crypto.h>

#include <cstring>

#include "hostcrypt/sm2.h"
#include "sm2/bn_frame.h"
#include "sm2/sm2_ops.h"
#include "sm2/util.h"
#include "sm3/sm3.h"
#include "util/wipe.h"

namespace hc {
namespace {

constexpr uint32_t kC1Bytes = 65;
constexpr uint32_t kC3Bytes = 32;
constexpr uint32_t kOverhead = kC1Bytes + kC3Bytes;

// An all-zero keystream asks for a new k (encryption); the bound only stops a
// broken scalar source.
constexpr int kMaxEncryptAttempts = 64;

// out := in XOR KDF(x2 || y2) for `length` bytes, while C3 absorbs the
// plaintext (`plain` is `in` when encrypting, `out` when decrypting).
// Returns true if the keystream had a non-zero byte (or length is 0).
bool ApplyKeystream(const uint8_t x2y2[64], const uint8_t* in, uint8_t* out, uint32_t length,
                    bool plaintextIsInput, sm3_context* c3) {
    Sm2Kdf kdf(x2y2, 64);
    uint8_t t[32];
    uint8_t any = length == 0 ? 1 : 0;
    for (uint32_t done = 0; done < length; done += 32) {
        kdf.NextBlock(t);
        const uint32_t n = length - done < 32 ? length - done : 32;
        for (uint32_t i = 0; i < n; ++i) {
            any |= t[i];
            out[done + i] = static_cast<uint8_t>(in[done + i] ^ t[i]);
        }
        sm3_absorb(c3, plaintextIsInput ? in + done : out + done, n);
    }
    SecureWipe(t, sizeof(t));
    return any != 0;
}

// x2 || y2 of a point, right-aligned 32-byte fields.
bool SharedBytes(const ec_param* param, const EC_POINT* point, uint8_t x2y2[64]) {
    BnFrame frame(param->ctx);
    BIGNUM* x = frame.Get();
    BIGNUM* y = frame.Get();
    const bool ok = y != nullptr && param->get_affine(param->group, point, x, y, param->ctx) == 1 &&
                    bn_write_fixed32(x, x2y2) && bn_write_fixed32(y, x2y2 + 32);
    if (y != nullptr) {
        BN_clear(x);
        BN_clear(y);
    }
    return ok;
}

}  // namespace

bool sm2_encrypt_core(const ec_param* param, const uint8_t* message, uint32_t length,
                      const xy_ecpoint* PB, uint8_t* out, const Sm2ScalarSource& source) {
    BnFrame frame(param->ctx);
    BIGNUM* k = frame.Get();
    EC_POINT* C1 = EC_POINT_new(param->group);
    EC_POINT* S = EC_POINT_new(param->group);
    uint8_t kBytes[32];
    uint8_t c1[64];
    uint8_t x2y2[64];
    bool ok = false;
    if (k != nullptr && C1 != nullptr && S != nullptr) {
        BN_set_flags(k, BN_FLG_CONSTTIME);
        for (int attempt = 0; attempt < kMaxEncryptAttempts; ++attempt) {
            if (!source.draw(source.user, kBytes) || BN_bin2bn(kBytes, 32, k) == nullptr ||
                BN_is_zero(k) || BN_cmp(k, param->n) >= 0)
                break;
            // C1 = k*G and (x2, y2) = k*PB, both on the constant-time ladder.
            if (!ec_mul_secret(param, C1, k, nullptr) || !SharedBytes(param, C1, c1) ||
                !ec_mul_secret(param, S, k, PB->point) || !SharedBytes(param, S, x2y2))
                break;
            sm3_context c3;
            sm3_start(&c3);
            sm3_absorb(&c3, x2y2, 32);
            if (!ApplyKeystream(x2y2, message, out + kC1Bytes, length, true, &c3)) continue;
            sm3_absorb(&c3, x2y2 + 32, 32);
            sm3_finish(&c3, out + kC1Bytes + length);
            out[0] = 0x04;
            std::memcpy(out + 1, c1, 64);
            ok = true;
            break;
        }
        if (!ok && length != 0)
            SecureWipe(out + kC1Bytes, length);  // no keystream output left behind
    }
    SecureWipe(kBytes, sizeof(kBytes));
    SecureWipe(x2y2, sizeof(x2y2));
    if (k != nullptr) BN_clear(k);
    EC_POINT_free(C1);
    EC_POINT_clear_free(S);
    return ok;
}

bool sm2_decrypt_core(const ec_param* param, const uint8_t* ciphertext, uint32_t length,
                      const BIGNUM* d, uint8_t* out) {
    if (length < kOverhead) return false;
    const uint32_t plainLength = length - kOverhead;
    const uint8_t* c2 = ciphertext + kC1Bytes;
    const uint8_t* c3 = ciphertext + kC1Bytes + plainLength;
    // The format byte ciphertext[0] is not examined.
    OwnedPoint C1(xy_ecpoint_new(param));
    if (!C1 || !sm2_point_from_bytes(param, ciphertext + 1, C1.get())) return false;

    uint8_t x2y2[64];
    std::memset(x2y2, 0, sizeof(x2y2));
    if (d != nullptr) {
        EC_POINT* S = EC_POINT_new(param->group);
        const bool shared =
            S != nullptr && ec_mul_secret(param, S, d, C1->point) && SharedBytes(param, S, x2y2);
        EC_POINT_clear_free(S);
        if (!shared) return false;
    }
    // The plaintext waits here until C3 has been checked.
    uint8_t* plain = nullptr;
    if (plainLength != 0) {
        plain = static_cast<uint8_t*>(OPENSSL_malloc(plainLength));
        if (plain == nullptr) {
            SecureWipe(x2y2, sizeof(x2y2));
            return false;
        }
    }
    sm3_context u;
    sm3_start(&u);
    sm3_absorb(&u, x2y2, 32);
    const bool keystreamOk = ApplyKeystream(x2y2, c2, plain, plainLength, false, &u);
    sm3_absorb(&u, x2y2 + 32, 32);
    uint8_t check[32];
    sm3_finish(&u, check);
    bool ok = true;
    if (d != nullptr) ok = keystreamOk && CRYPTO_memcmp(check, c3, kC3Bytes) == 0;
    if (ok && plainLength != 0) std::memcpy(out, plain, plainLength);
    if (plain != nullptr) OPENSSL_clear_free(plain, plainLength);
    SecureWipe(x2y2, sizeof(x2y2));
    SecureWipe(&u, sizeof(u));
    return ok;
}

}  // namespace hc

namespace {

// Common argument checks of the two decryption exports.
bool DecryptArgumentsOk(const uint8_t* ciphertext, uint16_t length, const uint8_t* plaintext,
                        const uint16_t* plaintextLength) {
    return ciphertext != nullptr && plaintextLength != nullptr &&
           length >= SM2_CIPHERTEXT_OVERHEAD &&
           (plaintext != nullptr || length == SM2_CIPHERTEXT_OVERHEAD);
}

}  // namespace

extern "C" HOSTCRYPT_API int32_t sm2PubKeyEncrypt(const uint8_t* message, uint16_t length,
                                                  uint8_t* ciphertext, uint16_t* ciphertextLength,
                                                  const uint8_t* publicKey) {
    if ((message == nullptr && length != 0) || ciphertext == nullptr ||
        ciphertextLength == nullptr || publicKey == nullptr || length > SM2_MAX_PLAINTEXT_LENGTH)
        return 0;
    hc::CurveScope curve;
    if (!curve.Ok()) return 0;
    const hc::ec_param* param = curve.Get();
    hc::OwnedPoint PB(hc::xy_ecpoint_new(param));
    if (!PB || !hc::sm2_point_from_bytes(param, publicKey, PB.get())) return 0;
    if (!hc::sm2_encrypt_core(param, message, length, PB.get(), ciphertext)) return 0;
    *ciphertextLength = static_cast<uint16_t>(length + SM2_CIPHERTEXT_OVERHEAD);
    return 1;
}

extern "C" HOSTCRYPT_API int32_t sm2PriKeyDecrypt(const uint8_t* ciphertext, uint16_t length,
                                                  uint8_t* plaintext, uint16_t* plaintextLength,
                                                  const uint8_t* privateKey) {
    if (!DecryptArgumentsOk(ciphertext, length, plaintext, plaintextLength) ||
        privateKey == nullptr)
        return 0;
    *plaintextLength = static_cast<uint16_t>(length - SM2_CIPHERTEXT_OVERHEAD);
    hc::CurveScope curve;
    if (!curve.Ok()) return 0;
    const hc::ec_param* param = curve.Get();
    // Only d is needed: decryption never uses the public point.
    hc::BnFrame frame(param->ctx);
    BIGNUM* d = frame.Get();
    if (d == nullptr) return 0;
    const bool ok = hc::sm2_private_scalar(param, d, privateKey) &&
                    hc::sm2_decrypt_core(param, ciphertext, length, d, plaintext);
    BN_clear(d);
    return ok ? 1 : 0;
}

extern "C" HOSTCRYPT_API int32_t sm2PubKeyDecrypt(const uint8_t* ciphertext, uint16_t length,
                                                  uint8_t* plaintext, uint16_t* plaintextLength) {
    if (!DecryptArgumentsOk(ciphertext, length, plaintext, plaintextLength)) return 0;
    *plaintextLength = static_cast<uint16_t>(length - SM2_CIPHERTEXT_OVERHEAD);
    hc::CurveScope curve;
    if (!curve.Ok()) return 0;
    return hc::sm2_decrypt_core(curve.Get(), ciphertext, length, nullptr, plaintext) ? 1 : 0;
}
