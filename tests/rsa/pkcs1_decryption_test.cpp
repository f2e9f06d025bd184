// SPDX-License-Identifier: Apache-2.0
// PKCS#1 v1.5 decryption with the private key accepts only block type 2 with
// at least eight nonzero padding bytes and the 00 separator (RFC 8017, 7.2.2):
// the blocks of tests/data/rsa/pkcs1_v15_decryption_blocks.txt through
// Ex_Decrypt (one block, and behind a good block), and Ex_RsaPriKeyDecry.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "rsa_test_support.h"

namespace {

using hctest::Bytes;

// Left-pads a big-endian number with zeros, which keeps its value: a 127-byte exponent widened to
// 128 gets one zero byte in front. len must not exceed width, because the unsigned subtraction
// would wrap to a huge size.
Bytes Widen(const uint8_t* b, uint32_t len, uint32_t width) {
    Bytes out(width - len, 0);
    out.insert(out.end(), b, b + len);
    return out;
}

// Ex_DecryptInit + Ex_Decrypt under CKM_RSA_PKCS; the plaintext on CKR_OK.
CSP_RV HandleDecrypt(CSP_HANDLE h, const Bytes& ciphertext, Bytes& plain) {
    CSP_CK_MECHANISM pkcs = {CKM_RSA_PKCS, nullptr, 0};
    EXPECT_EQ(Ex_DecryptInit(&pkcs, h), CKR_OK);
    plain.assign(ciphertext.size(), 0xEE);
    uint32_t len = static_cast<uint32_t>(plain.size());
    const CSP_RV rv = Ex_Decrypt(h, ciphertext.data(), static_cast<uint32_t>(ciphertext.size()),
                                 plain.data(), &len);
    // A failed call leaves plain empty, so callers can compare it with an empty message and never
    // see the 0xEE fill.
    plain.resize(rv == CKR_OK ? len : 0);
    return rv;
}

TEST(RsaPkcs1Decryption, OnlyTypeTwoWithEightPaddingBytes) {
    // These variables outlive a single case: the case that carries N fills them, and the block
    // cases after it use them.
    CSP_RSA_KEY_PAIR kp;
    std::memset(&kp, 0, sizeof kp);
    std::unique_ptr<rsatest::KeyHandle> key;
    EVP_PKEY* pkey = nullptr;
    Bytes goodCiphertext;
    hctest::RunVectorFile("rsa/pkcs1_v15_decryption_blocks.txt", [&](hctest::VectorCase& c) {
        if (c.Has("N")) {
            kp = rsatest::KeyPairFromCase(c);
            key = std::make_unique<rsatest::KeyHandle>(kp);
            pkey = rsatest::PkeyOf(kp);
            goodCiphertext = rsatest::OsslEncrypt(pkey, hctest::Ascii("good"));
            return;
        }
        ASSERT_TRUE(key && pkey) << "a block before the key";
        SCOPED_TRACE(c.Get("Case"));
        const Bytes block = c.GetHex("Block");
        const bool ok = c.Get("Result") == "OK";
        const Bytes message = ok ? c.GetHex("Message") : Bytes();
        // The raw public operation adds no padding of its own, so decrypting the result yields
        // exactly the block from the file, malformed ones included.
        const Bytes ciphertext = rsatest::OsslRawPublic(pkey, block);
        // The two-block input below relies on each ciphertext being exactly one modulus long.
        ASSERT_EQ(ciphertext.size(), block.size());

        Bytes plain;
        // For a rejected block, message and plain are both empty, so the next comparison covers
        // both outcomes.
        EXPECT_EQ(HandleDecrypt(key->get(), ciphertext, plain), ok ? CKR_OK : CKR_GENERAL_ERROR);
        EXPECT_EQ(plain, message);

        // Behind a good block: the whole decryption stands or falls with this one.
        Bytes two = goodCiphertext;
        two.insert(two.end(), ciphertext.begin(), ciphertext.end());
        // On success the plaintexts are joined without their padding, "good" first. If the second
        // block is bad the call reports an error, even though the first one decrypts.
        EXPECT_EQ(HandleDecrypt(key->get(), two, plain), ok ? CKR_OK : CKR_GENERAL_ERROR);
        if (ok) {
            Bytes expected = hctest::Ascii("good");
            expected.insert(expected.end(), message.begin(), message.end());
            EXPECT_EQ(plain, expected);
        }

        // Ex_RsaPriKeyDecry takes no component lengths, so each value is widened to a fixed size:
        // k bytes for n and d, half of that for the CRT values. For a 1024-bit key these are 128
        // and 64.
        const uint32_t k = kp.modulusLen, h = k / 2;
        const Bytes n = Widen(kp.modulus, kp.modulusLen, k);
        const Bytes d = Widen(kp.privateExponent, kp.privateExponentLen, k);
        const Bytes p = Widen(kp.prime1, kp.prime1Len, h), q = Widen(kp.prime2, kp.prime2Len, h);
        const Bytes dp = Widen(kp.exponent1, kp.exponent1Len, h);
        const Bytes dq = Widen(kp.exponent2, kp.exponent2Len, h);
        const Bytes qinv = Widen(kp.coefficient, kp.coefficientLen, h);
        Bytes out(k, 0xEE);
        uint32_t len = k;
        const int32_t result = Ex_RsaPriKeyDecry(
            static_cast<int32_t>(kp.bits), n.data(), d.data(), p.data(), q.data(), dp.data(),
            dq.data(), qinv.data(), ciphertext.data(), k, out.data(), &len);
        // This call reports success as 1 and failure as 0, unlike the CKR codes of the handle
        // calls.
        EXPECT_EQ(result, ok ? 1 : 0);
        if (ok) {
            // Only the first len bytes are the message; the rest of out is not checked.
            EXPECT_EQ(Bytes(out.begin(), out.begin() + len), message);
        }
    });
    // The key is shared by all block cases, so it is released only after the run. Freeing null is
    // harmless if no key case was read.
    EVP_PKEY_free(pkey);
}

}  // namespace
