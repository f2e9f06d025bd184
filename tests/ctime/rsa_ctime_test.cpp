// SPDX-License-Identifier: Apache-2.0
// RSA under the constant-time check: the private components, and the blocks the
// PKCS#1 v1.5 decoder reads, are marked secret (hc::Classify).  Under valgrind
// memcheck (the `valgrind` stage) any branch or memory index of the library's
// own code on them is reported.  OpenSSL's big-number code is outside that
// claim: its reports are listed in tests/ctime/libcrypto_bignum.supp.  Outside
// valgrind these are ordinary known-answer tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/test_util.h"
#include "hostcrypt/hostcrypt.h"
#include "rsa/pkcs1_blocks.h"
#include "util/declassify.h"

namespace {

using hctest::Bytes;

struct Fixture {
    CSP_RSA_KEY_PAIR kp;
    Bytes message, signature, ciphertext, plaintext;
};

void Put(const Bytes& value, uint8_t* field, uint32_t* pLen) {
    std::memcpy(field, value.data(), value.size());
    *pLen = static_cast<uint32_t>(value.size());
}

// The fixed 1024-bit key and its OpenSSL answers (tests/data/rsa).
Fixture Load() {
    Fixture f;
    std::memset(&f.kp, 0, sizeof f.kp);
    hctest::RunVectorFile("rsa/pkcs1_v15_openssl_1024.txt", [&](hctest::VectorCase& c) {
        const Bytes n = c.GetHex("N");
        f.kp.bits = static_cast<uint32_t>(n.size() * 8);
        Put(n, f.kp.modulus, &f.kp.modulusLen);
        Put(c.GetHex("E"), f.kp.publicExponent, &f.kp.publicExponentLen);
        Put(c.GetHex("D"), f.kp.privateExponent, &f.kp.privateExponentLen);
        Put(c.GetHex("P"), f.kp.prime1, &f.kp.prime1Len);
        Put(c.GetHex("Q"), f.kp.prime2, &f.kp.prime2Len);
        Put(c.GetHex("DP"), f.kp.exponent1, &f.kp.exponent1Len);
        Put(c.GetHex("DQ"), f.kp.exponent2, &f.kp.exponent2Len);
        Put(c.GetHex("QInv"), f.kp.coefficient, &f.kp.coefficientLen);
        EXPECT_EQ(c.Get("Mechanism"), "SHA256_RSA_PKCS");
        f.message = c.GetHex("Message");
        f.signature = c.GetHex("Signature");
        f.ciphertext = c.GetHex("Ciphertext");
        f.plaintext = c.GetHex("Plaintext");
    });
    return f;
}

// Marks the six private components of a record secret.
void ClassifyPrivateHalf(CSP_RSA_KEY_PAIR& kp) {
    hc::Classify(kp.privateExponent, kp.privateExponentLen);
    hc::Classify(kp.prime1, kp.prime1Len);
    hc::Classify(kp.prime2, kp.prime2Len);
    hc::Classify(kp.exponent1, kp.exponent1Len);
    hc::Classify(kp.exponent2, kp.exponent2Len);
    hc::Classify(kp.coefficient, kp.coefficientLen);
}

Bytes Public(Bytes b) {
    hc::Declassify(b.data(), b.size());
    return b;
}

TEST(ConstantTime, RsaPrivateOperationsOnASecretKey) {
    Fixture f = Load();
    ClassifyPrivateHalf(f.kp);
    CSP_HANDLE h = 0;
    ASSERT_EQ(Ex_SetKeyPair(&f.kp, &h), CKR_OK);

    // Twice: the first start prepares the key, the second finds it loaded.
    for (int round = 0; round < 2; ++round) {
        CSP_CK_MECHANISM sha256 = {CKM_SHA256_RSA_PKCS, nullptr, 0};
        ASSERT_EQ(Ex_SignInit(&sha256, h), CKR_OK);
        Bytes sig(128);
        uint32_t len = 128;
        ASSERT_EQ(
            Ex_Sign(h, f.message.data(), static_cast<uint32_t>(f.message.size()), sig.data(), &len),
            CKR_OK);
        EXPECT_EQ(hctest::ToHex(Public(sig)), hctest::ToHex(f.signature));

        CSP_CK_MECHANISM pkcs = {CKM_RSA_PKCS, nullptr, 0};
        ASSERT_EQ(Ex_DecryptInit(&pkcs, h), CKR_OK);
        Bytes plain(128);
        len = 128;
        ASSERT_EQ(Ex_Decrypt(h, f.ciphertext.data(), 128, plain.data(), &len), CKR_OK);
        plain.resize(len);
        EXPECT_EQ(Public(plain), f.plaintext);
    }
    Ex_DelKey(h);
}

TEST(ConstantTime, RsaSingleCallDecryptionOnSecretComponents) {
    Fixture f = Load();
    const CSP_RSA_KEY_PAIR& kp = f.kp;
    ASSERT_EQ(kp.privateExponentLen, 128u);
    ASSERT_EQ(kp.prime1Len, 64u);
    ASSERT_EQ(kp.exponent2Len, 64u);  // every CRT value at full width for this key
    Bytes d(kp.privateExponent, kp.privateExponent + 128), p(kp.prime1, kp.prime1 + 64),
        q(kp.prime2, kp.prime2 + 64), dp(kp.exponent1, kp.exponent1 + 64),
        dq(kp.exponent2, kp.exponent2 + 64), qinv(kp.coefficient, kp.coefficient + 64);
    for (Bytes* secret : {&d, &p, &q, &dp, &dq, &qinv})
        hc::Classify(secret->data(), secret->size());
    Bytes out(128);
    uint32_t len = 128;
    ASSERT_EQ(Ex_RsaPriKeyDecry(1024, kp.modulus, d.data(), p.data(), q.data(), dp.data(),
                                dq.data(), qinv.data(), f.ciphertext.data(), 128, out.data(), &len),
              1);
    out.resize(len);
    EXPECT_EQ(Public(out), f.plaintext);
}

// The decoder on secret blocks: every layout, good or bad, runs the same
// code; only the verdict and the length of a good message come out.
TEST(ConstantTime, Pkcs1DecoderOnSecretBlocks) {
    constexpr uint32_t k = 128;
    auto block = [&](uint8_t first, uint8_t type, uint32_t separator) {
        Bytes b(k, 0x5C);
        b[0] = first;
        b[1] = type;
        if (separator < k) b[separator] = 0;
        return b;
    };
    struct Case {
        const char* name;
        Bytes block;
        bool ok;
        uint32_t messageLen;
    };
    const Case cases[] = {
        {"good", block(0, 2, k - 1 - 13), true, 13},
        {"eight padding bytes", block(0, 2, 10), true, k - 11},
        {"seven padding bytes", block(0, 2, 9), false, 0},
        {"block type 1", block(0, 1, 40), false, 0},
        {"first byte not 00", block(1, 2, 40), false, 0},
        {"no separator", block(0, 2, k), false, 0},
        {"empty message", block(0, 2, k - 1), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes m = c.block;
        hc::Classify(m.data(), m.size());
        Bytes out(k, 0);
        uint32_t len = 0xFFFF;
        const bool ok = hc::rsa::UnpadDecryptedBlock(m.data(), k, out.data(), k, &len);
        EXPECT_EQ(ok, c.ok);
        if (!ok) {
            EXPECT_EQ(len, 0xFFFFu);  // untouched
            continue;
        }
        EXPECT_EQ(len, c.messageLen);
        out.resize(len);
        EXPECT_EQ(Public(out), Bytes(c.block.end() - len, c.block.end()));
    }
}

}  // namespace
