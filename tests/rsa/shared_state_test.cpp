// SPDX-License-Identifier: Apache-2.0
// Encryption, decryption, signing and verification share one record's
// mechanism copy, current key and pending bytes.  A start of one family ends
// a running operation of the other (it cannot serve both); a refused start
// changes nothing, so the running operation goes on as if it had not come.
#include <gtest/gtest.h>

#include "cipher_test_util.h"
#include "rsa_test_support.h"

namespace {

using hctest::Bytes;

// A handle with an AES key and, on the same record, a key pair.
class AesAndKeyPair {
  public:
    AesAndKeyPair() : aes_(CKM_AES_KEY_GEN, hctest::PseudoRandom(16, 81)) {
        CSP_HANDLE h = aes_.get();
        EXPECT_EQ(Ex_SetKeyPair(&rsatest::Key1024().minimal, &h), CKR_OK);
        EXPECT_EQ(h, aes_.get());
    }
    CSP_HANDLE get() const { return aes_.get(); }

  private:
    ctest::KeyHandle aes_;
};

CSP_CK_MECHANISM Mech(uint32_t type) { return CSP_CK_MECHANISM{type, nullptr, 0}; }

// Starts of the sign family that are refused before they change anything.
TEST(SharedState, RefusedSignStartLeavesTheEncryptionRunning) {
    const Bytes data = hctest::PseudoRandom(40, 82), iv(16, 0x11);
    struct Case {
        const char* name;
        bool verify;
        CSP_CK_MECHANISM m;
    };
    const Case cases[] = {
        {"sign, null parameter of 4 bytes", false, {CKM_SHA1_RSA_PKCS, nullptr, 4}},
        {"verify, null parameter of 4 bytes", true, {CKM_SHA256_RSA_PKCS, nullptr, 4}},
        {"sign, raw, null parameter of 1 byte", false, {CKM_RSA_X_509, nullptr, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AesAndKeyPair h;
        ctest::Mechanism cbc(CKM_AES_CBC_PAD, iv);
        const Bytes want = ctest::EncryptOnce(h.get(), cbc, data);
        ASSERT_EQ(Ex_EncryptInit(cbc.get(), h.get()), CKR_OK);
        Bytes out(64);
        uint32_t first = 64;
        ASSERT_EQ(Ex_EncryptUpdate(h.get(), data.data(), 20, out.data(), &first), CKR_OK);
        CSP_CK_MECHANISM m = c.m;
        EXPECT_EQ(c.verify ? Ex_VerifyInit(&m, h.get()) : Ex_SignInit(&m, h.get()),
                  CKR_ARGUMENTS_BAD);
        uint32_t second = 64 - first;
        ASSERT_EQ(Ex_EncryptUpdate(h.get(), data.data() + 20, 20, out.data() + first, &second),
                  CKR_OK);
        uint32_t last = 64 - first - second;
        ASSERT_EQ(Ex_EncryptFinal(h.get(), out.data() + first + second, &last), CKR_OK);
        out.resize(first + second + last);
        EXPECT_EQ(out, want);
    }
}

// A refused encryption start leaves a running signature: it still signs the
// whole message.
TEST(SharedState, RefusedCipherStartLeavesTheSignatureRunning) {
    AesAndKeyPair h;
    const Bytes data = hctest::Ascii("the message that is signed in two parts");
    const Bytes want = rsatest::OsslSign(rsatest::Key1024().pkey, "SHA256", data);
    CSP_CK_MECHANISM sha256 = Mech(CKM_SHA256_RSA_PKCS);
    ASSERT_EQ(Ex_SignInit(&sha256, h.get()), CKR_OK);
    ASSERT_EQ(Ex_SignUpdate(h.get(), data.data(), 10), CKR_OK);
    CSP_CK_MECHANISM broken{CKM_AES_ECB, nullptr, 8};
    EXPECT_EQ(Ex_EncryptInit(&broken, h.get()), CKR_ARGUMENTS_BAD);
    uint8_t fifteen[15] = {0};
    CSP_CK_MECHANISM shortIv{CKM_AES_CBC, fifteen, 15};
    EXPECT_EQ(Ex_DecryptInit(&shortIv, h.get()), CKR_MECHANISM_INVALID);
    ASSERT_EQ(Ex_SignUpdate(h.get(), data.data() + 10, static_cast<uint32_t>(data.size() - 10)),
              CKR_OK);
    Bytes sig(128);
    uint32_t len = 128;
    ASSERT_EQ(Ex_SignFinal(h.get(), sig.data(), &len), CKR_OK);
    EXPECT_EQ(sig, want);
}

// A successful start of one family ends a running operation of the other:
// the cipher calls answer CKR_OPERATION_NOT_INITIALIZED, the sign and verify
// calls CKR_MECHANISM_INVALID (their answer for an ended operation).
TEST(SharedState, StartOfOneFamilyEndsTheOther) {
    const Bytes data = hctest::PseudoRandom(32, 83);
    uint8_t out[64];
    uint32_t len = sizeof out;
    ctest::Mechanism ecb(CKM_AES_ECB);
    CSP_CK_MECHANISM sha1 = Mech(CKM_SHA1_RSA_PKCS), pkcs = Mech(CKM_RSA_PKCS);
    {
        SCOPED_TRACE("sign start during an encryption");
        AesAndKeyPair h;
        ASSERT_EQ(Ex_EncryptInit(ecb.get(), h.get()), CKR_OK);
        ASSERT_EQ(Ex_EncryptUpdate(h.get(), data.data(), 8, out, &len), CKR_OK);
        ASSERT_EQ(Ex_SignInit(&sha1, h.get()), CKR_OK);
        len = sizeof out;
        EXPECT_EQ(Ex_EncryptUpdate(h.get(), data.data(), 16, out, &len),
                  CKR_OPERATION_NOT_INITIALIZED);
        EXPECT_EQ(Ex_EncryptFinal(h.get(), out, &len), CKR_OPERATION_NOT_INITIALIZED);
        EXPECT_EQ(Ex_Encrypt(h.get(), data.data(), 16, out, &len), CKR_OPERATION_NOT_INITIALIZED);
        // The signature itself is whole.
        Bytes sig(128);
        len = 128;
        ASSERT_EQ(Ex_Sign(h.get(), data.data(), 32, sig.data(), &len), CKR_OK);
        EXPECT_TRUE(rsatest::OsslVerify(rsatest::Key1024().pkey, "SHA1", data, sig));
    }
    {
        SCOPED_TRACE("verify start during a decryption");
        AesAndKeyPair h;
        ASSERT_EQ(Ex_DecryptInit(ecb.get(), h.get()), CKR_OK);
        ASSERT_EQ(Ex_VerifyInit(&pkcs, h.get()), CKR_OK);
        len = sizeof out;
        EXPECT_EQ(Ex_DecryptUpdate(h.get(), data.data(), 16, out, &len),
                  CKR_OPERATION_NOT_INITIALIZED);
        EXPECT_EQ(Ex_Decrypt(h.get(), data.data(), 16, out, &len), CKR_OPERATION_NOT_INITIALIZED);
    }
    {
        // A sign start with a mechanism of another type is stored as it is
        // (the next sign call ends it with CKR_MECHANISM_INVALID), so it ends
        // the encryption too.
        SCOPED_TRACE("sign start with an unknown mechanism during an encryption");
        AesAndKeyPair h;
        ASSERT_EQ(Ex_EncryptInit(ecb.get(), h.get()), CKR_OK);
        CSP_CK_MECHANISM iso = Mech(0x2);
        EXPECT_EQ(Ex_SignInit(&iso, h.get()), CKR_MECHANISM_INVALID);
        len = sizeof out;
        EXPECT_EQ(Ex_EncryptUpdate(h.get(), data.data(), 16, out, &len),
                  CKR_OPERATION_NOT_INITIALIZED);
        EXPECT_EQ(Ex_Sign(h.get(), data.data(), 16, out, &len), CKR_MECHANISM_INVALID);
    }
    for (const bool decrypt : {false, true}) {
        SCOPED_TRACE(decrypt ? "decryption start during a signature"
                             : "encryption start during a signature");
        AesAndKeyPair h;
        ASSERT_EQ(Ex_SignInit(&sha1, h.get()), CKR_OK);
        ASSERT_EQ(Ex_SignUpdate(h.get(), data.data(), 8), CKR_OK);
        ASSERT_EQ(decrypt ? Ex_DecryptInit(ecb.get(), h.get()) : Ex_EncryptInit(ecb.get(), h.get()),
                  CKR_OK);
        len = sizeof out;
        EXPECT_EQ(Ex_SignFinal(h.get(), out, &len), CKR_MECHANISM_INVALID);
        len = sizeof out;
        EXPECT_EQ(Ex_Sign(h.get(), data.data(), 8, out, &len), CKR_MECHANISM_INVALID);
        // The cipher operation runs as started.
        len = sizeof out;
        const Bytes block(data.begin(), data.begin() + 16);
        EXPECT_EQ(decrypt ? Ex_Decrypt(h.get(), block.data(), 16, out, &len)
                          : Ex_Encrypt(h.get(), block.data(), 16, out, &len),
                  CKR_OK);
        EXPECT_EQ(len, 16u);
    }
    {
        SCOPED_TRACE("encryption start during a verification");
        AesAndKeyPair h;
        const Bytes sig = rsatest::OsslSign(rsatest::Key1024().pkey, "SHA1", data);
        ASSERT_EQ(Ex_VerifyInit(&sha1, h.get()), CKR_OK);
        ASSERT_EQ(Ex_EncryptInit(ecb.get(), h.get()), CKR_OK);
        EXPECT_EQ(Ex_Verify(h.get(), data.data(), 32, sig.data(), 128), CKR_MECHANISM_INVALID);
    }
}

}  // namespace
