// SPDX-License-Identifier: Apache-2.0
// Ex_Sign / Ex_Verify families: cross-checked with OpenSSL's RSASSA-PKCS1-v1_5
// both ways, streamed in every chunk size, and the state table.
#include <gtest/gtest.h>

#include "common/length_query.h"
#include "rsa_test_support.h"

namespace {

using hctest::Bytes;
using rsatest::Key1024;
using rsatest::Key2048;
using rsatest::KeyHandle;

struct HashCase {
    uint32_t mechanism;
    const char* mdName;
};
const HashCase kHashes[] = {
    {CKM_MD5_RSA_PKCS, "MD5"},       {CKM_SHA1_RSA_PKCS, "SHA1"},
    {CKM_SHA256_RSA_PKCS, "SHA256"}, {CKM_SHA384_RSA_PKCS, "SHA384"},
    {CKM_SHA512_RSA_PKCS, "SHA512"},
};

CSP_CK_MECHANISM Mech(uint32_t type) { return CSP_CK_MECHANISM{type, nullptr, 0}; }

Bytes SignOnce(CSP_HANDLE h, uint32_t mech, const Bytes& data) {
    CSP_CK_MECHANISM m = Mech(mech);
    EXPECT_EQ(Ex_SignInit(&m, h), CKR_OK);
    CSP_RV rv = CKR_OK;
    const Bytes sig = hctest::CallWithLengthQuery(
        [&](uint8_t* out, uint32_t* len) {
            return Ex_Sign(h, data.data(), static_cast<uint32_t>(data.size()), out, len);
        },
        &rv);
    EXPECT_EQ(rv, CKR_OK);
    return sig;
}

Bytes SignInChunks(CSP_HANDLE h, uint32_t mech, const Bytes& data, std::size_t chunk) {
    CSP_CK_MECHANISM m = Mech(mech);
    EXPECT_EQ(Ex_SignInit(&m, h), CKR_OK);
    for (std::size_t off = 0; off < data.size(); off += chunk == 0 ? data.size() : chunk) {
        const std::size_t n = chunk == 0 ? 0 : std::min(chunk, data.size() - off);
        EXPECT_EQ(Ex_SignUpdate(h, data.data() + off, static_cast<uint32_t>(n)), CKR_OK);
        if (chunk == 0) break;
    }
    Bytes sig(256);
    uint32_t len = static_cast<uint32_t>(sig.size());
    EXPECT_EQ(Ex_SignFinal(h, sig.data(), &len), CKR_OK);
    sig.resize(len);
    return sig;
}

CSP_RV VerifyInChunks(CSP_HANDLE h, uint32_t mech, const Bytes& data, const Bytes& sig,
                      std::size_t chunk) {
    CSP_CK_MECHANISM m = Mech(mech);
    EXPECT_EQ(Ex_VerifyInit(&m, h), CKR_OK);
    for (std::size_t off = 0; chunk != 0 && off < data.size(); off += chunk) {
        const std::size_t n = std::min(chunk, data.size() - off);
        EXPECT_EQ(Ex_VerifyUpdate(h, data.data() + off, static_cast<uint32_t>(n)), CKR_OK);
    }
    if (chunk == 0) {
        EXPECT_EQ(Ex_VerifyUpdate(h, data.data(), static_cast<uint32_t>(data.size())), CKR_OK);
    }
    return Ex_VerifyFinal(h, sig.data(), static_cast<uint32_t>(sig.size()));
}

CSP_RV VerifyOnce(CSP_HANDLE h, uint32_t mech, const Bytes& data, const Bytes& sig) {
    CSP_CK_MECHANISM m = Mech(mech);
    EXPECT_EQ(Ex_VerifyInit(&m, h), CKR_OK);
    return Ex_Verify(h, data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                     static_cast<uint32_t>(sig.size()));
}

TEST(RsaSignVerify, DigestSignaturesAgreeWithOpenSsl) {
    for (const rsatest::TestKey* key : {&Key1024(), &Key2048()}) {
        KeyHandle h(key->minimal);
        for (const HashCase& hc : kHashes) {
            SCOPED_TRACE(hc.mdName);
            const Bytes data = hctest::PseudoRandom(1000, hc.mechanism);
            const Bytes ours = SignOnce(h.get(), hc.mechanism, data);
            ASSERT_EQ(ours.size(), key->k);
            // PKCS#1 v1.5 signatures are deterministic: both sides produce the same bytes.
            const Bytes theirs = rsatest::OsslSign(key->pkey, hc.mdName, data);
            EXPECT_EQ(ours, theirs);
            EXPECT_TRUE(rsatest::OsslVerify(key->pkey, hc.mdName, data, ours));
            EXPECT_EQ(VerifyOnce(h.get(), hc.mechanism, data, theirs), CKR_OK);
            Bytes flipped = theirs;
            flipped.back() ^= 1;
            EXPECT_EQ(VerifyOnce(h.get(), hc.mechanism, data, flipped), CKR_SIGNATURE_INVALID);
        }
    }
}

TEST(RsaSignVerify, StreamingEqualsSinglePartForEveryChunkSize) {
    KeyHandle h(Key1024().padded);  // leading zero bytes in every component
    const Bytes data = hctest::PseudoRandom(1500, 3);
    for (const HashCase& hc : kHashes) {
        SCOPED_TRACE(hc.mdName);
        const Bytes expected = rsatest::OsslSign(Key1024().pkey, hc.mdName, data);
        for (std::size_t chunk : hctest::kChunkSizes) {
            SCOPED_TRACE(chunk);
            if (chunk == 0) continue;
            EXPECT_EQ(SignInChunks(h.get(), hc.mechanism, data, chunk), expected);
            EXPECT_EQ(VerifyInChunks(h.get(), hc.mechanism, data, expected, chunk), CKR_OK);
        }
        // Updates followed by Ex_Sign: the digest of everything fed.
        CSP_CK_MECHANISM m = Mech(hc.mechanism);
        ASSERT_EQ(Ex_SignInit(&m, h.get()), CKR_OK);
        ASSERT_EQ(Ex_SignUpdate(h.get(), data.data(), 700), CKR_OK);
        Bytes sig(128);
        uint32_t len = 128;
        ASSERT_EQ(Ex_Sign(h.get(), data.data() + 700, 800, sig.data(), &len), CKR_OK);
        EXPECT_EQ(sig, expected);
    }
}

TEST(RsaSignVerify, Md2SignatureCarriesTheDigestInfoBlock) {
    // MD2("abc") from RFC 1319; OpenSSL no longer signs with MD2, so the block is checked.
    KeyHandle h(Key1024().minimal);
    const Bytes sig = SignOnce(h.get(), CKM_MD2_RSA_PKCS, hctest::Ascii("abc"));
    const Bytes info = hctest::FromHex(
        "3020300c06082a864886f70d020205000410"
        "da853b0d3f88d99b30283a69e6ded6bb");
    EXPECT_EQ(rsatest::OsslRawPublic(Key1024().pkey, sig), rsatest::Type1Block(info, 128));
    EXPECT_EQ(VerifyOnce(h.get(), CKM_MD2_RSA_PKCS, hctest::Ascii("abc"), sig), CKR_OK);
}

TEST(RsaSignVerify, PkcsAndRawMechanismsSignTheDataItself) {
    KeyHandle h(Key1024().minimal);
    // CKM_RSA_PKCS over a DigestInfo equals the SHA-256 signature of OpenSSL.
    const Bytes data = hctest::Ascii("message");
    const Bytes info = hctest::FromHex(
        "3031300d060960864801650304020105000420"
        "ab530a13e45914982b79f9b7e3fba994cfd1f3fb22f71cea1afbf02b460c6d1d");  // SHA-256("message")
    EXPECT_EQ(SignOnce(h.get(), CKM_RSA_PKCS, info),
              rsatest::OsslSign(Key1024().pkey, "SHA256", data));

    Bytes block = hctest::PseudoRandom(128, 5);
    block[0] = 0x00;
    const Bytes raw = SignOnce(h.get(), CKM_RSA_X_509, block);
    EXPECT_EQ(raw, rsatest::OsslRawPrivate(Key1024().pkey, block));
    EXPECT_EQ(VerifyOnce(h.get(), CKM_RSA_X_509, block, raw), CKR_OK);

    CSP_CK_MECHANISM m = Mech(CKM_RSA_X_509);
    ASSERT_EQ(Ex_SignInit(&m, h.get()), CKR_OK);
    Bytes sig(128);
    uint32_t len = 128;
    EXPECT_EQ(Ex_Sign(h.get(), block.data(), 127, sig.data(), &len), CKR_GENERAL_ERROR);
}

TEST(RsaSignVerify, LengthQueriesAndShortBuffersKeepTheOperation) {
    KeyHandle h(Key1024().minimal);
    const Bytes data = hctest::Ascii("abc");
    const Bytes expected = rsatest::OsslSign(Key1024().pkey, "SHA1", data);
    CSP_CK_MECHANISM m = Mech(CKM_SHA1_RSA_PKCS);
    ASSERT_EQ(Ex_SignInit(&m, h.get()), CKR_OK);
    ASSERT_EQ(Ex_SignUpdate(h.get(), data.data(), 3), CKR_OK);
    uint32_t len = 0;
    EXPECT_EQ(Ex_SignFinal(h.get(), nullptr, &len), CKR_OK);
    EXPECT_EQ(len, 128u);
    Bytes sig(128);
    len = 127;
    EXPECT_EQ(Ex_SignFinal(h.get(), sig.data(), &len), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(len, 128u);
    len = 128;
    ASSERT_EQ(Ex_SignFinal(h.get(), sig.data(), &len), CKR_OK);
    EXPECT_EQ(sig, expected);
    // Ended: the mechanism is gone.
    EXPECT_EQ(Ex_SignFinal(h.get(), sig.data(), &len), CKR_MECHANISM_INVALID);
    EXPECT_EQ(Ex_Sign(h.get(), data.data(), 3, sig.data(), &len), CKR_MECHANISM_INVALID);
}

TEST(RsaSignVerify, StateTable) {
    KeyHandle h(Key1024().minimal);
    const Bytes data = hctest::Ascii("abc");
    Bytes sig(256);
    uint32_t len = 256;
    CSP_CK_MECHANISM pkcs = Mech(CKM_RSA_PKCS), raw = Mech(CKM_RSA_X_509),
                     sha1 = Mech(CKM_SHA1_RSA_PKCS);

    // CKM_RSA_PKCS: no updates, no final; k + 1 bytes refused, retry works.
    ASSERT_EQ(Ex_SignInit(&pkcs, h.get()), CKR_OK);
    EXPECT_EQ(Ex_SignUpdate(h.get(), data.data(), 3), CKR_OPERATION_NOT_INITIALIZED);
    const Bytes big(129, 1);
    EXPECT_EQ(Ex_Sign(h.get(), big.data(), 129, sig.data(), &len), CKR_DATA_LEN_RANGE);
    len = 256;
    EXPECT_EQ(Ex_Sign(h.get(), big.data(), 117, sig.data(), &len), CKR_OK);
    ASSERT_EQ(Ex_SignInit(&pkcs, h.get()), CKR_OK);
    EXPECT_EQ(Ex_SignFinal(h.get(), sig.data(), &len), CKR_MECHANISM_INVALID);
    EXPECT_EQ(Ex_Sign(h.get(), data.data(), 3, sig.data(), &len), CKR_MECHANISM_INVALID);

    // Between k - 11 and k bytes: a k-byte buffer passes the first check, the
    // split signature needs 2k, and the operation is over.
    ASSERT_EQ(Ex_SignInit(&pkcs, h.get()), CKR_OK);
    len = 128;
    EXPECT_EQ(Ex_Sign(h.get(), big.data(), 120, sig.data(), &len), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(len, 256u);
    EXPECT_EQ(Ex_Sign(h.get(), big.data(), 120, sig.data(), &len), CKR_MECHANISM_INVALID);

    // An unknown mechanism is stored and ends the next call with the same code.
    CSP_CK_MECHANISM iso = Mech(0x2);
    EXPECT_EQ(Ex_SignInit(&iso, h.get()), CKR_MECHANISM_INVALID);
    EXPECT_EQ(Ex_Sign(h.get(), data.data(), 3, sig.data(), &len), CKR_MECHANISM_INVALID);
    EXPECT_EQ(Ex_VerifyInit(&iso, h.get()), CKR_MECHANISM_INVALID);
    EXPECT_EQ(Ex_Verify(h.get(), data.data(), 3, sig.data(), 128), CKR_MECHANISM_INVALID);

    // A signature one byte short: CKR_KEY_HANDLE_INVALID, and the verify is over.
    const Bytes good = SignOnce(h.get(), CKM_SHA1_RSA_PKCS, data);
    ASSERT_EQ(Ex_VerifyInit(&sha1, h.get()), CKR_OK);
    EXPECT_EQ(Ex_Verify(h.get(), data.data(), 3, good.data(), 127), CKR_KEY_HANDLE_INVALID);
    EXPECT_EQ(Ex_Verify(h.get(), data.data(), 3, good.data(), 128), CKR_MECHANISM_INVALID);
    ASSERT_EQ(Ex_VerifyInit(&sha1, h.get()), CKR_OK);
    EXPECT_EQ(Ex_VerifyFinal(h.get(), good.data(), 129), CKR_KEY_HANDLE_INVALID);
    EXPECT_EQ(Ex_VerifyFinal(h.get(), good.data(), 128), CKR_MECHANISM_INVALID);
    // A mismatch ends it too.
    ASSERT_EQ(Ex_VerifyInit(&sha1, h.get()), CKR_OK);
    EXPECT_EQ(Ex_Verify(h.get(), hctest::Ascii("abd").data(), 3, good.data(), 128),
              CKR_SIGNATURE_INVALID);
    EXPECT_EQ(Ex_Verify(h.get(), data.data(), 3, good.data(), 128), CKR_MECHANISM_INVALID);

    // Raw and padded verification have no final.
    ASSERT_EQ(Ex_VerifyInit(&raw, h.get()), CKR_OK);
    EXPECT_EQ(Ex_VerifyFinal(h.get(), good.data(), 128), CKR_ARGUMENTS_BAD);
}

TEST(RsaSignVerify, RecordsWithoutAKeyPairAndBadArguments) {
    CSP_CK_MECHANISM m = Mech(CKM_SHA1_RSA_PKCS);
    uint8_t sig[128];
    uint32_t len = 128;
    EXPECT_EQ(Ex_SignInit(&m, 0), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_Sign(0, sig, 1, sig, &len), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_SignFinal(0, sig, &len), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_VerifyInit(&m, 0), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_Verify(0, sig, 1, sig, 128), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_VerifyFinal(0, sig, 128), CKR_ARGUMENTS_BAD);

    // A record holding only a secret key.
    CSP_CK_MECHANISM gen = Mech(CKM_DES_KEY_GEN);
    CSP_HANDLE des = 0;
    ASSERT_EQ(Ex_GenKey(&gen, &des, 0), CKR_OK);
    EXPECT_EQ(Ex_SignInit(&m, des), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_VerifyInit(&m, des), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_Sign(des, sig, 1, sig, &len), CKR_ARGUMENTS_BAD);
    Ex_DelKey(des);

    KeyHandle h(Key1024().minimal);
    EXPECT_EQ(Ex_SignInit(nullptr, h.get()), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_VerifyInit(nullptr, h.get()), CKR_ARGUMENTS_BAD);
    ASSERT_EQ(Ex_SignInit(&m, h.get()), CKR_OK);
    EXPECT_EQ(Ex_Sign(h.get(), sig, 1, sig, nullptr), CKR_ARGUMENTS_BAD);

    // A record that does not fit is refused when the operation starts.
    CSP_RSA_KEY_PAIR bad = Key1024().minimal;
    bad.exponent2Len = 1000;
    KeyHandle hb(bad);
    EXPECT_EQ(Ex_SignInit(&m, hb.get()), CKR_KEY_SIZE_RANGE);
    EXPECT_EQ(Ex_VerifyInit(&m, hb.get()), CKR_OK);  // the public half fits
    bad.publicExponentLen = 5;
    KeyHandle hc2(bad);
    EXPECT_EQ(Ex_VerifyInit(&m, hc2.get()), CKR_KEY_SIZE_RANGE);
}

}  // namespace
