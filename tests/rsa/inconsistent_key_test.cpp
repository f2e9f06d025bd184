// SPDX-License-Identifier: Apache-2.0
// Private components that do not form one key are never used to release a
// result: every private operation on them fails with its documented code, and
// none leaves anything on the calling thread's OpenSSL error queue.  The
// public operations, failing or not, leave the queue empty too.
#include <gtest/gtest.h>
#include <openssl/err.h>

#include <cstring>

#include "rsa_test_support.h"

namespace {

using hctest::Bytes;
using rsatest::Key1024;

struct Corruption {
    const char* name;
    uint8_t* (*field)(CSP_RSA_KEY_PAIR&);
    uint32_t at;  // the byte flipped, counted from the field's start
};

const Corruption kCorruptions[] = {
    {"p", [](CSP_RSA_KEY_PAIR& kp) { return kp.prime1; }, 20},
    {"q", [](CSP_RSA_KEY_PAIR& kp) { return kp.prime2; }, 20},
    {"d mod (p-1)", [](CSP_RSA_KEY_PAIR& kp) { return kp.exponent1; }, 20},
    {"d mod (q-1)", [](CSP_RSA_KEY_PAIR& kp) { return kp.exponent2; }, 20},
    {"q^-1 mod p", [](CSP_RSA_KEY_PAIR& kp) { return kp.coefficient; }, 20},
    {"lowest bit of p", [](CSP_RSA_KEY_PAIR& kp) { return kp.prime1 + kp.prime1Len - 1; }, 0},
};

TEST(RsaInconsistentKey, PrivateOperationsFailAndReleaseNothing) {
    const Bytes message = hctest::Ascii("inconsistent");
    const Bytes ciphertext = rsatest::OsslEncrypt(Key1024().pkey, message);
    for (const Corruption& c : kCorruptions) {
        SCOPED_TRACE(c.name);
        CSP_RSA_KEY_PAIR kp = Key1024().minimal;
        c.field(kp)[c.at] ^= 0x01;
        rsatest::KeyHandle h(kp);
        ERR_clear_error();

        CSP_CK_MECHANISM sha1 = {CKM_SHA1_RSA_PKCS, nullptr, 0};
        ASSERT_EQ(Ex_SignInit(&sha1, h.get()), CKR_OK);  // loading checks sizes only
        Bytes out(128, 0xEE);
        uint32_t len = 128;
        EXPECT_EQ(Ex_Sign(h.get(), message.data(), static_cast<uint32_t>(message.size()),
                          out.data(), &len),
                  CKR_GENERAL_ERROR);

        CSP_CK_MECHANISM pkcs = {CKM_RSA_PKCS, nullptr, 0};
        ASSERT_EQ(Ex_DecryptInit(&pkcs, h.get()), CKR_OK);
        len = 128;
        EXPECT_EQ(Ex_Decrypt(h.get(), ciphertext.data(), 128, out.data(), &len), CKR_GENERAL_ERROR);

        CSP_CK_MECHANISM raw = {CKM_RSA_X_509, nullptr, 0};
        ASSERT_EQ(Ex_DecryptInit(&raw, h.get()), CKR_OK);
        len = 128;
        EXPECT_EQ(Ex_Decrypt(h.get(), ciphertext.data(), 128, out.data(), &len),
                  CKR_ENCRYPTED_DATA_INVALID);
        EXPECT_EQ(Ex_RsaCheckKeyPair(&kp), 0);
        EXPECT_EQ(ERR_peek_error(), 0u) << "an error left on the thread's queue";
    }
}

TEST(RsaInconsistentKey, PublicOperationsLeaveTheErrorQueueEmpty) {
    rsatest::KeyHandle h(Key1024().minimal);
    ERR_clear_error();
    CSP_CK_MECHANISM raw = {CKM_RSA_X_509, nullptr, 0};
    ASSERT_EQ(Ex_EncryptInit(&raw, h.get()), CKR_OK);
    const Bytes aboveN(128, 0xFF);  // not below n: refused
    Bytes out(128);
    uint32_t len = 128;
    EXPECT_EQ(Ex_Encrypt(h.get(), aboveN.data(), 128, out.data(), &len), CKR_GENERAL_ERROR);
    CSP_CK_MECHANISM sha1 = {CKM_SHA1_RSA_PKCS, nullptr, 0};
    ASSERT_EQ(Ex_VerifyInit(&sha1, h.get()), CKR_OK);
    EXPECT_EQ(Ex_Verify(h.get(), aboveN.data(), 128, aboveN.data(), 128), CKR_GENERAL_ERROR);
    EXPECT_EQ(ERR_peek_error(), 0u);

    // An even modulus loads and fails every operation.
    CSP_RSA_KEY_PAIR even = Key1024().minimal;
    even.modulus[even.modulusLen - 1] &= 0xFE;
    rsatest::KeyHandle e(even);
    ASSERT_EQ(Ex_EncryptInit(&raw, e.get()), CKR_OK);
    Bytes small(128, 0);
    small[127] = 2;
    len = 128;
    EXPECT_EQ(Ex_Encrypt(e.get(), small.data(), 128, out.data(), &len), CKR_GENERAL_ERROR);
    EXPECT_EQ(ERR_peek_error(), 0u);
}

}  // namespace
