// SPDX-License-Identifier: Apache-2.0
// Key generation and key values: Ex_GenKey, Ex_SetKey, Ex_GetKey.
#include <gtest/gtest.h>

#include "api/key_generation.h"
#include "cipher_test_util.h"
#include "core/context.h"
#include "core/secret_key.h"

namespace {

using ctest::Bytes;

TEST(Keys, GeneratedLengthsAndClasses) {
    struct GenCase {
        uint32_t mechanism;
        uint32_t length;
        const wchar_t* className;
        uint32_t cipher;  // a mechanism the key works with
    };
    const GenCase cases[] = {
        {CKM_DES3_KEY_GEN, 24, L"3DES Object", CKM_DES3_ECB},
        {CKM_AES_KEY_GEN, 16, L"AES Object", CKM_AES_ECB},
        {CKM_GENERIC_SECRET_KEY_GEN, 16, L"AES Object", CKM_AES_ECB},
        {CKM_RC2_KEY_GEN, 8, L"RC2 Object", CKM_RC2_ECB},
        {CKM_RC4_KEY_GEN, 8, L"RC4 Object", CKM_RC4},
        {CKM_DES_KEY_GEN, 8, L"DES Object", CKM_DES_ECB},
    };
    for (const GenCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mechanism);
        CSP_CK_MECHANISM gen{c.mechanism, nullptr, 0};
        CSP_HANDLE a = 0, b = 0;
        // The bit count is not read for secret keys.
        ASSERT_EQ(Ex_GenKey(&gen, &a, 0), CKR_OK);
        ASSERT_EQ(Ex_GenKey(&gen, &b, 12345), CKR_OK);
        CSP_KEY_VALUE va{}, vb{};
        ASSERT_EQ(Ex_GetKey(a, &va), CKR_OK);
        ASSERT_EQ(Ex_GetKey(b, &vb), CKR_OK);
        EXPECT_EQ(va.ulValueLen, c.length);
        EXPECT_EQ(vb.ulValueLen, c.length);
        EXPECT_NE(Bytes(va.pValue, va.pValue + va.ulValueLen),
                  Bytes(vb.pValue, vb.pValue + vb.ulValueLen));
        CContextObj* record = FindContext(a);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->pSecretKey, nullptr);
        EXPECT_STREQ(record->pSecretKey->DisplayName(), c.className);
        CSP_RV rv;
        ctest::EncryptOnce(a, ctest::Mechanism(c.cipher), Bytes(16, 1), &rv);
        EXPECT_EQ(rv, CKR_OK);
        EXPECT_EQ(Ex_DelKey(a), CKR_OK);
        EXPECT_EQ(Ex_DelKey(b), CKR_OK);
    }
}

TEST(Keys, RefusedMechanismsLeaveNothing) {
    struct BadCase {
        uint32_t mechanism;
        CSP_RV rv;
    };
    const BadCase cases[] = {
        {CKM_DES2_KEY_GEN, CKR_ATTRIBUTE_TYPE_INVALID},
        {CKM_VENDOR_A_KEY_GEN, CKR_ATTRIBUTE_TYPE_INVALID},
        {CKM_VENDOR_B_KEY_GEN, CKR_ATTRIBUTE_TYPE_INVALID},
        {CKM_RC2_ECB, CKR_MECHANISM_INVALID},
        {CKM_AES_CBC, CKR_MECHANISM_INVALID},
        {0x12345678, CKR_MECHANISM_INVALID},
    };
    for (const BadCase& c : cases) {
        const std::size_t before = hc::LiveContextCount();
        CSP_CK_MECHANISM gen{c.mechanism, nullptr, 0};
        CSP_HANDLE h = 0xABCD;
        EXPECT_EQ(Ex_GenKey(&gen, &h, 0), c.rv) << std::hex << c.mechanism;
        EXPECT_EQ(h, 0xABCDu);
        EXPECT_EQ(hc::LiveContextCount(), before);
    }
    CSP_HANDLE h = 0;
    CSP_CK_MECHANISM gen{CKM_AES_KEY_GEN, nullptr, 0};
    EXPECT_EQ(Ex_GenKey(nullptr, &h, 0), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_GenKey(&gen, nullptr, 0), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(hc::api::GenerateKeyOnRecord(nullptr, &gen, 0), CKR_ARGUMENTS_BAD);
}

TEST(Keys, SetAndGet) {
    ctest::KeyHandle h(CKM_AES_KEY_GEN);
    Bytes value = hctest::PseudoRandom(32, 61);
    CSP_KEY_VALUE in{value.data(), 32};
    ASSERT_EQ(Ex_SetKey(h.get(), &in), CKR_OK);
    value[0] ^= 0xFF;  // the record keeps its own copy
    CSP_KEY_VALUE out{};
    ASSERT_EQ(Ex_GetKey(h.get(), &out), CKR_OK);
    ASSERT_EQ(out.ulValueLen, 32u);
    EXPECT_EQ(Bytes(out.pValue, out.pValue + 32), hctest::PseudoRandom(32, 61));
    Bytes shorter(5, 7);
    CSP_KEY_VALUE in2{shorter.data(), 5};
    ASSERT_EQ(Ex_SetKey(h.get(), &in2), CKR_OK);
    ASSERT_EQ(Ex_GetKey(h.get(), &out), CKR_OK);
    EXPECT_EQ(Bytes(out.pValue, out.pValue + out.ulValueLen), shorter);
    // An empty value: {null, 0}; the AES key then refuses to start.
    CSP_KEY_VALUE empty{nullptr, 0};
    ASSERT_EQ(Ex_SetKey(h.get(), &empty), CKR_OK);
    ASSERT_EQ(Ex_GetKey(h.get(), &out), CKR_OK);
    EXPECT_EQ(out.pValue, nullptr);
    EXPECT_EQ(out.ulValueLen, 0u);
    ctest::Mechanism ecb(CKM_AES_ECB);
    EXPECT_EQ(Ex_EncryptInit(ecb.get(), h.get()), CKR_KEY_SIZE_RANGE);
    // Bad arguments change nothing.
    CSP_KEY_VALUE nullValue{nullptr, 4};
    ASSERT_EQ(Ex_SetKey(h.get(), &in2), CKR_OK);
    EXPECT_EQ(Ex_SetKey(h.get(), &nullValue), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_SetKey(h.get(), nullptr), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_GetKey(h.get(), nullptr), CKR_ARGUMENTS_BAD);
    ASSERT_EQ(Ex_GetKey(h.get(), &out), CKR_OK);
    EXPECT_EQ(Bytes(out.pValue, out.pValue + out.ulValueLen), shorter);
    EXPECT_EQ(Ex_SetKey(0, &in2), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_GetKey(0, &out), CKR_ARGUMENTS_BAD);
}

// Any record takes a value; one without a key object just keeps it.
TEST(Keys, ValueOnARecordWithoutKeyObject) {
    CContextObj* record = CreateContext();
    ASSERT_NE(record, nullptr);
    const CSP_HANDLE h = hc::HandleOf(record);
    CSP_KEY_VALUE out{};
    ASSERT_EQ(Ex_GetKey(h, &out), CKR_OK);
    EXPECT_EQ(out.pValue, nullptr);
    Bytes v(3, 1);
    CSP_KEY_VALUE in{v.data(), 3};
    EXPECT_EQ(Ex_SetKey(h, &in), CKR_OK);
    EXPECT_EQ(record->pSecretKey, nullptr);
    Ex_DelKey(h);
}

// Until the RSA key objects exist the key-pair route refuses; an unsupported
// modulus size is refused in any case, leaving nothing behind.
TEST(Keys, RsaModulusSizeRefused) {
    const std::size_t before = hc::LiveContextCount();
    CSP_CK_MECHANISM gen{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    CSP_HANDLE h = 0;
    EXPECT_EQ(Ex_GenKey(&gen, &h, 1536), CKR_GENERAL_ERROR);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(hc::LiveContextCount(), before);
}

}  // namespace
