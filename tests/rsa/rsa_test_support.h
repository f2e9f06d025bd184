// SPDX-License-Identifier: Apache-2.0
// Test keys made by OpenSSL (an independent implementation) and the OpenSSL
// operations that the RSA tests compare against.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>

#include "common/key_handle.h"
#include "common/test_util.h"
#include "hostcrypt/hostcrypt.h"

namespace rsatest {

using hctest::Bytes;
using hctest::KeyHandle;

// An OpenSSL RSA key and the same key as a key-pair record.
struct TestKey {
    EVP_PKEY* pkey = nullptr;
    CSP_RSA_KEY_PAIR minimal{};  // every component at its minimal length
    CSP_RSA_KEY_PAIR padded{};   // components one byte longer, with a leading 00
    uint32_t k = 0;
};

// Keys generated once per test binary: 1024 and 2048 bits, e = 65537.
const TestKey& Key1024();
const TestKey& Key2048();

// A key-pair record from a vector case's N, E, D, P, Q, DP, DQ and QInv
// attributes (hex, big-endian); bits from the length of N.
CSP_RSA_KEY_PAIR KeyPairFromCase(hctest::VectorCase& c);

// A key-pair record of an OpenSSL key; `extraZeros` leading zero bytes in
// front of every component.
CSP_RSA_KEY_PAIR RecordOf(EVP_PKEY* pkey, uint32_t extraZeros);
// An OpenSSL key from a record (minimal or padded components); null if the
// record cannot be imported.  Free with EVP_PKEY_free.
EVP_PKEY* PkeyOf(const CSP_RSA_KEY_PAIR& kp);
// OpenSSL's pairwise and private-key checks of a record.
bool OpenSslAcceptsKeyPair(const CSP_RSA_KEY_PAIR& kp);

// RSASSA-PKCS1-v1_5 with OpenSSL; mdName as in EVP_get_digestbyname.
Bytes OsslSign(EVP_PKEY* pkey, const char* mdName, const Bytes& data);
bool OsslVerify(EVP_PKEY* pkey, const char* mdName, const Bytes& data, const Bytes& sig);
// RSAES-PKCS1-v1_5 with OpenSSL.
Bytes OsslEncrypt(EVP_PKEY* pkey, const Bytes& data);
bool OsslDecrypt(EVP_PKEY* pkey, const Bytes& ciphertext, Bytes& plain);
// Raw RSA with OpenSSL: input of exactly k bytes below n.
Bytes OsslRawPublic(EVP_PKEY* pkey, const Bytes& block);
Bytes OsslRawPrivate(EVP_PKEY* pkey, const Bytes& block);

// The k-byte type-1 block 00 01 FF.. 00 data.
Bytes Type1Block(const Bytes& data, uint32_t k);

}  // namespace rsatest
