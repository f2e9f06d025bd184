// SPDX-License-Identifier: Apache-2.0
// SM2 with its secrets marked undefined for valgrind memcheck (the `valgrind`
// stage): the private key, and every random byte the library draws (through
// the SM2 layer's random-source seam, Sm2SetRandomSource).  Memcheck then
// reports any branch or memory index in the library that depends on them;
// the only values the library makes public are outcomes (a rejected draw,
// r = 0 or r + k = n, the keystream and C3 verdicts of a decryption) and the
// public results (signatures, public keys, C1).  Outside valgrind these run
// as ordinary round trips.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostcrypt/sm2.h"
#include "sm2/scalar_draw.h"
#include "sm2/variant_fixture.h"
#include "util/declassify.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Deterministic bytes, every one of them marked secret; each test starts the
// stream again.
constexpr uint64_t kStreamStart = 0x9E3779B97F4A7C15u;
uint64_t state = kStreamStart;
bool SecretRandomBytes(uint8_t* out, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        out[i] = static_cast<uint8_t>(state >> 56);
    }
    hc::Classify(out, len);
    return true;
}

// Each check runs on every field variant the build has (variant_fixture.h).
class Sm2ConstantTime : public sm2test::FieldVariantTest {
  protected:
    void SetUp() override {
        sm2test::FieldVariantTest::SetUp();
        state = kStreamStart;
        hc::Sm2SetRandomSource(&SecretRandomBytes);
        // A key pair made with secret random bytes: the private key comes back
        // secret, the public key public.
        ASSERT_EQ(sm2GenerateKey(pub_.data(), priv_.data()), 1);
    }
    void TearDown() override {
        hc::Sm2SetRandomSource(nullptr);
        sm2test::FieldVariantTest::TearDown();
    }

    // A copy of the private key, marked secret.
    Bytes SecretKey() const {
        Bytes d = priv_;
        hc::Classify(d.data(), d.size());
        return d;
    }
    // The outputs are compared once the test says they may be looked at.
    static void Reveal(Bytes& b) { hc::Declassify(b.data(), b.size()); }

    Bytes pub_ = Bytes(64), priv_ = Bytes(32);
    const Bytes message_ = Bytes(40, 0x5A);
};

TEST_P(Sm2ConstantTime, GenerateKeyDerivesThePublicPointWithoutLeaks) {
    Reveal(priv_);
    EXPECT_TRUE(priv_[0] == 0x13 || priv_[0] == 0x17 || priv_[0] == 0x1B || priv_[0] == 0x1F);
    EXPECT_EQ(sm2Check(pub_.data(), priv_.data()), 1);
}

TEST_P(Sm2ConstantTime, SignWithSecretKeyAndNonce) {
    Bytes d = SecretKey();
    Bytes sig(64);
    uint16_t len = 0;
    ASSERT_EQ(sm2Sign(message_.data(), static_cast<uint16_t>(message_.size()), sig.data(), &len,
                      d.data()),
              1);
    EXPECT_EQ(len, 64);
    EXPECT_EQ(sm2Verify(sig.data(), 64, message_.data(), static_cast<uint16_t>(message_.size()),
                        pub_.data()),
              1);
}

TEST_P(Sm2ConstantTime, SignHashWithSecretKeyAndNonce) {
    uint8_t e[32];
    ASSERT_EQ(
        sm3DigestForSign(message_.data(), static_cast<uint32_t>(message_.size()), pub_.data(), e),
        1);
    Bytes d = SecretKey();
    Bytes sig(64);
    uint16_t len = 0;
    ASSERT_EQ(sm2SignHashV(e, sig.data(), &len, d.data()), 1);
    EXPECT_EQ(sm2VerifyHashV(sig.data(), 64, e, pub_.data()), 1);
}

TEST_P(Sm2ConstantTime, DecryptWithSecretKey) {
    Bytes ct(message_.size() + 97);
    uint16_t ctLen = 0;
    ASSERT_EQ(sm2PubKeyEncrypt(message_.data(), static_cast<uint16_t>(message_.size()), ct.data(),
                               &ctLen, pub_.data()),
              1);
    Bytes d = SecretKey();
    Bytes plain(message_.size());
    uint16_t plainLen = 0;
    ASSERT_EQ(sm2PriKeyDecrypt(ct.data(), ctLen, plain.data(), &plainLen, d.data()), 1);
    Reveal(plain);
    EXPECT_EQ(plain, message_);
    // A wrong C3 is refused, with the verdict the only public outcome.
    ct.back() ^= 1;
    EXPECT_EQ(sm2PriKeyDecrypt(ct.data(), ctLen, plain.data(), &plainLen, d.data()), 0);
}

INSTANTIATE_TEST_SUITE_P(FieldVariants, Sm2ConstantTime, testing::ValuesIn(sm2test::Variants()),
                         sm2test::VariantName);

}  // namespace
