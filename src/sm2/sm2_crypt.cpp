// SPDX-License-Identifier: Apache-2.0
// SM2 public-key encryption (GM/T 0003.4): the encryption and decryption
// cores and the three exports.  Ciphertexts are C1 || C2 || C3.
//
// The keystream is made one 32-byte block at a time and C3 = SM3(x2 || M ||
// y2) is hashed as the bytes go by.  Both directions assemble their whole
// result in a buffer of their own and copy it out at the end, so the output
// may be the input itself or overlap it anywhere.  Decryption is constant
// time in d and in the shared point; what becomes public is the verdict
// (an all-zero keystream, the C3 comparison).
#include <cstring>
#include <new>

#include "hostcrypt/sm2.h"
#include "sm2/kdf.h"
#include "sm2/private_key.h"
#include "sm2/scalar_mult.h"
#include "sm2/sm2_ops.h"
#include "sm3/sm3.h"
#include "util/declassify.h"
#include "util/wipe.h"

namespace hc {
namespace {

constexpr uint32_t kC1Bytes = 65;
constexpr uint32_t kC3Bytes = 32;
constexpr uint32_t kOverhead = kC1Bytes + kC3Bytes;

// A heap buffer that is wiped and freed on every path.
class WipedBuffer {
  public:
    explicit WipedBuffer(std::size_t length)
        : data_(length == 0 ? nullptr : new (std::nothrow) uint8_t[length]), length_(length) {}
    ~WipedBuffer() {
        if (data_ != nullptr) {
            SecureWipe(data_, length_);
            delete[] data_;
        }
    }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    bool Ok() const { return length_ == 0 || data_ != nullptr; }
    uint8_t* Get() { return data_; }

  private:
    uint8_t* data_;
    std::size_t length_;
};

// out := in XOR KDF(x2 || y2) for `length` bytes, while C3 absorbs the
// plaintext (`in` when encrypting, `out` when decrypting).  Returns true if
// the keystream had a non-zero byte (or length is 0): a public verdict.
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
    return DeclassifyValue(any) != 0;
}

// x2 || y2 of k*P; false (a public verdict) at infinity.
bool SharedBytes(const sm2::Sc& k, const sm2::Affine& p, uint8_t x2y2[64]) {
    sm2::Point s;
    sm2::MulSecret(s, k, p);
    sm2::Affine a;
    const sm2::Limb infinity = sm2::PointToAffine(a, s);
    sm2::AffineToBytes(x2y2, a);
    SecureWipe(&s, sizeof(s));
    SecureWipe(&a, sizeof(a));
    return DeclassifyValue(infinity) == 0;
}

// Constant-time equality of two byte strings; the verdict is public.
bool SameBytes(const uint8_t* a, const uint8_t* b, std::size_t length) {
    uint8_t diff = 0;
    for (std::size_t i = 0; i < length; ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    return DeclassifyValue(diff) == 0;
}

struct CryptSecrets {
    sm2::Sc k;
    sm2::Point p, s;
    sm2::Affine shared;
    uint8_t x2y2[64];
    ~CryptSecrets() { SecureWipe(this, sizeof(*this)); }
};

}  // namespace

bool sm2_encrypt_core(const uint8_t* message, uint32_t length, const sm2::Affine& PB, uint8_t* out,
                      const Sm2ScalarSource& source) {
    WipedBuffer ct(std::size_t{length} + kOverhead);
    if (!ct.Ok()) return false;
    CryptSecrets w;
    for (int attempt = 0; attempt < kMaxNonceAttempts; ++attempt) {
        if (!DrawNonce(source, w.k)) return false;
        // C1 = k*G (public) and (x2, y2) = k*PB, made affine together.
        sm2::MulBase(w.p, w.k);
        sm2::MulSecret(w.s, w.k, PB);
        sm2::Affine c1;
        // k in [1, n - 1]: C1 is never infinity, and k*PB only if PB were.
        const sm2::Limb infinity = sm2::PointPairToAffine(c1, w.shared, w.p, w.s);
        if (DeclassifyValue(infinity) != 0) return false;
        ct.Get()[0] = 0x04;
        sm2::AffineToBytes(ct.Get() + 1, c1);
        Declassify(ct.Get(), kC1Bytes);
        sm2::AffineToBytes(w.x2y2, w.shared);
        sm3_context c3;
        sm3_start(&c3);
        sm3_absorb(&c3, w.x2y2, 32);
        if (!ApplyKeystream(w.x2y2, message, ct.Get() + kC1Bytes, length, true, &c3)) continue;
        sm3_absorb(&c3, w.x2y2 + 32, 32);
        sm3_finish(&c3, ct.Get() + kC1Bytes + length);
        SecureWipe(&c3, sizeof(c3));
        // The message is read to the end: now the output may overwrite it.
        std::memmove(out, ct.Get(), std::size_t{length} + kOverhead);
        return true;
    }
    return false;
}

bool sm2_decrypt_core(const uint8_t* ciphertext, uint32_t length, const uint8_t* privateKey,
                      uint8_t* out) {
    if (length < kOverhead) return false;
    const uint32_t plainLength = length - kOverhead;
    const uint8_t* c2 = ciphertext + kC1Bytes;
    const uint8_t* c3 = ciphertext + kC1Bytes + plainLength;
    // The format byte ciphertext[0] is not examined.
    sm2::Affine C1;
    if (!sm2::AffineFromBytes(C1, ciphertext + 1)) return false;
    CryptSecrets w;
    std::memset(w.x2y2, 0, sizeof(w.x2y2));
    if (privateKey != nullptr) {
        if (!LoadPrivateScalar(w.k, privateKey)) return false;
        if (!SharedBytes(w.k, C1, w.x2y2)) return false;
    }
    // The plaintext waits here until C3 has been checked.
    WipedBuffer plain(plainLength);
    if (!plain.Ok()) return false;
    sm3_context u;
    sm3_start(&u);
    sm3_absorb(&u, w.x2y2, 32);
    const bool keystreamOk = ApplyKeystream(w.x2y2, c2, plain.Get(), plainLength, false, &u);
    sm3_absorb(&u, w.x2y2 + 32, 32);
    uint8_t check[32];
    sm3_finish(&u, check);
    SecureWipe(&u, sizeof(u));
    bool ok = true;
    if (privateKey != nullptr) ok = keystreamOk && SameBytes(check, c3, kC3Bytes);
    if (ok && plainLength != 0) std::memmove(out, plain.Get(), plainLength);
    return ok;
}

namespace {

// Common argument checks of the two decryption exports.
bool DecryptArgumentsOk(const uint8_t* ciphertext, uint16_t length, const uint8_t* plaintext,
                        const uint16_t* plaintextLength) {
    return ciphertext != nullptr && plaintextLength != nullptr &&
           length >= SM2_CIPHERTEXT_OVERHEAD &&
           (plaintext != nullptr || length == SM2_CIPHERTEXT_OVERHEAD);
}

}  // namespace
}  // namespace hc

extern "C" HOSTCRYPT_API int32_t sm2PubKeyEncrypt(const uint8_t* message, uint16_t length,
                                                  uint8_t* ciphertext, uint16_t* ciphertextLength,
                                                  const uint8_t* publicKey) {
    if ((message == nullptr && length != 0) || ciphertext == nullptr ||
        ciphertextLength == nullptr || publicKey == nullptr || length > SM2_MAX_PLAINTEXT_LENGTH)
        return 0;
    hc::sm2::Affine PB;
    if (!hc::sm2::AffineFromBytes(PB, publicKey)) return 0;
    if (!hc::sm2_encrypt_core(message, length, PB, ciphertext)) return 0;
    *ciphertextLength = static_cast<uint16_t>(length + SM2_CIPHERTEXT_OVERHEAD);
    return 1;
}

extern "C" HOSTCRYPT_API int32_t sm2PriKeyDecrypt(const uint8_t* ciphertext, uint16_t length,
                                                  uint8_t* plaintext, uint16_t* plaintextLength,
                                                  const uint8_t* privateKey) {
    if (!hc::DecryptArgumentsOk(ciphertext, length, plaintext, plaintextLength) ||
        privateKey == nullptr)
        return 0;
    *plaintextLength = static_cast<uint16_t>(length - SM2_CIPHERTEXT_OVERHEAD);
    return hc::sm2_decrypt_core(ciphertext, length, privateKey, plaintext) ? 1 : 0;
}

extern "C" HOSTCRYPT_API int32_t sm2PubKeyDecrypt(const uint8_t* ciphertext, uint16_t length,
                                                  uint8_t* plaintext, uint16_t* plaintextLength) {
    if (!hc::DecryptArgumentsOk(ciphertext, length, plaintext, plaintextLength)) return 0;
    *plaintextLength = static_cast<uint16_t>(length - SM2_CIPHERTEXT_OVERHEAD);
    return hc::sm2_decrypt_core(ciphertext, length, nullptr, plaintext) ? 1 : 0;
}
