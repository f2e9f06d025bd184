// SPDX-License-Identifier: Apache-2.0
// Ex_SetKeyPair / Ex_GetKeyPair and RSA key generation through Ex_GenKey.
#include <gtest/gtest.h>

#include <cstring>

#include "core/context.h"
#include "rsa_test_support.h"

namespace {

using hctest::Bytes;
using rsatest::Key1024;
using rsatest::Key2048;
using rsatest::KeyHandle;

// One generated pair per size for the whole binary (generation is slow under sanitizers).
CSP_HANDLE Generated(uint32_t bits) {
    // The index is 0 for 1024 and 1 for 2048, and a zero handle marks a slot as not yet filled.
    // Later calls hand out the same handle, so a test must not delete or replace a key obtained
    // here, or it would change what the other tests see.
    static CSP_HANDLE handles[2] = {0, 0};
    CSP_HANDLE& h = handles[bits == 2048];
    if (h == 0) {
        CSP_CK_MECHANISM m = {CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
        EXPECT_EQ(Ex_GenKey(&m, &h, bits), CKR_OK);
    }
    return h;
}

void ExpectGeneratedLayout(const CSP_RSA_KEY_PAIR& kp, uint32_t bits) {
    // For 1024 bits, k is 128 bytes (the modulus) and h is 64 bytes (a prime or another CRT
    // component).
    const uint32_t k = bits / 8, h = bits / 16;
    EXPECT_EQ(kp.bits, bits);
    EXPECT_EQ(kp.modulusLen, k);
    EXPECT_EQ(kp.publicExponentLen, 3u);
    // The exponent 65537 is 01 00 01 in big-endian form. The fourth byte compared is the one
    // behind the component, which must be zero.
    EXPECT_EQ(0, std::memcmp(kp.publicExponent, "\x01\x00\x01\x00", 4));
    EXPECT_EQ(kp.prime1Len, h);
    EXPECT_EQ(kp.prime2Len, h);
    // Only upper bounds hold from here on: these values can start with zero bytes, which a minimal
    // encoding drops, so the length varies from key to key.
    EXPECT_LE(kp.privateExponentLen, k);
    EXPECT_LE(kp.exponent1Len, h);
    EXPECT_LE(kp.exponent2Len, h);
    EXPECT_LE(kp.coefficientLen, h);
    // Both primes are h bytes long and big-endian, so the byte order found by memcmp is also their
    // numeric order.
    EXPECT_GT(std::memcmp(kp.prime1, kp.prime2, h), 0) << "p > q";
    // Minimal encodings, zero after every component.
    struct Field {
        const uint8_t* bytes;
        uint32_t len, size;
    } fields[] = {
        {kp.modulus, kp.modulusLen, 260},        {kp.privateExponent, kp.privateExponentLen, 260},
        {kp.prime1, kp.prime1Len, 260},          {kp.prime2, kp.prime2Len, 260},
        {kp.exponent1, kp.exponent1Len, 260},    {kp.exponent2, kp.exponent2Len, 260},
        {kp.coefficient, kp.coefficientLen, 260}};
    for (const Field& f : fields) {
        EXPECT_NE(f.bytes[0], 0);
        // For a 1024-bit modulus this covers bytes 128 to 259. ASSERT ends the helper at the first
        // stray byte instead of reporting each one.
        for (uint32_t i = f.len; i < f.size; ++i) ASSERT_EQ(f.bytes[i], 0) << i;
    }
    EXPECT_TRUE(rsatest::OpenSslAcceptsKeyPair(kp));
}

TEST(RsaKeyPair, GeneratedPairsHaveTheRecordLayoutAndPassOpenSslChecks) {
    for (uint32_t bits : {1024u, 2048u}) {
        SCOPED_TRACE(bits);
        CSP_RSA_KEY_PAIR kp;
        ASSERT_EQ(Ex_GetKeyPair(Generated(bits), &kp), CKR_OK);
        ExpectGeneratedLayout(kp, bits);
        // The junk pointer and length are there to be overwritten: finding null and 0 afterwards
        // proves that the call set both members. The pointer must never be dereferenced.
        CSP_KEY_VALUE value = {reinterpret_cast<uint8_t*>(1), 1};
        EXPECT_EQ(Ex_GetKey(Generated(bits), &value), CKR_OK);
        EXPECT_EQ(value.pValue, nullptr);
        EXPECT_EQ(value.ulValueLen, 0u);
    }
    CSP_RSA_KEY_PAIR a, b;
    Ex_GetKeyPair(Generated(1024), &a);
    Ex_GetKeyPair(Generated(2048), &b);
    // 64 bytes is the whole prime of the 1024-bit key and the first half of the 2048-bit key's
    // prime, so the comparison stays inside both components.
    EXPECT_NE(0, std::memcmp(a.prime1, b.prime1, 64));
}

TEST(RsaKeyPair, GeneratedPairSignsForOpenSsl) {
    CSP_RSA_KEY_PAIR kp;
    ASSERT_EQ(Ex_GetKeyPair(Generated(1024), &kp), CKR_OK);
    // OpenSSL gets the key from the exported record, so a valid signature also shows that the
    // record describes the key behind the handle.
    EVP_PKEY* pkey = rsatest::PkeyOf(kp);
    ASSERT_NE(pkey, nullptr);
    CSP_CK_MECHANISM m = {CKM_SHA256_RSA_PKCS, nullptr, 0};
    const Bytes data = hctest::Ascii("generated");
    ASSERT_EQ(Ex_SignInit(&m, Generated(1024)), CKR_OK);
    Bytes sig(128);
    uint32_t len = 128;
    ASSERT_EQ(Ex_Sign(Generated(1024), data.data(), 9, sig.data(), &len), CKR_OK);
    EXPECT_TRUE(rsatest::OsslVerify(pkey, "SHA256", data, sig));
    EVP_PKEY_free(pkey);
}

TEST(RsaKeyPair, GenerationRefusesOtherSizes) {
    const std::size_t before = hc::LiveContextCount();
    for (uint32_t bits : {0u, 512u, 1536u, 4096u}) {
        CSP_CK_MECHANISM m = {CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
        // The arbitrary nonzero start value shows that a refused generation leaves the caller's
        // handle untouched.
        CSP_HANDLE h = 12345;
        EXPECT_EQ(Ex_GenKey(&m, &h, bits), CKR_GENERAL_ERROR);
        EXPECT_EQ(h, 12345u);
    }
    // Compared after all four sizes, so a context left behind by any one refusal would show up.
    EXPECT_EQ(hc::LiveContextCount(), before);
}

TEST(RsaKeyPair, SetAndGetRoundTrip) {
    CSP_HANDLE h = 0;
    ASSERT_EQ(Ex_SetKeyPair(&Key1024().minimal, &h), CKR_OK);
    ASSERT_NE(h, 0u);
    CSP_RSA_KEY_PAIR out;
    ASSERT_EQ(Ex_GetKeyPair(h, &out), CKR_OK);
    // The whole record is compared, including the bytes behind each component. That works because
    // RecordOf clears the record before filling it.
    EXPECT_EQ(0, std::memcmp(&out, &Key1024().minimal, sizeof out));

    // The same handle again: the record is reused, not a new one.
    const std::size_t live = hc::LiveContextCount();
    // The handle argument is read as well as written: a live handle passed in selects the record
    // to overwrite.
    CSP_HANDLE same = h;
    ASSERT_EQ(Ex_SetKeyPair(&Key2048().minimal, &same), CKR_OK);
    EXPECT_EQ(same, h);
    EXPECT_EQ(hc::LiveContextCount(), live);

    // A record whose bits is 0 is stored, but reads as "no key pair".
    CSP_RSA_KEY_PAIR empty;
    std::memset(&empty, 0, sizeof empty);
    ASSERT_EQ(Ex_SetKeyPair(&empty, &same), CKR_OK);
    EXPECT_EQ(Ex_GetKeyPair(h, &out), CKR_GENERAL_ERROR);
    EXPECT_EQ(Ex_DelKey(h), CKR_OK);

    // The error code tells the two states apart: a live handle without a key pair gave
    // CKR_GENERAL_ERROR above, while a deleted handle gives CKR_ARGUMENTS_BAD.
    EXPECT_EQ(Ex_GetKeyPair(h, &out), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_SetKeyPair(nullptr, &h), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_SetKeyPair(&empty, nullptr), CKR_ARGUMENTS_BAD);
    // A deleted handle gets a new record.
    CSP_HANDLE stale = h;
    ASSERT_EQ(Ex_SetKeyPair(&Key1024().minimal, &stale), CKR_OK);
    EXPECT_NE(FindContext(stale), nullptr);
    Ex_DelKey(stale);
}

TEST(RsaKeyPair, ReplacingThePairTakesEffectAtTheNextStart) {
    KeyHandle h(Key2048().minimal);
    const Bytes data = hctest::Ascii("abc");
    CSP_CK_MECHANISM m = {CKM_SHA1_RSA_PKCS, nullptr, 0};
    ASSERT_EQ(Ex_SignInit(&m, h.get()), CKR_OK);
    uint32_t len = 0;
    // With a null output buffer the call reports the length needed, 2048 / 8 = 256, so no
    // signature has been taken when the key is replaced below.
    ASSERT_EQ(Ex_Sign(h.get(), data.data(), 3, nullptr, &len), CKR_OK);
    EXPECT_EQ(len, 256u);

    CSP_HANDLE same = h.get();
    // The padded record has one leading zero byte in each component, so its modulusLen is 129
    // while bits stays 1024. The signature must still be 128 bytes.
    ASSERT_EQ(Ex_SetKeyPair(&Key1024().padded, &same), CKR_OK);
    ASSERT_EQ(Ex_SignInit(&m, h.get()), CKR_OK);
    Bytes sig(256);
    // On input len is the buffer's capacity, on output the bytes written. The buffer is larger
    // than needed so that 128 must come from the new key.
    len = 256;
    ASSERT_EQ(Ex_Sign(h.get(), data.data(), 3, sig.data(), &len), CKR_OK);
    EXPECT_EQ(len, 128u);
    sig.resize(len);
    // PKCS#1 v1.5 signatures contain no random part, so both libraries must produce identical
    // bytes.
    EXPECT_EQ(sig, rsatest::OsslSign(Key1024().pkey, "SHA1", data));
}

}  // namespace
