// SPDX-License-Identifier: Apache-2.0
// OpenSSL's EVP SM2 and SM3 as the independent reference of the SM2 tests,
// and the DER forms it uses (signatures and ciphertexts) converted to and from
// the fixed layouts of this library.
#pragma once

#include <openssl/evp.h>

#include <memory>

#include "common/test_util.h"

namespace sm2ref {

using hctest::Bytes;

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// SM3 of `data` through EVP.
Bytes Sm3(const Bytes& data);

// A fresh OpenSSL SM2 key pair; the private key (32 bytes) and X || Y.
Pkey GenerateKey(Bytes& privateKey, Bytes& publicKey);
// An EVP key from a 32-byte private key and its 64-byte public key.
Pkey KeyFromBytes(const Bytes& privateKey, const Bytes& publicKey);
// An EVP public key from 64 bytes X || Y.
Pkey PublicKeyFromBytes(const Bytes& publicKey);

// EVP_DigestSign / EVP_DigestVerify with SM3 and the default identity, DER signatures.
Bytes SignDer(EVP_PKEY* key, const Bytes& message);
bool VerifyDer(EVP_PKEY* key, const Bytes& message, const Bytes& der);

// ECDSA-Sig-Value DER <-> r || s.
Bytes DerToRs(const Bytes& der);
Bytes RsToDer(const Bytes& rs);

// EVP_PKEY_encrypt / decrypt (SM3), DER SM2 ciphertexts.
Bytes EncryptDer(EVP_PKEY* key, const Bytes& message);
bool DecryptDer(EVP_PKEY* key, const Bytes& der, Bytes& message);

// SEQUENCE { x INTEGER, y INTEGER, C3 OCTET STRING, C2 OCTET STRING } <-> C1 || C2 || C3.
Bytes DerToC1C2C3(const Bytes& der);
Bytes C1C2C3ToDer(const Bytes& ciphertext);

}  // namespace sm2ref
