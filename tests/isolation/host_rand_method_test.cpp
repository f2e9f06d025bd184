// SPDX-License-Identifier: Apache-2.0
// hostcrypt beside a host that replaces OpenSSL's random method process-wide
// with one of constant bytes (RAND_set_rand_method; an engine named for RAND
// in the host's configuration reaches the same path).  Every secret the
// library draws must still be its own: SM2 keys and nonces, secret keys and
// random bytes differ from call to call and are not the host's bytes, the
// published SM2 example still verifies, and the host's error queue stays
// empty.  Each test sets the method first thing in its own process (ctest runs
// every test in a process of its own) and puts OpenSSL's back at the end.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstring>
#include <set>

#include "common/openssl_ref.h"
#include "hostcrypt/hostcrypt.h"
#include "test_util.h"

namespace {

using hctest::Bytes;

constexpr uint8_t kHostByte = 0x42;
std::atomic<int> g_hostDraws{0};  // calls of the host's method

int ConstantBytes(unsigned char* buf, int num) {
    ++g_hostDraws;
    std::memset(buf, kHostByte, static_cast<std::size_t>(num));
    return 1;
}
int AlwaysSeeded() { return 1; }

const RAND_METHOD kConstantMethod = {nullptr, &ConstantBytes, nullptr,
                                     nullptr, &ConstantBytes, &AlwaysSeeded};

// Installs the host's method for one test and checks that it took: OpenSSL's
// own RAND_bytes and RAND_priv_bytes now answer the constant.  Afterwards the
// library must not have called it at all.
class HostRandMethod : public ::testing::Test {
  protected:
    void SetUp() override {
        // OpenSSL's own generator started before the method changes: OpenSSL
        // 3.0 loses 64 bytes at exit when it never was (a leak of its own,
        // which the sanitizer build would report).
        uint8_t warm[1];
        ASSERT_EQ(RAND_bytes(warm, 1), 1);
        ASSERT_EQ(RAND_set_rand_method(&kConstantMethod), 1);
        uint8_t probe[16], priv[16];
        ASSERT_EQ(RAND_bytes(probe, sizeof probe), 1);
        ASSERT_EQ(RAND_priv_bytes(priv, sizeof priv), 1);
        ASSERT_EQ(Bytes(probe, probe + 16), Bytes(16, kHostByte))
            << "the host's method did not take";
        ASSERT_EQ(Bytes(priv, priv + 16), Bytes(16, kHostByte));
        ERR_clear_error();
        g_hostDraws = 0;
    }
    void TearDown() override {
        EXPECT_EQ(g_hostDraws.load(), 0) << "the library drew from the host's method";
        EXPECT_EQ(ERR_peek_error(), 0u) << "an entry was left on the host's error queue";
        RAND_set_rand_method(RAND_OpenSSL());  // OpenSSL's own again
    }
};

// True when `bytes` hold a run of eight host bytes anywhere: no output of
// ours may carry the host's stream.
bool HasHostRun(const Bytes& bytes) {
    int run = 0;
    for (uint8_t b : bytes) {
        run = b == kHostByte ? run + 1 : 0;
        if (run >= 8) return true;
    }
    return false;
}

TEST_F(HostRandMethod, Sm2KeysAreNotTheHosts) {
    std::set<Bytes> privateKeys;
    for (int i = 0; i < 4; ++i) {
        Bytes pub(64), priv(32);
        ASSERT_EQ(sm2GenerateKey(pub.data(), priv.data()), 1);
        EXPECT_FALSE(HasHostRun(priv)) << hctest::ToHex(priv);
        // The documented form of a generated key, drawn from our bytes.
        EXPECT_EQ(priv[0] & 0xF3, 0x13);
        EXPECT_EQ(priv[31] & 0x13, 0x13);
        EXPECT_EQ(sm2Check(pub.data(), priv.data()), 1);
        privateKeys.insert(priv);
    }
    EXPECT_EQ(privateKeys.size(), 4u) << "sm2GenerateKey repeats a key";
    // What the host's bytes would make of a key: 13 42 ... 42 53.
    Bytes hostKey(32, kHostByte);
    hostKey[0] = 0x13;
    hostKey[31] = 0x53;
    EXPECT_EQ(privateKeys.count(hostKey), 0u);
}

// With a constant nonce two signatures of one message are equal and one of
// them gives the private key away; ours differ, and both verify here and in
// OpenSSL's independent SM2.
TEST_F(HostRandMethod, Sm2NoncesAreNotTheHosts) {
    Bytes pub(64), priv(32);
    ASSERT_EQ(sm2GenerateKey(pub.data(), priv.data()), 1);
    const Bytes message = hctest::Ascii("message digest");
    Bytes first(64), second(64);
    uint16_t firstLen = 0, secondLen = 0;
    ASSERT_EQ(sm2Sign(message.data(), static_cast<uint16_t>(message.size()), first.data(),
                      &firstLen, priv.data()),
              1);
    ASSERT_EQ(sm2Sign(message.data(), static_cast<uint16_t>(message.size()), second.data(),
                      &secondLen, priv.data()),
              1);
    ASSERT_EQ(firstLen, 64);
    ASSERT_EQ(secondLen, 64);
    EXPECT_NE(first, second) << "two signatures share their nonce";
    // r = e + x1 (mod n): equal r would mean equal k.
    EXPECT_NE(Bytes(first.begin(), first.begin() + 32), Bytes(second.begin(), second.begin() + 32));
    for (const Bytes* sig : {&first, &second})
        EXPECT_EQ(sm2Verify(sig->data(), 64, message.data(), static_cast<uint16_t>(message.size()),
                            pub.data()),
                  1);
    const int drawsBeforeReference = g_hostDraws.load();
    const sm2ref::Pkey key = sm2ref::PublicKeyFromBytes(pub);
    ASSERT_NE(key, nullptr);
    for (const Bytes* sig : {&first, &second})
        EXPECT_TRUE(sm2ref::VerifyDer(key.get(), message, sm2ref::RsToDer(*sig)));
    // The reference's own calls (its point multiplication draws blinding
    // from the host's method) are not ours to judge.
    ERR_clear_error();
    g_hostDraws = drawsBeforeReference;

    // Encryption draws its k the same way: two ciphertexts of one message differ.
    Bytes c1(message.size() + SM2_CIPHERTEXT_OVERHEAD), c2(c1.size()), back(message.size());
    uint16_t c1Len = 0, c2Len = 0, backLen = 0;
    ASSERT_EQ(sm2PubKeyEncrypt(message.data(), static_cast<uint16_t>(message.size()), c1.data(),
                               &c1Len, pub.data()),
              1);
    ASSERT_EQ(sm2PubKeyEncrypt(message.data(), static_cast<uint16_t>(message.size()), c2.data(),
                               &c2Len, pub.data()),
              1);
    EXPECT_NE(c1, c2);
    ASSERT_EQ(sm2PriKeyDecrypt(c2.data(), c2Len, back.data(), &backLen, priv.data()), 1);
    EXPECT_EQ(back, message);
}

// GM/T 0003.5 signature example (identity "1234567812345678", the default):
// the published signature still verifies and a changed one does not.
TEST_F(HostRandMethod, Sm2PublishedExampleStillVerifies) {
    const Bytes message = hctest::FromHex("6d65737361676520646967657374");
    const Bytes pub = hctest::FromHex(
        "09F9DF311E5421A150DD7D161E4BC5C672179FAD1833FC076BB08FF356F35020"
        "CCEA490CE26775A52DC6EA718CC1AA600AED05FBF35E084A6632F6072DA9AD13");
    Bytes sig = hctest::FromHex(
        "F5A03B0648D2C4630EEAC513E1BB81A15944DA3827D5B74143AC7EACEEE720B3"
        "B1B6AA29DF212FD8763182BC0D421CA1BB9038FD1F7F42D4840B69C485BBC1AA");
    const Bytes priv =
        hctest::FromHex("3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8");
    const auto len = static_cast<uint16_t>(message.size());
    EXPECT_EQ(sm2Verify(sig.data(), 64, message.data(), len, pub.data()), 1);
    EXPECT_EQ(sm2Check(pub.data(), priv.data()), 1);
    // A fresh signature under the published key verifies too.
    Bytes ours(64);
    uint16_t oursLen = 0;
    ASSERT_EQ(sm2Sign(message.data(), len, ours.data(), &oursLen, priv.data()), 1);
    EXPECT_EQ(sm2Verify(ours.data(), 64, message.data(), len, pub.data()), 1);
    sig[63] ^= 1;
    EXPECT_EQ(sm2Verify(sig.data(), 64, message.data(), len, pub.data()), 0);
}

// Secret keys of every length that key generation draws.
TEST_F(HostRandMethod, SecretKeysAreNotTheHosts) {
    const struct {
        uint32_t mechanism;
        uint32_t length;
    } kinds[] = {{CKM_AES_KEY_GEN, 16}, {CKM_DES3_KEY_GEN, 24}, {CKM_RC4_KEY_GEN, 8}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.mechanism);
        std::set<Bytes> values;
        for (int i = 0; i < 4; ++i) {
            CSP_CK_MECHANISM gen{kind.mechanism, nullptr, 0};
            CSP_HANDLE h = 0;
            ASSERT_EQ(Ex_GenKey(&gen, &h, 0), CKR_OK);
            CSP_KEY_VALUE kv{nullptr, 0};
            ASSERT_EQ(Ex_GetKey(h, &kv), CKR_OK);
            ASSERT_EQ(kv.ulValueLen, kind.length);
            const Bytes value(kv.pValue, kv.pValue + kv.ulValueLen);  // the record's own bytes
            Ex_DelKey(h);
            EXPECT_FALSE(HasHostRun(value)) << hctest::ToHex(value);
            values.insert(value);
        }
        EXPECT_EQ(values.size(), 4u) << "key generation repeats a value";
    }
}

TEST_F(HostRandMethod, RandomBytesAreNotTheHosts) {
    std::set<Bytes> seen;
    for (uint32_t len : {1u, 7u, 32u, 4096u}) {
        Bytes buf(len);
        ASSERT_EQ(Ex_GenRandomBytes(buf.data(), len), CKR_OK);
        if (len >= 8) {
            EXPECT_FALSE(HasHostRun(buf));
        }
        if (len >= 32) {
            EXPECT_TRUE(seen.insert(buf).second);
        }
    }
    Bytes again(32);
    ASSERT_EQ(Ex_GenRandomBytes(again.data(), 32), CKR_OK);
    EXPECT_TRUE(seen.insert(again).second);
}

}  // namespace
