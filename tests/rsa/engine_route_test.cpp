// SPDX-License-Identifier: Apache-2.0
// CKM_RSA_PKCS and CKM_RSA_X_509 through the encrypt/decrypt engine,
// cross-checked with OpenSSL.
#include <gtest/gtest.h>

#include "common/length_query.h"
#include "rsa_test_support.h"

namespace {

using hctest::Bytes;
using rsatest::Key1024;
using rsatest::Key2048;
using rsatest::KeyHandle;

CSP_CK_MECHANISM Mech(uint32_t type) { return CSP_CK_MECHANISM{type, nullptr, 0}; }

Bytes EngineEncrypt(CSP_HANDLE h, uint32_t mech, const Bytes& data) {
    CSP_CK_MECHANISM m = Mech(mech);
    EXPECT_EQ(Ex_EncryptInit(&m, h), CKR_OK);
    CSP_RV rv = CKR_OK;
    const Bytes out = hctest::CallWithLengthQuery(
        [&](uint8_t* o, uint32_t* len) {
            return Ex_Encrypt(h, data.data(), static_cast<uint32_t>(data.size()), o, len);
        },
        &rv);
    EXPECT_EQ(rv, CKR_OK);
    return out;
}

CSP_RV EngineDecrypt(CSP_HANDLE h, uint32_t mech, const Bytes& in, Bytes& out) {
    CSP_CK_MECHANISM m = Mech(mech);
    EXPECT_EQ(Ex_DecryptInit(&m, h), CKR_OK);
    CSP_RV rv = CKR_OK;
    out = hctest::CallWithLengthQuery(
        [&](uint8_t* o, uint32_t* len) {
            const CSP_RV r = Ex_Decrypt(h, in.data(), static_cast<uint32_t>(in.size()), o, len);
            if (o == nullptr) {
                EXPECT_EQ(r, CKR_OK) << "the length query";
            }
            return r;
        },
        &rv);
    return rv;
}

TEST(RsaEngine, Pkcs1CiphertextsCrossBothWays) {
    for (const rsatest::TestKey* key : {&Key1024(), &Key2048()}) {
        for (const CSP_RSA_KEY_PAIR* kp : {&key->minimal, &key->padded}) {
            KeyHandle h(*kp);
            for (uint32_t len : {1u, 16u, key->k - 11}) {
                SCOPED_TRACE(len);
                const Bytes data = hctest::PseudoRandom(len, len);
                Bytes plain;
                ASSERT_EQ(EngineDecrypt(h.get(), CKM_RSA_PKCS,
                                        rsatest::OsslEncrypt(key->pkey, data), plain),
                          CKR_OK);
                EXPECT_EQ(plain, data);
                const Bytes ours = EngineEncrypt(h.get(), CKM_RSA_PKCS, data);
                ASSERT_EQ(ours.size(), key->k);
                ASSERT_TRUE(rsatest::OsslDecrypt(key->pkey, ours, plain));
                EXPECT_EQ(plain, data);
            }
        }
    }
}

TEST(RsaEngine, RawRsaAgreesBothWays) {
    KeyHandle h(Key2048().minimal);
    Bytes block = hctest::PseudoRandom(256, 17);
    block[0] = 0x3F;
    const Bytes ours = EngineEncrypt(h.get(), CKM_RSA_X_509, block);
    EXPECT_EQ(ours, rsatest::OsslRawPublic(Key2048().pkey, block));
    Bytes back;
    ASSERT_EQ(EngineDecrypt(h.get(), CKM_RSA_X_509, ours, back), CKR_OK);
    EXPECT_EQ(back, block);
    ASSERT_EQ(EngineDecrypt(h.get(), CKM_RSA_X_509, block, back), CKR_OK);
    EXPECT_EQ(back, rsatest::OsslRawPrivate(Key2048().pkey, block));
}

TEST(RsaEngine, MultiPartCallsAndEndedOperations) {
    KeyHandle h(Key1024().minimal);
    CSP_CK_MECHANISM pkcs = Mech(CKM_RSA_PKCS), raw = Mech(CKM_RSA_X_509);
    uint8_t buf[256];
    uint32_t len = sizeof buf;
    ASSERT_EQ(Ex_EncryptInit(&pkcs, h.get()), CKR_OK);
    EXPECT_EQ(Ex_EncryptUpdate(h.get(), buf, 16, buf, &len), CKR_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(Ex_EncryptFinal(h.get(), buf, &len), CKR_MECHANISM_INVALID);
    ASSERT_EQ(Ex_DecryptInit(&pkcs, h.get()), CKR_OK);
    EXPECT_EQ(Ex_DecryptUpdate(h.get(), buf, 128, buf, &len), CKR_MECHANISM_INVALID);
    EXPECT_EQ(Ex_DecryptFinal(h.get(), buf, &len), CKR_MECHANISM_INVALID);

    // Raw data not one modulus long: CKR_GENERAL_ERROR, and the encryption is over.
    ASSERT_EQ(Ex_EncryptInit(&raw, h.get()), CKR_OK);
    len = sizeof buf;
    EXPECT_EQ(Ex_Encrypt(h.get(), buf, 100, buf, &len), CKR_GENERAL_ERROR);
    EXPECT_EQ(Ex_Encrypt(h.get(), buf, 128, buf, &len), CKR_OPERATION_NOT_INITIALIZED);

    // A length query and a short buffer keep the decryption.
    const Bytes cipher = rsatest::OsslEncrypt(Key1024().pkey, hctest::Ascii("kept"));
    ASSERT_EQ(Ex_DecryptInit(&pkcs, h.get()), CKR_OK);
    len = 0;
    EXPECT_EQ(Ex_Decrypt(h.get(), cipher.data(), 128, nullptr, &len), CKR_OK);
    EXPECT_EQ(len, 128u);
    len = 10;
    EXPECT_EQ(Ex_Decrypt(h.get(), cipher.data(), 128, buf, &len), CKR_BUFFER_TOO_SMALL);
    len = sizeof buf;
    ASSERT_EQ(Ex_Decrypt(h.get(), cipher.data(), 128, buf, &len), CKR_OK);
    EXPECT_EQ(Bytes(buf, buf + len), hctest::Ascii("kept"));

    // A ciphertext that does not unpad ends the decryption.
    Bytes junk(128, 0x42);
    ASSERT_EQ(Ex_DecryptInit(&pkcs, h.get()), CKR_OK);
    len = sizeof buf;
    EXPECT_EQ(Ex_Decrypt(h.get(), junk.data(), 128, buf, &len), CKR_GENERAL_ERROR);
    EXPECT_EQ(Ex_Decrypt(h.get(), cipher.data(), 128, buf, &len), CKR_OPERATION_NOT_INITIALIZED);
}

TEST(RsaEngine, StartsRefuseRecordsWithoutAFittingKeyPair) {
    CSP_CK_MECHANISM pkcs = Mech(CKM_RSA_PKCS);
    CSP_CK_MECHANISM gen = Mech(CKM_AES_KEY_GEN);
    CSP_HANDLE aes = 0;
    ASSERT_EQ(Ex_GenKey(&gen, &aes, 0), CKR_OK);
    EXPECT_EQ(Ex_EncryptInit(&pkcs, aes), CKR_KEY_TYPE_INCONSISTENT);
    EXPECT_EQ(Ex_DecryptInit(&pkcs, aes), CKR_KEY_TYPE_INCONSISTENT);
    Ex_DelKey(aes);

    CSP_RSA_KEY_PAIR bad = Key1024().minimal;
    bad.modulusLen = 261;
    KeyHandle h(bad);
    EXPECT_EQ(Ex_EncryptInit(&pkcs, h.get()), CKR_KEY_SIZE_RANGE);
    EXPECT_EQ(Ex_DecryptInit(&pkcs, h.get()), CKR_KEY_SIZE_RANGE);
    bad = Key1024().minimal;
    bad.modulusLen = 11;
    KeyHandle tiny(bad);
    EXPECT_EQ(Ex_EncryptInit(&pkcs, tiny.get()), CKR_KEY_SIZE_RANGE);
    EXPECT_EQ(Ex_DecryptInit(&pkcs, tiny.get()), CKR_KEY_SIZE_RANGE);
}

}  // namespace
