// SPDX-License-Identifier: Apache-2.0
// OpenSSL's EVP SM2 keys and signatures without any test framework, so that
// the SM2 tests (through common/openssl_ref.h) and the SM2 benchmark build
// their reference side from one piece of code.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sm2ref {

// The default user identity of GM/T 0009, as OpenSSL's SM2 takes it.
extern const char kDefaultIdText[17];

// An EVP SM2 key from a 32-byte private key and its 64-byte X || Y public key.
// With `publicKey` null the public point is derived from the private key here
// (one scalar multiplication on OpenSSL's built-in curve); with `privateKey`
// null the key is a public key only.  Null when OpenSSL refuses the values.
EVP_PKEY* ImportKey(const uint8_t* privateKey, const uint8_t* publicKey);

// EVP_DigestSign with SM3 and the default identity: the DER signature of
// `message` into `der`.  False when OpenSSL fails.
bool SignDerInto(EVP_PKEY* key, const uint8_t* message, std::size_t length,
                 std::vector<uint8_t>& der);

}  // namespace sm2ref
