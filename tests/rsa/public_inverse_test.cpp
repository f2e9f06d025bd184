// SPDX-License-Identifier: Apache-2.0
// The variable-time inverse that unblinds the private operation, against
// OpenSSL's BN_mod_inverse: moduli at the limb boundaries of the 62-bit form
// and up to the widest it takes, RSA-shaped moduli, and values at the edges
// (0, 1, 2, m - 1, m - 2, multiples of a factor of m).
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <string>
#include <vector>

#include "rsa/public_inverse.h"

namespace {

using hc::rsa::InverseResult;
using hc::rsa::kPublicInverseMaxLen;

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

std::string Hex(const BIGNUM* b) {
    char* hex = BN_bn2hex(b);
    std::string out = hex != nullptr ? hex : "?";
    OPENSSL_free(hex);
    return out;
}

// Big-endian bytes of `len`, leading zeros included.
std::vector<uint8_t> BytesOf(const BIGNUM* b, int len) {
    std::vector<uint8_t> out(static_cast<std::size_t>(len));
    EXPECT_EQ(BN_bn2binpad(b, out.data(), len), len);
    return out;
}

// PublicInverse on BIGNUMs, over the modulus's byte length (or `len`).
InverseResult PublicInverse(BIGNUM* out, const BIGNUM* x, const BIGNUM* m, int len = 0) {
    if (len == 0) len = BN_num_bytes(m);
    std::vector<uint8_t> xb = BytesOf(x, len), mb = BytesOf(m, len), ob(xb.size(), 0xEE);
    const InverseResult result =
        hc::rsa::PublicInverse(xb.data(), mb.data(), static_cast<uint32_t>(len), ob.data());
    if (result == InverseResult::kInverted) BN_bin2bn(ob.data(), len, out);
    return result;
}

class PublicInverseTest : public ::testing::Test {
  protected:
    std::unique_ptr<BN_CTX, CtxFree> ctx{BN_CTX_new()};

    // Without 128-bit integers (i386) every call declines and the key context
    // inverts with OpenSSL instead; the RSA tests cover that path there.
    void SetUp() override {
        if (hc::rsa::kPublicInverseAvailable) return;
        const uint8_t x = 2, m = 5;
        uint8_t out = 0;
        EXPECT_EQ(hc::rsa::PublicInverse(&x, &m, 1, &out), InverseResult::kUnsupported);
        GTEST_SKIP() << "no 128-bit integers in this build";
    }

    Bn New() { return Bn(BN_new()); }

    // 2^bits + offset (offset may be negative).
    Bn PowerOfTwoPlus(int bits, long offset) {
        Bn m = New();
        BN_set_bit(m.get(), bits);
        if (offset >= 0)
            BN_add_word(m.get(), static_cast<BN_ULONG>(offset));
        else
            BN_sub_word(m.get(), static_cast<BN_ULONG>(-offset));
        return m;
    }

    Bn RandomOdd(int bits) {
        Bn m = New();
        BN_rand(m.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
        return m;
    }

    // PublicInverse(x, m) agrees with BN_mod_inverse(x, m): the same inverse,
    // or both find none.
    void ExpectAgrees(const BIGNUM* x, const BIGNUM* m) {
        SCOPED_TRACE("m = " + Hex(m) + ", x = " + Hex(x));
        Bn ours = New(), theirs = New();
        const InverseResult result = PublicInverse(ours.get(), x, m);
        const bool exists = BN_mod_inverse(theirs.get(), x, m, ctx.get()) != nullptr;
        if (!exists) {
            EXPECT_EQ(result, InverseResult::kNoInverse);
            return;
        }
        ASSERT_EQ(result, InverseResult::kInverted);
        EXPECT_EQ(BN_cmp(ours.get(), theirs.get()), 0) << Hex(ours.get());
    }

    // Edge values and `randoms` random values below m.
    void ExpectAgreesOnValues(const BIGNUM* m, int randoms) {
        std::vector<Bn> xs;
        for (BN_ULONG w : {0, 1, 2, 3}) {
            Bn x = New();
            BN_set_word(x.get(), w);
            if (BN_cmp(x.get(), m) < 0) xs.push_back(std::move(x));
        }
        for (BN_ULONG w : {1, 2}) {
            Bn x(BN_dup(m));
            BN_sub_word(x.get(), w);
            if (!BN_is_zero(x.get())) xs.push_back(std::move(x));
        }
        for (int i = 0; i < randoms; ++i) {
            Bn x = New();
            BN_rand_range(x.get(), m);
            xs.push_back(std::move(x));
        }
        for (const Bn& x : xs) ExpectAgrees(x.get(), m);
    }
};

TEST_F(PublicInverseTest, MatchesOpenSslAtLimbAndBufferBoundaries) {
    std::vector<Bn> moduli;
    for (BN_ULONG w : {3, 5, 7, 15, 255, 65537}) {
        Bn m = New();
        BN_set_word(m.get(), w);
        moduli.push_back(std::move(m));
    }
    // Around one, two and many 62-bit limbs, and up to the widest taken.
    for (int bits : {61, 62, 63, 64, 123, 124, 125, 127, 128, 1023, 1024, 2047, 2048, 2079, 4095})
        for (long offset : {-1L, 1L}) moduli.push_back(PowerOfTwoPlus(bits, offset));
    for (int bits : {62, 63, 124, 500, 1024, 2048, 2080, 4096}) moduli.push_back(RandomOdd(bits));
    for (const Bn& m : moduli) ExpectAgreesOnValues(m.get(), 6);
}

TEST_F(PublicInverseTest, MatchesOpenSslOnRsaModuliIncludingFactorMultiples) {
    for (int bits : {512, 1024}) {
        Bn p = New(), q = New(), n = New();
        ASSERT_EQ(BN_generate_prime_ex(p.get(), bits, 0, nullptr, nullptr, nullptr), 1);
        ASSERT_EQ(BN_generate_prime_ex(q.get(), bits, 0, nullptr, nullptr, nullptr), 1);
        ASSERT_EQ(BN_mul(n.get(), p.get(), q.get(), ctx.get()), 1);
        ExpectAgreesOnValues(n.get(), 200);
        // Multiples of a prime factor have no inverse.
        for (BN_ULONG k : {1, 2, 12345}) {
            Bn x = New();
            BN_copy(x.get(), p.get());
            BN_mul_word(x.get(), k);
            SCOPED_TRACE(k);
            Bn out = New();
            EXPECT_EQ(PublicInverse(out.get(), x.get(), n.get()), InverseResult::kNoInverse);
        }
    }
}

TEST_F(PublicInverseTest, InvertsInPlaceAndTakesLeadingZeros) {
    Bn m = RandomOdd(2048), x = New(), expected = New();
    // A random odd modulus has small factors: draw until x is prime to it.
    do BN_rand_range(x.get(), m.get());
    while (BN_mod_inverse(expected.get(), x.get(), m.get(), ctx.get()) == nullptr);
    for (int len : {256, 260}) {
        std::vector<uint8_t> xb = BytesOf(x.get(), len), mb = BytesOf(m.get(), len);
        ASSERT_EQ(
            hc::rsa::PublicInverse(xb.data(), mb.data(), static_cast<uint32_t>(len), xb.data()),
            InverseResult::kInverted);
        EXPECT_EQ(xb, BytesOf(expected.get(), len)) << len;
    }
}

TEST_F(PublicInverseTest, RefusesEvenAndTrivialModuliAndUnreducedValues) {
    struct Case {
        BN_ULONG m, x;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {1024, 3}, {15, 15}, {15, 16}};
    for (const Case& c : cases) {
        Bn m = New(), x = New(), out = New();
        BN_set_word(m.get(), c.m);
        BN_set_word(x.get(), c.x);
        SCOPED_TRACE(std::to_string(c.m) + " " + std::to_string(c.x));
        // Two bytes wide, and with leading zeros.
        EXPECT_EQ(PublicInverse(out.get(), x.get(), m.get(), 2), InverseResult::kRefused);
        EXPECT_EQ(PublicInverse(out.get(), x.get(), m.get(), 9), InverseResult::kRefused);
    }
    // Wider than it takes: the caller inverts by other means.
    Bn wide = RandomOdd(kPublicInverseMaxLen * 8 + 8), x = New(), out = New();
    BN_set_word(x.get(), 2);
    EXPECT_EQ(PublicInverse(out.get(), x.get(), wide.get()), InverseResult::kUnsupported);
    uint8_t none = 0;
    EXPECT_EQ(hc::rsa::PublicInverse(&none, &none, 0, &none), InverseResult::kRefused);
}

}  // namespace
