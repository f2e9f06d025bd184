// SPDX-License-Identifier: Apache-2.0
// The SM2 cores shared by the exports: the identity digest Z, signing and
// verification, encryption and decryption, all on the library's own
// constant-time curve arithmetic (sm2/point.h, sm2/scalar_mult.h).
#pragma once

#include <cstdint>

#include "sm2/point.h"
#include "sm2/scalar.h"

namespace hc {

// The default user identity of GM/T 0009, "1234567812345678".
extern const uint8_t kSm2DefaultId[16];

// a || b || xG || yG, 32 bytes each, as they enter the identity digest Z.
extern const uint8_t kSm2CurveZBytes[128];

// Where the per-operation scalar k comes from.  Normally random_scalar; tests
// supply fixed values to reproduce published examples.  `draw` writes 32
// big-endian bytes in [1, n - 1] and returns false on failure.
struct Sm2ScalarSource {
    bool (*draw)(void* user, uint8_t k[32]);
    void* user;
};
const Sm2ScalarSource& DefaultScalarSource();

// Draws k from `source` into k (plain scalar).  False when the source fails
// or hands out a value outside [1, n - 1]; only that verdict becomes public.
bool DrawNonce(const Sm2ScalarSource& source, sm2::Sc& k);

// k*G, the nonce and the keystream may, with negligible probability, ask
// for a new k (r = 0, r + k = n, s = 0, an all-zero keystream); the bound only
// stops a broken scalar source.
constexpr int kMaxNonceAttempts = 64;

// Z = SM3(ENTL || ID || a || b || xG || yG || X || Y); X and Y are hashed as
// given.  False when the identity's bit length does not fit ENTL's 16 bits or
// the input is too long for one SM3 context.
bool sm2_z_digest(const uint8_t* id, uint32_t idLength, const uint8_t* x, uint32_t xLength,
                  const uint8_t* y, uint32_t yLength, uint8_t z[32]);

// e = SM3(Z || M) with the default identity and the 64-byte public key X || Y.
bool Sm2MessageDigest(const uint8_t publicKey[64], const uint8_t* message, uint32_t length,
                      uint8_t e[32]);

// Signs the digest e with the private scalar d, which the caller has loaded
// and checked to lie in [1, n - 2] (LoadPrivateScalar); writes r || s (64
// bytes).  False only when the scalar source fails.
bool sm2_sign_core(const uint8_t e[32], const sm2::Sc& d, uint8_t signature[64],
                   const Sm2ScalarSource& source = DefaultScalarSource());

// True if r || s is a valid signature of e under the public point PA.
bool sm2_verify_core(const uint8_t e[32], const uint8_t signature[64], const sm2::Affine& PA);

// Writes C1 || C2 || C3 (length + 97 bytes) for the recipient point PB.  `out`
// may be `message` itself or overlap it in any way.
bool sm2_encrypt_core(const uint8_t* message, uint32_t length, const sm2::Affine& PB, uint8_t* out,
                      const Sm2ScalarSource& source = DefaultScalarSource());

// Decrypts C1 || C2 || C3 (length >= 97) into length - 97 bytes at `out`.
// With privateKey null the private scalar is zero: the shared point counts as
// (0, 0) and C3 is not compared.  Nothing is written to `out` on failure.
bool sm2_decrypt_core(const uint8_t* ciphertext, uint32_t length, const uint8_t* privateKey,
                      uint8_t* out);

}  // namespace hc
