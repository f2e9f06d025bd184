// SPDX-License-Identifier: Apache-2.0
// Fixed-key known answers (tests/data/rsa): a deterministic signature and a
// ciphertext made by OpenSSL's command line, through the handle-based calls.
#include <gtest/gtest.h>

#include <cstring>

#include "rsa_test_support.h"

namespace {

using hctest::Bytes;

TEST(RsaKnownAnswers, OpenSslVectors) {
    hctest::RunVectorFile("rsa/pkcs1_v15_openssl_1024.txt", [](hctest::VectorCase& c) {
        const CSP_RSA_KEY_PAIR kp = rsatest::KeyPairFromCase(c);
        // The test fixes the mechanism in code, so a case for another one must stop here and not
        // fail later as a wrong signature.
        ASSERT_EQ(c.Get("Mechanism"), "SHA256_RSA_PKCS");
        const Bytes message = c.GetHex("Message"), signature = c.GetHex("Signature");
        const Bytes ciphertext = c.GetHex("Ciphertext"), plaintext = c.GetHex("Plaintext");

        rsatest::KeyHandle h(kp);
        CSP_CK_MECHANISM sha256 = {CKM_SHA256_RSA_PKCS, nullptr, 0};
        ASSERT_EQ(Ex_SignInit(&sha256, h.get()), CKR_OK);
        // The file's key is 1024 bits, hence 128 bytes for the signature, the ciphertext and the
        // largest possible plaintext.
        Bytes sig(128);
        uint32_t len = 128;
        ASSERT_EQ(Ex_Sign(h.get(), message.data(), static_cast<uint32_t>(message.size()),
                          sig.data(), &len),
                  CKR_OK);
        EXPECT_EQ(sig, signature);
        // Verification runs on the signature from the file, not on the one just made, so it does
        // not depend on the signing step.
        ASSERT_EQ(Ex_VerifyInit(&sha256, h.get()), CKR_OK);
        EXPECT_EQ(Ex_Verify(h.get(), message.data(), static_cast<uint32_t>(message.size()),
                            signature.data(), 128),
                  CKR_OK);

        CSP_CK_MECHANISM pkcs = {CKM_RSA_PKCS, nullptr, 0};
        ASSERT_EQ(Ex_DecryptInit(&pkcs, h.get()), CKR_OK);
        Bytes plain(128);
        // The signing call used len for its output, so it must be set to the buffer's capacity
        // again.
        len = 128;
        ASSERT_EQ(Ex_Decrypt(h.get(), ciphertext.data(), 128, plain.data(), &len), CKR_OK);
        // Padding makes the plaintext shorter than the block; the unused tail has to go before the
        // vectors are compared.
        plain.resize(len);
        EXPECT_EQ(plain, plaintext);
        EXPECT_EQ(Ex_RsaCheckKeyPair(&kp), 1);
    });
}

}  // namespace
