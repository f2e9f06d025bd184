// SPDX-License-Identifier: Apache-2.0
// RsaKeyContext: the numbers loaded into one RSA key object (n and e; for the
// private half the Chinese-remainder components p, q, d mod (p-1), d mod (q-1)
// and q^-1 mod p), the size rules of the key-pair record, and the raw
// exponentiations on them.  The arithmetic backend lives behind a private
// implementation object (rsa_key_context.cpp); no backend type shows here.
#pragma once

#include <cstdint>
#include <memory>

#include "hostcrypt/types.h"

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

    // Loads n and e (big-endian, leading zeros allowed).
    //   CKR_OK;
    //   CKR_ARGUMENTS_BAD: a null component with a nonzero length;
    //   CKR_KEY_SIZE_RANGE: a length beyond its record field, or a modulus
    //     shorter than kMinModulusLen bytes;
    //   CKR_HOST_MEMORY: the numbers cannot be held.
    // Any failure leaves nothing loaded.  Loading the same bytes again keeps
    // what was prepared for them (the private half included); different bytes
    // start afresh.
    CSP_RV LoadPublic(const uint8_t* n, uint32_t nLen, const uint8_t* e, uint32_t eLen);

    // Loads d, p, q, d mod (p-1), d mod (q-1), q^-1 mod p.  The private
    // operations use the last five only; d is checked for size and otherwise
    // ignored, and so is e: the exponent that blinding needs comes from the
    // components themselves.  The same codes as LoadPublic, and
    // CKR_KEY_SIZE_RANGE when no public half is loaded.  Components that do not
    // form a key load (CKR_OK) and make every private operation fail.
    CSP_RV LoadPrivate(const uint8_t* d, uint32_t dLen, const uint8_t* p, uint32_t pLen,
                       const uint8_t* q, uint32_t qLen, const uint8_t* dp, uint32_t dpLen,
                       const uint8_t* dq, uint32_t dqLen, const uint8_t* qinv, uint32_t qinvLen);

    // The byte length of the last modulus given (0 before any).
    uint32_t ModulusLength() const { return k_; }
    // k when a usable public key is loaded, else 0.
    uint32_t UsableLength() const { return publicLoaded_ ? k_ : 0; }
    bool PrivateLoaded() const { return publicLoaded_ && privateLoaded_; }

    // out = in^e mod n over k bytes each; false on any failure (in >= n, an
    // even modulus, e = 0, out of memory).
    bool Public(const uint8_t* in, uint8_t* out);
    // out = in^d mod n by the Chinese remainder form, blinded and checked
    // before it is released; false on any failure.  A failure leaves no
    // half-made state: the next call starts from fresh blinding values.
    bool Private(const uint8_t* in, uint8_t* out);

  private:
    struct Numbers;  // the backend's numbers and precomputed values

    void Restart();
    void DropPrivate();

    std::unique_ptr<Numbers> numbers_;
    uint32_t k_ = 0;
    bool publicLoaded_ = false;
    bool privateLoaded_ = false;
};

}  // namespace rsa
}  // namespace hc
