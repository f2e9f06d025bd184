// SPDX-License-Identifier: Apache-2.0
// The RSA key objects on their own: loading rules, the five operations and
// their length rules, checked against OpenSSL's raw RSA.
#include <gtest/gtest.h>

#include <cstring>

#include "rsa/rsa_keys.h"
#include "rsa_test_support.h"

namespace {

using hctest::Bytes;
using rsatest::Key1024;
using rsatest::OsslRawPrivate;
using rsatest::OsslRawPublic;

const CSP_CK_MECHANISM kPkcs = {CKM_RSA_PKCS, nullptr, 0};

void LoadPublic(CSecretKeyObj& key, const CSP_RSA_KEY_PAIR& kp) {
    ASSERT_EQ(key.SetPublicKey(&kPkcs, kp.modulusLen, kp.modulus, kp.publicExponentLen,
                               kp.publicExponent),
              CKR_OK);
}

CSP_RV LoadPrivate(CRSAPriKey& key, const CSP_RSA_KEY_PAIR& kp) {
    key.SetPublicKey(&kPkcs, kp.modulusLen, kp.modulus, kp.publicExponentLen, kp.publicExponent);
    return key.SetPrivateKey(&kPkcs, kp.privateExponentLen, kp.privateExponent, kp.prime1Len,
                             kp.prime1, kp.prime2Len, kp.prime2, kp.exponent1Len, kp.exponent1,
                             kp.exponent2Len, kp.exponent2, kp.coefficientLen, kp.coefficient);
}

class RsaKeyObjects : public ::testing::Test {
  protected:
    void SetUp() override {
        LoadPublic(pub, Key1024().minimal);
        ASSERT_EQ(LoadPrivate(pri, Key1024().minimal), CKR_OK);
    }
    // The ciphertext of an arbitrary block m (m < n), made by OpenSSL.
    static Bytes CipherOfBlock(const Bytes& m) { return OsslRawPublic(Key1024().pkey, m); }

    CRSAPubKey pub;
    CRSAPriKey pri;
    const uint32_t k = 128;
};

TEST_F(RsaKeyObjects, DisplayNamesAndLength) {
    EXPECT_STREQ(pub.DisplayName(), L"RSA Public Key Object");
    EXPECT_STREQ(pri.DisplayName(), L"RSA Private Key Object");
    uint32_t len = 0;
    EXPECT_EQ(pub.GetLength(&kPkcs, &len), CKR_OK);
    EXPECT_EQ(len, k);
    EXPECT_EQ(pri.GetLength(nullptr, &len), CKR_OK);
    EXPECT_EQ(len, k);
    EXPECT_EQ(pub.InitMechanism(nullptr, 0, nullptr), CKR_OK);
    EXPECT_EQ(pub.SetPrivateKey(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                0, nullptr),
              CKR_OK);
}

TEST_F(RsaKeyObjects, LoadingRefusesNullMechanismAndRecordsThatDoNotFit) {
    const CSP_RSA_KEY_PAIR& kp = Key1024().minimal;
    EXPECT_EQ(pub.SetPublicKey(nullptr, kp.modulusLen, kp.modulus, 3, kp.publicExponent),
              CKR_ARGUMENTS_BAD);
    EXPECT_EQ(pri.SetPrivateKey(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                0, nullptr),
              CKR_ARGUMENTS_BAD);

    uint8_t wide[300] = {};
    EXPECT_EQ(pub.SetPublicKey(&kPkcs, 261, wide, 3, kp.publicExponent), CKR_KEY_SIZE_RANGE);
    EXPECT_EQ(pub.SetPublicKey(&kPkcs, kp.modulusLen, kp.modulus, 5, wide), CKR_KEY_SIZE_RANGE);
    // An 11-byte modulus leaves no room for a PKCS#1 block; leading zeros do not count.
    uint8_t shortModulus[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC5};
    shortModulus[19] = 0x01;
    EXPECT_EQ(pub.SetPublicKey(&kPkcs, 20, shortModulus, 3, kp.publicExponent), CKR_KEY_SIZE_RANGE);
    // A refused key leaves no usable key behind.
    uint8_t out[256];
    uint32_t outLen = sizeof out;
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(pub.Encrypt(data, 4, out, &outLen, CKM_RSA_PKCS), CKR_KEY_SIZE_RANGE);

    // The private half refuses oversized fields and a public half that did not load.
    CSP_RSA_KEY_PAIR bad = kp;
    bad.prime1Len = 261;
    EXPECT_EQ(LoadPrivate(pri, bad), CKR_KEY_SIZE_RANGE);
    bad = kp;
    bad.modulusLen = 300;
    EXPECT_EQ(LoadPrivate(pri, bad), CKR_KEY_SIZE_RANGE);
    EXPECT_EQ(pri.Sign(data, 4, out, &outLen, CKM_RSA_PKCS), CKR_KEY_SIZE_RANGE);
    ASSERT_EQ(LoadPrivate(pri, kp), CKR_OK);
}

TEST_F(RsaKeyObjects, EncryptLengthsAndPieces) {
    struct Case {
        uint32_t dataLen;
        uint32_t mechanism;
        uint32_t needed;
    } cases[] = {
        {117, CKM_RSA_PKCS, 128},  // k - 11: one block
        {118, CKM_RSA_PKCS, 256},  // k - 10: two blocks
        {1, CKM_RSA_PKCS, 128},   {234, CKM_RSA_PKCS, 256},
        {235, CKM_RSA_PKCS, 384}, {128, CKM_RSA_X_509, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataLen);
        const Bytes data = hctest::PseudoRandom(c.dataLen, c.dataLen);
        uint32_t len = 0;
        EXPECT_EQ(pub.Encrypt(data.data(), c.dataLen, nullptr, &len, c.mechanism), CKR_OK);
        EXPECT_EQ(len, c.needed);
        Bytes out(c.needed);
        len = c.needed - 1;
        EXPECT_EQ(pub.Encrypt(data.data(), c.dataLen, out.data(), &len, c.mechanism),
                  CKR_BUFFER_TOO_SMALL);
        EXPECT_EQ(len, c.needed);
        if (c.mechanism != CKM_RSA_PKCS) continue;
        ASSERT_EQ(pub.Encrypt(data.data(), c.dataLen, out.data(), &len, c.mechanism), CKR_OK);
        ASSERT_EQ(len, c.needed);
        // Every piece is a PKCS#1 v1.5 type-2 block for OpenSSL too.
        Bytes joined;
        for (uint32_t off = 0; off < len; off += k) {
            Bytes piece;
            ASSERT_TRUE(rsatest::OsslDecrypt(
                Key1024().pkey, Bytes(out.begin() + off, out.begin() + off + k), piece));
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(joined, data);
    }
    uint32_t len = 256;
    uint8_t out[256];
    EXPECT_EQ(pub.Encrypt(nullptr, 4, out, &len, CKM_RSA_PKCS), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(pub.Encrypt(out, 0, out, &len, CKM_RSA_PKCS), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(pub.Encrypt(out, 4, out, nullptr, CKM_RSA_PKCS), CKR_ARGUMENTS_BAD);
    // Raw encryption takes exactly k bytes below n.
    EXPECT_EQ(pub.Encrypt(out, 127, out, &len, CKM_RSA_X_509), CKR_GENERAL_ERROR);
    Bytes tooBig(128, 0xFF);
    len = 256;
    EXPECT_EQ(pub.Encrypt(tooBig.data(), 128, out, &len, CKM_RSA_X_509), CKR_GENERAL_ERROR);
}

TEST_F(RsaKeyObjects, HugeInputLengthsAreRefusedNotWrapped) {
    // 2^32 - 1 bytes would need more than 2^32 output bytes: no length can say so.
    const uint8_t data[1] = {0};
    uint32_t len = 0;
    EXPECT_EQ(pub.Encrypt(data, 0xFFFFFFFFu, nullptr, &len, CKM_RSA_PKCS), CKR_DATA_LEN_RANGE);
    EXPECT_EQ(pri.Sign(data, 0xFFFFFFFFu, nullptr, &len, CKM_RSA_PKCS), CKR_DATA_LEN_RANGE);
}

TEST_F(RsaKeyObjects, DecryptUnpadsTypeTwoOnly) {
    struct Case {
        const char* name;
        Bytes block;
        bool ok;
        Bytes message;
    };
    const Bytes msg = hctest::Ascii("hostcrypt");
    Bytes type2(k, 0x5A), type1, zeroFirst(k, 0x33), onlyLastZero(k, 0x44), noZero(k, 0x77),
        type3(k, 0x66), leadingOne;
    type2[0] = 0;
    type2[1] = 2;
    type2[k - msg.size() - 1] = 0;
    std::copy(msg.begin(), msg.end(), type2.end() - msg.size());
    type1 = rsatest::Type1Block(msg, k);
    zeroFirst[0] = 0;
    zeroFirst[1] = 2;
    zeroFirst[2] = 0;  // k - 3 message bytes
    onlyLastZero[0] = 0;
    onlyLastZero[1] = 2;
    onlyLastZero[k - 1] = 0;  // empty message
    noZero[0] = 0;
    noZero[1] = 2;
    type3[0] = 0;
    type3[1] = 3;
    type3[20] = 0;
    leadingOne.assign(k, 0);  // 00 00 ...: the second byte is neither 01 nor 02
    leadingOne[20] = 0x01;
    const Case cases[] = {
        {"type 2", type2, true, msg},
        // Block type 1 and padding shorter than eight bytes are refused
        // (RFC 8017, 7.2.2): no encryptor makes them, and accepting them
        // widens the padding oracle.
        {"type 1", type1, false, {}},
        {"00 02 00", zeroFirst, false, {}},
        {"only last byte zero", onlyLastZero, true, Bytes()},
        {"no separator", noZero, false, {}},
        {"type 3", type3, false, {}},
        {"00 00", leadingOne, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes cipher = CipherOfBlock(c.block);
        Bytes out(k, 0xEE);
        uint32_t len = k;
        const CSP_RV rv = pri.Decrypt(cipher.data(), k, out.data(), &len, CKM_RSA_PKCS);
        if (!c.ok) {
            EXPECT_EQ(rv, CKR_GENERAL_ERROR);
            EXPECT_EQ(len, k);  // unchanged
            continue;
        }
        ASSERT_EQ(rv, CKR_OK);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + len), c.message);
    }
}

TEST_F(RsaKeyObjects, DecryptLengthRules) {
    const Bytes a = rsatest::OsslEncrypt(Key1024().pkey, hctest::Ascii("first"));
    const Bytes b = rsatest::OsslEncrypt(Key1024().pkey, hctest::Ascii("second block"));
    Bytes two = a;
    two.insert(two.end(), b.begin(), b.end());
    uint32_t len = 0;
    EXPECT_EQ(pri.Decrypt(two.data(), 2 * k, nullptr, &len, CKM_RSA_PKCS), CKR_OK);
    EXPECT_EQ(len, 2 * k);
    EXPECT_EQ(pri.Decrypt(two.data(), 100, nullptr, &len, CKM_RSA_PKCS), CKR_OK);
    EXPECT_EQ(len, k - 3);  // shorter than a block: an upper bound
    Bytes out(2 * k);
    len = 2 * k - 1;
    EXPECT_EQ(pri.Decrypt(two.data(), 2 * k, out.data(), &len, CKM_RSA_PKCS), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(len, 2 * k);
    ASSERT_EQ(pri.Decrypt(two.data(), 2 * k, out.data(), &len, CKM_RSA_PKCS), CKR_OK);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + len), hctest::Ascii("firstsecond block"));
    // 1.5 k bytes is not a whole number of blocks.
    len = 2 * k;
    EXPECT_EQ(pri.Decrypt(two.data(), k + k / 2, out.data(), &len, CKM_RSA_PKCS),
              CKR_GENERAL_ERROR);
    // Raw decryption needs exactly k bytes.
    len = 2 * k;
    EXPECT_EQ(pri.Decrypt(two.data(), 2 * k, out.data(), &len, CKM_RSA_X_509),
              CKR_ENCRYPTED_DATA_INVALID);
    len = k;
    ASSERT_EQ(pri.Decrypt(a.data(), k, out.data(), &len, CKM_RSA_X_509), CKR_OK);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + k), OsslRawPrivate(Key1024().pkey, a));
}

TEST_F(RsaKeyObjects, SignPaddingAndRawBlocks) {
    const Bytes data = hctest::PseudoRandom(k - 11, 7);
    Bytes sig(k);
    uint32_t len = k;
    ASSERT_EQ(pri.Sign(data.data(), k - 11, sig.data(), &len, CKM_RSA_PKCS), CKR_OK);
    // k - 11 bytes: exactly 8 FF bytes.
    EXPECT_EQ(OsslRawPublic(Key1024().pkey, sig), rsatest::Type1Block(data, k));

    // Exactly k bytes: signed as a ready block, under both mechanisms.
    Bytes block = hctest::PseudoRandom(k, 9);
    block[0] = 0;
    for (uint32_t mech : {CKM_RSA_PKCS, CKM_RSA_X_509}) {
        len = k;
        ASSERT_EQ(pri.Sign(block.data(), k, sig.data(), &len, mech), CKR_OK);
        EXPECT_EQ(sig, OsslRawPrivate(Key1024().pkey, block));
    }
    len = k;
    EXPECT_EQ(pri.Sign(block.data(), k - 1, sig.data(), &len, CKM_RSA_X_509), CKR_GENERAL_ERROR);

    // Between k - 11 and k, and beyond k: (k - 11)-byte pieces.
    const Bytes longData = hctest::PseudoRandom(k - 5, 11);
    len = 0;
    EXPECT_EQ(pri.Sign(longData.data(), k - 5, nullptr, &len, CKM_RSA_PKCS), CKR_OK);
    EXPECT_EQ(len, 2 * k);
    Bytes two(2 * k);
    ASSERT_EQ(pri.Sign(longData.data(), k - 5, two.data(), &len, CKM_RSA_PKCS), CKR_OK);
    EXPECT_EQ(OsslRawPublic(Key1024().pkey, Bytes(two.begin() + k, two.end())),
              rsatest::Type1Block(Bytes(longData.begin() + (k - 11), longData.end()), k));
}

TEST_F(RsaKeyObjects, VerifyRules) {
    const Bytes data = hctest::Ascii("verify me");
    Bytes sig(k);
    uint32_t len = k;
    ASSERT_EQ(pri.Sign(data.data(), data.size(), sig.data(), &len, CKM_RSA_PKCS), CKR_OK);
    EXPECT_EQ(pub.Verify(sig.data(), k, data.data(), data.size(), CKM_RSA_PKCS), CKR_OK);
    Bytes other = data;
    other[0] ^= 1;
    EXPECT_EQ(pub.Verify(sig.data(), k, other.data(), other.size(), CKM_RSA_PKCS),
              CKR_SIGNATURE_INVALID);
    Bytes tooLong(k - 2, 1);
    EXPECT_EQ(pub.Verify(sig.data(), k, tooLong.data(), k - 2, CKM_RSA_PKCS), CKR_GENERAL_ERROR);
    EXPECT_EQ(pub.Verify(sig.data(), k, nullptr, 1, CKM_RSA_PKCS), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(pub.Verify(sig.data(), 0, data.data(), 1, CKM_RSA_PKCS), CKR_ARGUMENTS_BAD);

    // Raw: leading zeros of the block and of the data do not count.
    Bytes block(k, 0);
    block[5] = 0x42;
    block[k - 1] = 0x99;
    const Bytes raw = OsslRawPrivate(Key1024().pkey, block);
    const Bytes significant(block.begin() + 5, block.end());
    Bytes withZeros(3, 0);
    withZeros.insert(withZeros.end(), significant.begin(), significant.end());
    EXPECT_EQ(pub.Verify(raw.data(), k, block.data(), k, CKM_RSA_X_509), CKR_OK);
    EXPECT_EQ(pub.Verify(raw.data(), k, significant.data(), significant.size(), CKM_RSA_X_509),
              CKR_OK);
    EXPECT_EQ(pub.Verify(raw.data(), k, withZeros.data(), withZeros.size(), CKM_RSA_X_509), CKR_OK);
    Bytes extra = significant;
    extra.insert(extra.begin(), 0x01);
    EXPECT_EQ(pub.Verify(raw.data(), k, extra.data(), extra.size(), CKM_RSA_X_509),
              CKR_DATA_LEN_RANGE);
    Bytes wrong = significant;
    wrong.back() ^= 1;
    EXPECT_EQ(pub.Verify(raw.data(), k, wrong.data(), wrong.size(), CKM_RSA_X_509),
              CKR_SIGNATURE_INVALID);
    Bytes aboveN(k, 0xFF);
    EXPECT_EQ(pub.Verify(aboveN.data(), k, block.data(), k, CKM_RSA_X_509), CKR_SIGNATURE_INVALID);
    EXPECT_EQ(pub.Verify(aboveN.data(), k, data.data(), data.size(), CKM_RSA_PKCS),
              CKR_GENERAL_ERROR);
}

TEST_F(RsaKeyObjects, RecoverNeedsEightFFBytes) {
    for (uint32_t ffCount : {7u, 8u, 9u}) {
        SCOPED_TRACE(ffCount);
        const Bytes msg = hctest::PseudoRandom(k - 3 - ffCount, ffCount);
        const Bytes sig = OsslRawPrivate(Key1024().pkey, rsatest::Type1Block(msg, k));
        Bytes out(k, 0);
        uint32_t len = 0;
        const CSP_RV rv = pub.Recover(sig.data(), out.data(), &len);
        EXPECT_EQ(len, msg.size());
        if (ffCount < 8) {
            EXPECT_EQ(rv, CKR_SIGNATURE_INVALID);
        } else {
            ASSERT_EQ(rv, CKR_OK);
            EXPECT_EQ(Bytes(out.begin(), out.begin() + len), msg);
        }
    }
    Bytes type2(k, 0x11);
    type2[0] = 0;
    type2[1] = 2;
    type2[20] = 0;
    Bytes out(k);
    uint32_t len = 0;
    EXPECT_EQ(pub.Recover(OsslRawPrivate(Key1024().pkey, type2).data(), out.data(), &len),
              CKR_SIGNATURE_INVALID);
}

TEST_F(RsaKeyObjects, ReloadingAnotherKeyReplacesIt) {
    // A second key into the same objects, then the first again.
    const rsatest::TestKey& big = rsatest::Key2048();
    LoadPublic(pub, big.minimal);
    ASSERT_EQ(LoadPrivate(pri, big.minimal), CKR_OK);
    uint32_t len = 0;
    pub.GetLength(&kPkcs, &len);
    EXPECT_EQ(len, 256u);
    const Bytes data = hctest::Ascii("abc");
    Bytes sig(256);
    len = 256;
    ASSERT_EQ(pri.Sign(data.data(), 3, sig.data(), &len, CKM_RSA_PKCS), CKR_OK);
    EXPECT_EQ(OsslRawPublic(big.pkey, sig), rsatest::Type1Block(data, 256));

    LoadPublic(pub, Key1024().padded);
    ASSERT_EQ(LoadPrivate(pri, Key1024().padded), CKR_OK);
    pri.GetLength(&kPkcs, &len);
    EXPECT_EQ(len, k);
    len = k;
    ASSERT_EQ(pri.Sign(data.data(), 3, sig.data(), &len, CKM_RSA_PKCS), CKR_OK);
    EXPECT_EQ(OsslRawPublic(Key1024().pkey, Bytes(sig.begin(), sig.begin() + k)),
              rsatest::Type1Block(data, k));
}

}  // namespace
