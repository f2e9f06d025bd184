// RsaKeyContext: one mbed TLS RSA context holding the components loaded into
// an RSA key object, with the size rules of the key-pair record and the
// generator that blinds every private-key exponentiation.
#pragma once

#include <mbedtls/rsa.h>

#include <cstdint>
#include <memory>

#include "hostcrypt/types.h"
#include "random/random.h"

namespace hc {
namespace rsa {

// The widest component field of the record and the widest public exponent.
constexpr uint32_t kMaxComponentLen = CSP_RSA_COMPONENT_MAX;
constexpr uint32_t kMaxPublicExponentLen = 4;
// The shortest modulus the operations take: k - 11 must leave at least one
// data byte in a PKCS#1 v1.5 block.
constexpr uint32_t kMinModulusLen = 12;

class RsaKeyContext {
  public:
    RsaKeyContext();
    ~RsaKeyContext();
    RsaKeyContext(const RsaKeyContext&) = delete;
    RsaKeyContext& operator=(const RsaKeyContext&) = delete;

    // Loads n and e (big-endian, leading zeros allowed).  CKR_KEY_SIZE_RANGE
    // when a length exceeds its record field or the modulus is shorter than
    // kMinModulusLen bytes; CKR_HOST_MEMORY when the numbers cannot be held.
    // Loading the same values again keeps what mbed TLS cached for them;
    // different values start from a fresh context.
    CSP_RV LoadPublic(const uint8_t* n, uint32_t nLen, const uint8_t* e, uint32_t eLen);

    // Loads d, p, q, d mod (p-1), d mod (q-1), q^-1 mod p.  Needs a loaded
    // public part (CKR_KEY_SIZE_RANGE otherwise); the same codes as LoadPublic.
    CSP_RV LoadPrivate(const uint8_t* d, uint32_t dLen, const uint8_t* p, uint32_t pLen,
                       const uint8_t* q, uint32_t qLen, const uint8_t* dp, uint32_t dpLen,
                       const uint8_t* dq, uint32_t dqLen, const uint8_t* qinv, uint32_t qinvLen);

    // The byte length of the last modulus given (0 before any).
    uint32_t ModulusLength() const { return k_; }
    // k when a usable public key is loaded, else 0.
    uint32_t UsableLength() const { return publicLoaded_ ? k_ : 0; }
    bool PrivateLoaded() const { return publicLoaded_ && privateLoaded_; }

    // out = in^e mod n over k bytes each; false on any failure (in >= n ...).
    bool Public(const uint8_t* in, uint8_t* out);
    // out = in^d mod n by the Chinese remainder form, blinded; false on failure.
    bool Private(const uint8_t* in, uint8_t* out);
    // PKCS#1 v1.5 encryption (block type 2) of len <= k - 11 bytes into k
    // bytes, the padding drawn from a generator started for this block.
    bool Pkcs1Encrypt(const uint8_t* data, uint32_t len, uint8_t* out);

    // The loaded context, for key checks and generation.
    mbedtls_rsa_context* Raw() { return &ctx_; }

  private:
    void Restart();

    mbedtls_rsa_context ctx_;
    uint32_t k_ = 0;
    bool publicLoaded_ = false;
    bool privateLoaded_ = false;
    // Started at the first private operation on a loaded key and kept for that
    // key: mbed TLS draws fresh blinding values from it at every operation.
    std::unique_ptr<hc::RandomSource> blinding_;
};

}  // namespace rsa
}  // namespace hc
