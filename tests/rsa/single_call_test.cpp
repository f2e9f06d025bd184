// SPDX-License-Identifier: Apache-2.0
// The single-call RSA functions: components as fixed-width strings, the
// block rules, the key-pair check, the lock and the temporary records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/context.h"
#include "lock/operation_lock.h"
#include "rsa_test_support.h"

namespace {

using hctest::Bytes;
using rsatest::Key1024;
using rsatest::Key2048;

// The components of a record at the widths the single calls read.
struct Components {
    int32_t bits;
    Bytes n, e, d, p, q, dp, dq, qinv;
    explicit Components(const CSP_RSA_KEY_PAIR& kp) : bits(static_cast<int32_t>(kp.bits)) {
        const uint32_t k = kp.bits / 8, h = kp.bits / 16;
        n = Widen(kp.modulus, kp.modulusLen, k);
        e = Widen(kp.publicExponent, kp.publicExponentLen, 3);
        d = Widen(kp.privateExponent, kp.privateExponentLen, k);
        p = Widen(kp.prime1, kp.prime1Len, h);
        q = Widen(kp.prime2, kp.prime2Len, h);
        dp = Widen(kp.exponent1, kp.exponent1Len, h);
        dq = Widen(kp.exponent2, kp.exponent2Len, h);
        qinv = Widen(kp.coefficient, kp.coefficientLen, h);
    }
    static Bytes Widen(const uint8_t* b, uint32_t len, uint32_t width) {
        while (len > width && *b == 0) ++b, --len;
        Bytes out(width - len, 0);
        out.insert(out.end(), b, b + len);
        return out;
    }
    int32_t PriEncry(const Bytes& data, Bytes& out) const {
        out.assign(256, 0);
        uint32_t len = 256;
        const int32_t r = Ex_RsaPriKeyEncry(bits, n.data(), d.data(), p.data(), q.data(), dp.data(),
                                            dq.data(), qinv.data(), data.data(),
                                            static_cast<uint32_t>(data.size()), out.data(), &len);
        out.resize(len);
        return r;
    }
    int32_t PriDecry(bool raw, const Bytes& data, Bytes& out) const {
        out.assign(1024, 0);
        uint32_t len = 1024;
        const auto fn = raw ? &Ex_RsaPriKeyDecryEx : &Ex_RsaPriKeyDecry;
        const int32_t r =
            fn(bits, n.data(), d.data(), p.data(), q.data(), dp.data(), dq.data(), qinv.data(),
               data.data(), static_cast<uint32_t>(data.size()), out.data(), &len);
        out.resize(r == 1 ? len : 0);
        return r;
    }
    int32_t PubEncry(const Bytes& data, Bytes& out) const {
        out.assign(1024, 0);
        uint32_t len = 1024;
        const int32_t r = Ex_RsaPubKeyEncry(bits, n.data(), e.data(), data.data(),
                                            static_cast<uint32_t>(data.size()), out.data(), &len);
        out.resize(r == 1 ? len : 0);
        return r;
    }
    int32_t PubDecry(const Bytes& sig, Bytes& out) const {
        out.assign(256, 0);
        uint32_t len = 0;
        const int32_t r =
            Ex_RsaPubKeyDecry(bits, n.data(), e.data(), sig.data(), 0, out.data(), &len);
        out.resize(r == 1 ? len : 0);
        return r;
    }
};

TEST(RsaSingleCall, PublicEncryptionRawAndPadded) {
    const Components c(Key1024().minimal);
    Bytes block = hctest::PseudoRandom(128, 1);
    block[0] = 0x01;
    Bytes out, back;
    ASSERT_EQ(c.PubEncry(block, out), 1);  // k bytes: raw
    EXPECT_EQ(out, rsatest::OsslRawPublic(Key1024().pkey, block));
    ASSERT_EQ(c.PriDecry(true, out, back), 1);
    EXPECT_EQ(back, block);

    const Bytes data = hctest::PseudoRandom(117, 2);  // k - 11: one PKCS#1 block
    ASSERT_EQ(c.PubEncry(data, out), 1);
    EXPECT_EQ(out.size(), 128u);
    ASSERT_EQ(c.PriDecry(false, out, back), 1);
    EXPECT_EQ(back, data);

    const Bytes twoK = hctest::PseudoRandom(256, 3);  // ceil(256 / 117) = 3 blocks
    ASSERT_EQ(c.PubEncry(twoK, out), 1);
    EXPECT_EQ(out.size(), 3 * 128u);
    ASSERT_EQ(c.PriDecry(false, out, back), 1);
    EXPECT_EQ(back, twoK);

    // OpenSSL's ciphertext decrypts here.
    ASSERT_EQ(c.PriDecry(false, rsatest::OsslEncrypt(Key1024().pkey, data), back), 1);
    EXPECT_EQ(back, data);
}

TEST(RsaSingleCall, LengthQueriesAndShortBuffers) {
    const Components c(Key1024().minimal);
    const Bytes cipher = rsatest::OsslEncrypt(Key1024().pkey, hctest::Ascii("x"));
    uint32_t len = 0;
    EXPECT_EQ(Ex_RsaPriKeyDecry(c.bits, c.n.data(), c.d.data(), c.p.data(), c.q.data(), c.dp.data(),
                                c.dq.data(), c.qinv.data(), cipher.data(), 128, nullptr, &len),
              1);
    EXPECT_EQ(len, 128u);
    uint8_t small[16];
    len = sizeof small;
    EXPECT_EQ(Ex_RsaPubKeyEncry(c.bits, c.n.data(), c.e.data(), small, 16, small, &len), 0);
    EXPECT_EQ(len, 128u);
    len = 0;
    EXPECT_EQ(Ex_RsaPubKeyEncry(c.bits, c.n.data(), c.e.data(), small, 16, nullptr, &len), 1);
    EXPECT_EQ(len, 128u);
    EXPECT_EQ(Ex_RsaPubKeyEncry(c.bits, c.n.data(), c.e.data(), small, 16, small, nullptr), 0);
    EXPECT_EQ(Ex_RsaPubKeyDecry(c.bits, c.n.data(), c.e.data(), cipher.data(), 128, nullptr, &len),
              0);
}

TEST(RsaSingleCall, PrivateEncryptionBlockRules) {
    const Components c(Key1024().minimal);
    Bytes sig, back;
    const Bytes data35 = hctest::PseudoRandom(35, 4);
    ASSERT_EQ(c.PriEncry(data35, sig), 1);
    EXPECT_EQ(rsatest::OsslRawPublic(Key1024().pkey, sig), rsatest::Type1Block(data35, 128));
    ASSERT_EQ(c.PubDecry(sig, back), 1);
    EXPECT_EQ(back, data35);

    // k - 10 bytes: signed with 7 FF bytes, which recovery refuses.
    ASSERT_EQ(c.PriEncry(hctest::PseudoRandom(118, 5), sig), 1);
    EXPECT_EQ(c.PubDecry(sig, back), 0);
    // k - 5 bytes: two FF bytes, the shortest padding it makes.
    EXPECT_EQ(c.PriEncry(hctest::PseudoRandom(123, 6), sig), 1);
    // k - 4 .. k - 1 bytes and more than k: refused.
    for (uint32_t len : {124u, 125u, 127u, 129u})
        EXPECT_EQ(c.PriEncry(Bytes(len, 1), sig), 0) << len;
    // Exactly k bytes: the data is the block.
    Bytes block = hctest::PseudoRandom(128, 7);
    block[0] = 0;
    ASSERT_EQ(c.PriEncry(block, sig), 1);
    EXPECT_EQ(sig, rsatest::OsslRawPrivate(Key1024().pkey, block));
}

TEST(RsaSingleCall, UnsupportedSizesAndNullComponents) {
    const Components c(Key1024().minimal);
    uint8_t out[256];
    uint32_t len = sizeof out;
    const uint8_t data[4] = {1, 2, 3, 4};
    for (int32_t bits : {0, -1024, 1000, 2064, 4096}) {
        SCOPED_TRACE(bits);
        len = sizeof out;
        EXPECT_EQ(Ex_RsaPubKeyEncry(bits, c.n.data(), c.e.data(), data, 4, out, &len), 0);
        EXPECT_EQ(Ex_RsaPriKeyEncry(bits, c.n.data(), c.d.data(), c.p.data(), c.q.data(),
                                    c.dp.data(), c.dq.data(), c.qinv.data(), data, 4, out, &len),
                  0);
        CSP_RSA_KEY_PAIR kp;
        std::memset(&kp, 0xAB, sizeof kp);
        EXPECT_EQ(Ex_GenRsaKeyPair(bits, &kp), 0);
        EXPECT_EQ(kp.bits, 0xABABABABu);
    }
    EXPECT_EQ(Ex_RsaPubKeyEncry(1024, nullptr, c.e.data(), data, 4, out, &len), 0);
    EXPECT_EQ(Ex_RsaPubKeyEncry(1024, c.n.data(), nullptr, data, 4, out, &len), 0);
    EXPECT_EQ(Ex_RsaPriKeyEncry(1024, c.n.data(), c.d.data(), nullptr, c.q.data(), c.dp.data(),
                                c.dq.data(), c.qinv.data(), data, 4, out, &len),
              0);
    // Without the modulus the private key cannot be used.
    EXPECT_EQ(Ex_RsaPriKeyEncry(1024, nullptr, c.d.data(), c.p.data(), c.q.data(), c.dp.data(),
                                c.dq.data(), c.qinv.data(), data, 4, out, &len),
              0);
    // The private exponent is not needed by the private-key operations.
    len = sizeof out;
    EXPECT_EQ(Ex_RsaPriKeyEncry(1024, c.n.data(), nullptr, c.p.data(), c.q.data(), c.dp.data(),
                                c.dq.data(), c.qinv.data(), data, 4, out, &len),
              1);
    EXPECT_EQ(Ex_RsaCheckKeyPair(nullptr), 0);
}

TEST(RsaSingleCall, GenerateAndCheckKeyPairs) {
    const std::size_t live = hc::LiveContextCount();
    CSP_RSA_KEY_PAIR kp;
    ASSERT_EQ(Ex_GenRsaKeyPair(1024, &kp), 1);
    EXPECT_EQ(kp.bits, 1024u);
    EXPECT_EQ(kp.modulusLen, 128u);
    EXPECT_TRUE(rsatest::OpenSslAcceptsKeyPair(kp));
    EXPECT_EQ(Ex_RsaCheckKeyPair(&kp), 1);

    CSP_RSA_KEY_PAIR untouched;
    std::memset(&untouched, 0x5C, sizeof untouched);
    EXPECT_EQ(Ex_GenRsaKeyPair(1536, &untouched), 0);
    EXPECT_EQ(untouched.modulusLen, 0x5C5C5C5Cu);

    // OpenSSL's keys, minimal and with leading zeros (wider than h: refused).
    EXPECT_EQ(Ex_RsaCheckKeyPair(&Key2048().minimal), 1);
    EXPECT_EQ(Ex_RsaCheckKeyPair(&Key1024().minimal), 1);
    EXPECT_EQ(Ex_RsaCheckKeyPair(&Key1024().padded), 0);

    CSP_RSA_KEY_PAIR broken = kp;
    broken.prime1[10] ^= 0x01;
    EXPECT_EQ(Ex_RsaCheckKeyPair(&broken), 0);
    broken = kp;
    broken.modulus[5] ^= 0x80;
    EXPECT_EQ(Ex_RsaCheckKeyPair(&broken), 0);
    // Halves of two different pairs.
    broken = Key1024().minimal;
    std::memcpy(broken.modulus, kp.modulus, 128);
    EXPECT_EQ(Ex_RsaCheckKeyPair(&broken), 0);
    // A component is judged by its length field: 65 bytes are wider than h,
    // even when the first are leading zeros.  (The minimal coefficient of a
    // random key is shorter than 64 bytes about once in 256 keys: widen to 65.)
    CSP_RSA_KEY_PAIR widened = Key1024().minimal;
    uint8_t* qinv = widened.coefficient;
    const uint32_t shift = 65 - widened.coefficientLen;
    std::memmove(qinv + shift, qinv, widened.coefficientLen);
    std::memset(qinv, 0, shift);
    widened.coefficientLen = 65;
    EXPECT_EQ(Ex_RsaCheckKeyPair(&widened), 0);
    EXPECT_EQ(hc::LiveContextCount(), live) << "no temporary record survives";
}

TEST(RsaSingleCall, CheckPresentsShortCrtValuesWithLeadingZeros) {
    // Draw 512-bit OpenSSL keys until a CRT value is shorter than h = 32 bytes
    // (about one key in 85); the check must widen it, not refuse it.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(512));
        ASSERT_NE(pkey, nullptr);
        const CSP_RSA_KEY_PAIR kp = rsatest::RecordOf(pkey, 0);
        EVP_PKEY_free(pkey);
        if (kp.exponent1Len == 32 && kp.exponent2Len == 32 && kp.coefficientLen == 32) continue;
        EXPECT_EQ(Ex_RsaCheckKeyPair(&kp), 1);
        return;
    }
    FAIL() << "no key with a short CRT value drawn";
}

TEST(RsaSingleCall, NoTemporaryRecordSurvives) {
    const Components c(Key1024().minimal);
    const std::size_t live = hc::LiveContextCount();
    Bytes out;
    c.PubEncry(Bytes(10, 1), out);
    c.PubEncry(Bytes(127, 1), out);            // fails
    c.PriDecry(false, Bytes(128, 0xFF), out);  // fails
    c.PriDecry(true, Bytes(10, 0), out);       // fails
    c.PubDecry(Bytes(128, 0x12), out);         // fails
    EXPECT_EQ(hc::LiveContextCount(), live);
}

TEST(RsaSingleCallLock, SecondThreadWaitsForTheHolder) {
    const Components c(Key1024().minimal);
    hc::OperationLock().AcquireExclusive();
    std::atomic<bool> done{false};
    std::thread other([&] {
        Bytes out;
        EXPECT_EQ(c.PubEncry(Bytes(16, 7), out), 1);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    hc::OperationLock().Release();
    other.join();
    EXPECT_TRUE(done.load());
}

// Whatever the scheduler does: the test holds the lock, so the generation and
// then the encryption queue behind it (seen in the waiter count, which each
// reaches only by blocking on the lock).  Released, the lock goes to one of
// them while the other still waits: they never run side by side.
TEST(RsaSingleCallLock, EncryptionDuringGenerationWaitsForIt) {
    const Components c(Key1024().minimal);
    auto waitForWaiters = [](int32_t n) {
        while (hc::OperationLock().Snapshot().exclusiveWaiters != n) std::this_thread::yield();
    };
    std::atomic<bool> generated{false}, encrypted{false};
    hc::OperationLock().AcquireExclusive();
    std::thread generator([&] {
        CSP_RSA_KEY_PAIR kp;
        EXPECT_EQ(Ex_GenRsaKeyPair(2048, &kp), 1);
        generated = true;
    });
    waitForWaiters(1);
    std::thread encryptor([&] {
        Bytes out;
        EXPECT_EQ(c.PubEncry(Bytes(16, 7), out), 1);
        encrypted = true;
    });
    waitForWaiters(2);
    EXPECT_FALSE(generated.load());
    EXPECT_FALSE(encrypted.load());
    hc::OperationLock().Release();
    // The release hands the lock to one waiter: one holds it exclusively, the
    // other still waits.  The encryption is over in microseconds, so when it
    // was the one handed the lock it may already have handed it on to the
    // generation by the time of this look; never do both hold it.
    const auto handedOver = hc::OperationLock().Snapshot();
    EXPECT_EQ(handedOver.holders, -1);
    EXPECT_LE(handedOver.exclusiveWaiters, 1);
    generator.join();
    encryptor.join();
    EXPECT_TRUE(generated.load());
    EXPECT_TRUE(encrypted.load());
    const auto after = hc::OperationLock().Snapshot();
    EXPECT_EQ(after.holders, 0);
    EXPECT_EQ(after.exclusiveWaiters, 0);
}

}  // namespace
