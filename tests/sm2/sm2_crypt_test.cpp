// SPDX-License-Identifier: Apache-2.0
// SM2 encryption and decryption, key generation, the pair check and the
// self-test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "common/sm2_curve/bn_fixed.h"
#include "common/sm2_curve/ec_param.h"
#include "common/sm2_curve/hex_text.h"
#include "common/test_util.h"
#include "fixed_k.h"
#include "hostcrypt/sm2.h"
#include "openssl_ref.h"
#include "sm2/kdf.h"
#include "sm2/scalar_draw.h"
#include "sm2/sm2_ops.h"
#include "sm2_key_pair.h"

namespace {

using hctest::Bytes;

using sm2test::KeyPair;
using sm2test::NewPair;

Bytes Encrypt(const Bytes& message, const Bytes& pub) {
    Bytes ct(message.size() + 97);
    uint16_t len = 0;
    EXPECT_EQ(sm2PubKeyEncrypt(message.data(), static_cast<uint16_t>(message.size()), ct.data(),
                               &len, pub.data()),
              1);
    EXPECT_EQ(len, ct.size());
    return ct;
}
// Decrypts into a buffer prefilled with 0xEE; returns the result.
int Decrypt(const Bytes& ct, const Bytes& priv, Bytes& out, uint16_t& len) {
    out.assign(ct.size() >= 97 ? ct.size() - 97 : 0, 0xEE);
    len = 0xFFFF;
    return sm2PriKeyDecrypt(ct.data(), static_cast<uint16_t>(ct.size()), out.data(), &len,
                            priv.data());
}

TEST(Sm2Crypt, PublishedExampleWithFixedK) {
    hctest::RunVectorFile("sm2/sm2_encrypt.txt", [](hctest::VectorCase& c) {
        const Bytes message = c.GetHex("Message"), priv = c.GetHex("PrivateKey"),
                    pub = c.GetHex("PublicKey");
        const Bytes k = c.GetHex("K"), want = c.GetHex("Ciphertext");
        Bytes out;
        uint16_t len = 0;
        EXPECT_EQ(Decrypt(want, priv, out, len), 1);
        EXPECT_EQ(hctest::ToHex(out), hctest::ToHex(message));

        hc::sm2::Affine PB;
        ASSERT_TRUE(hc::sm2::AffineFromBytes(PB, pub.data()));
        Bytes ct(message.size() + 97);
        ASSERT_TRUE(hc::sm2_encrypt_core(message.data(), static_cast<uint32_t>(message.size()), PB,
                                         ct.data(), sm2test::FixedK(k)));
        EXPECT_EQ(hctest::ToHex(ct), hctest::ToHex(want));
    });
}

TEST(Sm2Crypt, InteroperatesWithOpenSsl) {
    for (std::size_t len : {0u, 1u, 31u, 32u, 33u, 100u, 1024u, 5000u}) {
        Bytes priv, pub;
        auto ref = sm2ref::GenerateKey(priv, pub);
        const Bytes message = hctest::PseudoRandom(len, static_cast<uint32_t>(len) + 3);
        // Ours decrypts there.
        Bytes recovered;
        if (len != 0) {  // OpenSSL 3.0 refuses empty plaintexts itself
            ASSERT_TRUE(sm2ref::DecryptDer(ref.get(), sm2ref::C1C2C3ToDer(Encrypt(message, pub)),
                                           recovered))
                << "length " << len;
            EXPECT_EQ(hctest::ToHex(recovered), hctest::ToHex(message));
            // Theirs decrypts here.
            const Bytes theirs = sm2ref::DerToC1C2C3(sm2ref::EncryptDer(ref.get(), message));
            uint16_t outLen = 0;
            EXPECT_EQ(Decrypt(theirs, priv, recovered, outLen), 1) << "length " << len;
            EXPECT_EQ(outLen, len);
            EXPECT_EQ(hctest::ToHex(recovered), hctest::ToHex(message));
        }
    }
}

TEST(Sm2Crypt, RoundTripsAtEveryInterestingLength) {
    const KeyPair kp = NewPair();
    for (std::size_t len : {0u, 1u, 32u, 64u, 65u, 1024u, 1025u, 65438u}) {
        const Bytes message = hctest::PseudoRandom(len, 77);
        const Bytes a = Encrypt(message, kp.pub), b = Encrypt(message, kp.pub);
        ASSERT_EQ(a.size(), len + 97);
        EXPECT_EQ(a[0], 0x04);
        EXPECT_NE(hctest::ToHex(a), hctest::ToHex(b));  // a fresh k each time
        for (const Bytes* ct : {&a, &b}) {
            Bytes out;
            uint16_t outLen = 0;
            EXPECT_EQ(Decrypt(*ct, kp.priv, out, outLen), 1) << "length " << len;
            EXPECT_EQ(outLen, len);
            EXPECT_EQ(out, message);
        }
    }
    // The longest message fills the 16-bit ciphertext length; one more is refused.
    Bytes big(65439, 1), ct(65536);
    uint16_t len = 0;
    EXPECT_EQ(sm2PubKeyEncrypt(big.data(), 65439, ct.data(), &len, kp.pub.data()), 0);
    EXPECT_EQ(len, 0);
}

TEST(Sm2Crypt, TamperedCiphertextsAreRefusedAndLeaveTheOutputAlone) {
    const KeyPair kp = NewPair();
    const Bytes message = hctest::Ascii("thirty-three bytes of plain text!");
    const Bytes ct = Encrypt(message, kp.pub);
    const std::size_t c2 = 65, c3 = 65 + message.size();
    struct Case {
        const char* name;
        std::size_t byte;
        uint8_t mask;
    } cases[] = {{"C1 x", 5, 0x01},      {"C1 y", 40, 0x80},
                 {"C2 first", c2, 0x01}, {"C2 last", c3 - 1, 0x40},
                 {"C3 first", c3, 0x01}, {"C3 last", ct.size() - 1, 0x80}};
    for (auto& c : cases) {
        Bytes bad = ct;
        bad[c.byte] ^= c.mask;
        Bytes out;
        uint16_t outLen = 0;
        EXPECT_EQ(Decrypt(bad, kp.priv, out, outLen), 0) << c.name;
        EXPECT_EQ(out, Bytes(message.size(), 0xEE)) << c.name;  // plaintext output untouched
        EXPECT_EQ(outLen, message.size()) << c.name;
    }
    // The format byte is not examined.
    Bytes formatByte = ct;
    formatByte[0] = 0x07;
    Bytes out;
    uint16_t outLen = 0;
    EXPECT_EQ(Decrypt(formatByte, kp.priv, out, outLen), 1);
    EXPECT_EQ(out, message);
    // A wrong private key fails the C3 check.
    EXPECT_EQ(Decrypt(ct, NewPair().priv, out, outLen), 0);
    // A C1 that is not on the curve.
    Bytes offCurve = ct;
    std::memset(offCurve.data() + 1, 0, 64);
    EXPECT_EQ(Decrypt(offCurve, kp.priv, out, outLen), 0);
}

TEST(Sm2Crypt, EmptyMessageAndShortCiphertexts) {
    const KeyPair kp = NewPair();
    const Bytes ct = Encrypt(Bytes(), kp.pub);
    ASSERT_EQ(ct.size(), 97u);
    uint16_t len = 0xFFFF;
    EXPECT_EQ(sm2PriKeyDecrypt(ct.data(), 97, nullptr, &len, kp.priv.data()), 1);
    EXPECT_EQ(len, 0);
    Bytes empty;
    EXPECT_EQ(sm2PubKeyEncrypt(nullptr, 0, empty.data(), &len, kp.pub.data()), 0);  // null output
    for (uint16_t shortLen : {0, 1, 65, 96}) {
        len = 0xAAAA;
        EXPECT_EQ(sm2PriKeyDecrypt(ct.data(), shortLen, nullptr, &len, kp.priv.data()), 0);
        EXPECT_EQ(sm2PubKeyDecrypt(ct.data(), shortLen, nullptr, &len), 0);
        EXPECT_EQ(len, 0xAAAA);
    }
}

TEST(Sm2Crypt, RefusesBadKeysAndNullPointers) {
    const KeyPair kp = NewPair();
    const Bytes message = hctest::Ascii("x");
    Bytes ct(98);
    uint16_t len = 0;
    Bytes offCurve = kp.pub;
    offCurve[63] ^= 1;
    EXPECT_EQ(sm2PubKeyEncrypt(message.data(), 1, ct.data(), &len, offCurve.data()), 0);
    EXPECT_EQ(sm2PubKeyEncrypt(message.data(), 1, ct.data(), &len, Bytes(64, 0).data()), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(sm2PubKeyEncrypt(nullptr, 1, ct.data(), &len, kp.pub.data()), 0);
    EXPECT_EQ(sm2PubKeyEncrypt(message.data(), 1, ct.data(), nullptr, kp.pub.data()), 0);
    EXPECT_EQ(sm2PubKeyEncrypt(message.data(), 1, ct.data(), &len, nullptr), 0);
    ct = Encrypt(message, kp.pub);
    Bytes out(1);
    EXPECT_EQ(sm2PriKeyDecrypt(ct.data(), 98, out.data(), &len, Bytes(32, 0).data()), 0);
    EXPECT_EQ(sm2PriKeyDecrypt(ct.data(), 98, out.data(), &len, nullptr), 0);
    EXPECT_EQ(sm2PriKeyDecrypt(ct.data(), 98, nullptr, &len, kp.priv.data()), 0);
    EXPECT_EQ(sm2PriKeyDecrypt(ct.data(), 98, out.data(), nullptr, kp.priv.data()), 0);
    EXPECT_EQ(sm2PriKeyDecrypt(nullptr, 98, out.data(), &len, kp.priv.data()), 0);
}

TEST(Sm2Crypt, PublicKeyDecryptUsesTheZeroScalar) {
    // The shared point counts as (0, 0): the output is C2 XOR KDF(64 zero
    // bytes) and C3 is not compared.
    const KeyPair kp = NewPair();
    const Bytes message = hctest::PseudoRandom(40, 1);
    Bytes ct = Encrypt(message, kp.pub);
    ct.back() ^= 0xFF;  // C3 plays no part
    Bytes out(40);
    uint16_t len = 0;
    ASSERT_EQ(sm2PubKeyDecrypt(ct.data(), static_cast<uint16_t>(ct.size()), out.data(), &len), 1);
    EXPECT_EQ(len, 40);
    Bytes zeroKdfInput(64, 0);
    Bytes expected(40);
    for (uint32_t block = 0; block < 2; ++block) {
        Bytes input = zeroKdfInput;
        for (uint8_t b : {uint8_t{0}, uint8_t{0}, uint8_t{0}, static_cast<uint8_t>(block + 1)})
            input.push_back(b);
        const Bytes t = sm2ref::Sm3(input);
        for (std::size_t i = 0; i < 32 && block * 32 + i < 40; ++i)
            expected[block * 32 + i] = static_cast<uint8_t>(ct[65 + block * 32 + i] ^ t[i]);
    }
    EXPECT_EQ(hctest::ToHex(out), hctest::ToHex(expected));
    // C1 must still be a curve point.
    std::memset(ct.data() + 1, 0, 64);
    EXPECT_EQ(sm2PubKeyDecrypt(ct.data(), static_cast<uint16_t>(ct.size()), out.data(), &len), 0);
}

TEST(Sm2Crypt, ConcurrentCallsShareTheCurveSafely) {
    // Every thread signs, verifies, encrypts and decrypts with its own key
    // while the others do the same on the one shared curve record.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&failures, t] {
            uint8_t pub[64], priv[32], sig[64], ct[40 + 97], back[40];
            uint16_t len = 0;
            const Bytes message = hctest::PseudoRandom(40, static_cast<uint32_t>(t));
            for (int i = 0; i < 10; ++i) {
                const bool ok = sm2GenerateKey(pub, priv) == 1 &&
                                sm2Sign(message.data(), 40, sig, &len, priv) == 1 &&
                                sm2Verify(sig, 64, message.data(), 40, pub) == 1 &&
                                sm2PubKeyEncrypt(message.data(), 40, ct, &len, pub) == 1 &&
                                sm2PriKeyDecrypt(ct, sizeof(ct), back, &len, priv) == 1 &&
                                std::memcmp(back, message.data(), 40) == 0;
                if (!ok) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(Sm2Keygen, KeysFollowTheByteRuleAndMatchTheirPublicPoint) {
    hc::CurveScope curve;
    ASSERT_TRUE(curve.Ok());
    for (int i = 0; i < 64; ++i) {
        const KeyPair kp = NewPair();
        EXPECT_TRUE(kp.priv[0] == 0x13 || kp.priv[0] == 0x17 || kp.priv[0] == 0x1B ||
                    kp.priv[0] == 0x1F)
            << std::hex << int(kp.priv[0]);
        EXPECT_EQ(kp.priv[31] & 0x13, 0x13);
        // X || Y is d*G, checked through OpenSSL's own SM2 key.
        auto ref = sm2ref::KeyFromBytes(kp.priv, kp.pub);
        ASSERT_NE(ref, nullptr);
        EVP_PKEY_CTX* check = EVP_PKEY_CTX_new(ref.get(), nullptr);
        EXPECT_EQ(EVP_PKEY_pairwise_check(check), 1);
        EVP_PKEY_CTX_free(check);
    }
    EXPECT_EQ(sm2GenerateKey(nullptr, Bytes(32).data()), 0);
    EXPECT_EQ(sm2GenerateKey(Bytes(64).data(), nullptr), 0);
}

TEST(Sm2Keygen, CheckAndSelfTest) {
    const KeyPair a = NewPair(), b = NewPair();
    EXPECT_EQ(sm2Check(a.pub.data(), a.priv.data()), 1);
    EXPECT_EQ(sm2Check(a.pub.data(), b.priv.data()), 0);
    Bytes offCurve = a.pub;
    offCurve[0] ^= 1;
    EXPECT_EQ(sm2Check(offCurve.data(), a.priv.data()), 0);
    EXPECT_EQ(sm2Check(nullptr, a.priv.data()), 0);
    EXPECT_EQ(sm2Check(a.pub.data(), nullptr), 0);
    EXPECT_EQ(test_sm2(), 1);
}

}  // namespace
