// The SM2 cores shared by the exports: the identity digest Z, signing and
// verification, encryption and decryption.
#pragma once

#include <openssl/bn.h>

#include <cstdint>

#include "sm2/ec_param.h"

namespace hc {

// The default user identity of GM/T 0009, "1234567812345678".
extern const uint8_t kSm2DefaultId[16];

// Where the per-operation scalar k comes from.  Normally random_scalar; tests
// supply fixed values to reproduce published examples.  `draw` writes 32
// big-endian bytes in [1, n - 1] and returns false on failure.
struct Sm2ScalarSource {
    bool (*draw)(void* user, uint8_t k[32]);
    void* user;
};
const Sm2ScalarSource& DefaultScalarSource();

// Z = SM3(ENTL || ID || a || b || xG || yG || X || Y); X and Y are hashed as
// given.  False when the identity's bit length does not fit ENTL's 16 bits or
// the input is too long for one SM3 context.
bool sm2_z_digest(const ec_param* curve, const uint8_t* id, uint32_t idLength, const uint8_t* x,
                  uint32_t xLength, const uint8_t* y, uint32_t yLength, uint8_t z[32]);

// e = SM3(Z || M) with the default identity and the 64-byte public key X || Y.
bool sm2_message_digest(const ec_param* curve, const uint8_t publicKey[64], const uint8_t* message,
                        uint32_t length, uint8_t e[32]);

// Signs the digest e with d (in [1, n - 2]); writes r || s (64 bytes).
bool sm2_sign_core(const ec_param* param, const uint8_t e[32], const BIGNUM* d,
                   uint8_t signature[64], const Sm2ScalarSource& source = DefaultScalarSource());

// True if r || s is a valid signature of e under the public point PA.
bool sm2_verify_core(const ec_param* param, const uint8_t e[32], const uint8_t signature[64],
                     const xy_ecpoint* PA);

// Writes C1 || C2 || C3 (length + 97 bytes) for the recipient point PB.
bool sm2_encrypt_core(const ec_param* param, const uint8_t* message, uint32_t length,
                      const xy_ecpoint* PB, uint8_t* out,
                      const Sm2ScalarSource& source = DefaultScalarSource());

// Decrypts C1 || C2 || C3 (length >= 97) into length - 97 bytes at `out`.
// With d null the private scalar is zero: the shared point counts as (0, 0)
// and C3 is not compared.  Nothing is written to `out` on failure.
bool sm2_decrypt_core(const ec_param* param, const uint8_t* ciphertext, uint32_t length,
                      const BIGNUM* d, uint8_t* out);

// The curve working copy of one export call, released on every path.
class CurveScope {
  public:
    CurveScope() : ok_(ec_param_acquire(&param_)) {}
    ~CurveScope() {
        if (ok_) ec_param_release(&param_);
    }
    CurveScope(const CurveScope&) = delete;
    CurveScope& operator=(const CurveScope&) = delete;
    bool Ok() const { return ok_; }
    const ec_param* Get() const { return &param_; }

  private:
    ec_param param_;
    bool ok_;
};

// Owns a point or key record for the length of a scope.
template <typename T, void (*Free)(T*)>
class Owned {
  public:
    explicit Owned(T* p) : p_(p) {}
    ~Owned() { Free(p_); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_;
};
using OwnedPoint = Owned<xy_ecpoint, xy_ecpoint_free>;
using OwnedKey = Owned<sm2_ec_key, sm2_ec_key_free>;

}  // namespace hc
