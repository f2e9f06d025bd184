// SPDX-License-Identifier: Apache-2.0
// hostcrypt inside a host that replaced OpenSSL's random method with one that
// writes constant bytes (as a host's own RAND method or a RAND engine does).
// The RSA secrets hostcrypt draws (the blinding of every private operation,
// the PKCS#1 v1.5 padding) must come from hostcrypt's own generator: the
// host's method is never called, the results are still right (against
// OpenSSL's BN_mod_exp with the private exponent, which draws nothing), and
// the padding differs from call to call and from the host's bytes.
//
// The method is process-wide: each test installs it and puts the previous
// one back, so the other tests of this binary see the host they expect.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostcrypt/hostcrypt.h"
#include "test_util.h"

namespace {

using hctest::Bytes;

constexpr uint8_t kHostByte = 0x42;
int hostCalls = 0;

int HostBytes(unsigned char* buf, int num) {
    ++hostCalls;
    std::memset(buf, kHostByte, static_cast<std::size_t>(num));
    return 1;
}
int HostStatus() { return 1; }

RAND_METHOD hostMethod = {nullptr, HostBytes, nullptr, nullptr, HostBytes, HostStatus};

Bytes Field(const uint8_t* field, uint32_t len) { return Bytes(field, field + len); }

// A component right-aligned in `width` bytes, as the single calls take it.
Bytes Widen(const uint8_t* field, uint32_t len, uint32_t width) {
    Bytes out(width - len, 0);
    out.insert(out.end(), field, field + len);
    return out;
}

// in^exponent mod n over k bytes, by OpenSSL's plain big-number code.
Bytes ModExp(const Bytes& in, const Bytes& exponent, const Bytes& modulus) {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* x = BN_bin2bn(in.data(), static_cast<int>(in.size()), nullptr);
    BIGNUM* e = BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr);
    BIGNUM* n = BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
    BIGNUM* y = BN_new();
    Bytes out(modulus.size());
    const bool ok = BN_mod_exp(y, x, e, n, ctx) == 1 &&
                    BN_bn2binpad(y, out.data(), static_cast<int>(out.size())) > 0;
    BN_free(x);
    BN_clear_free(e);
    BN_free(n);
    BN_clear_free(y);
    BN_CTX_free(ctx);
    return ok ? out : Bytes();
}

class HostRandomMethod : public testing::Test {
  protected:
    void SetUp() override {
        // The key is made before the host's method arrives.
        ASSERT_EQ(Ex_GenRsaKeyPair(2048, &kp_), 1);
        previous_ = RAND_get_rand_method();
        ASSERT_EQ(RAND_set_rand_method(&hostMethod), 1);
        hostCalls = 0;
        // The host's method is in place: OpenSSL's own draws now give its bytes.
        uint8_t probe[8];
        ASSERT_EQ(RAND_priv_bytes(probe, sizeof probe), 1);
        ASSERT_EQ(probe[0], kHostByte);
        hostCalls = 0;
    }
    void TearDown() override {
        RAND_set_rand_method(previous_);
        ERR_clear_error();
    }

    Bytes N() const { return Field(kp_.modulus, kp_.modulusLen); }
    Bytes E() const { return Field(kp_.publicExponent, kp_.publicExponentLen); }
    Bytes D() const { return Field(kp_.privateExponent, kp_.privateExponentLen); }

    CSP_RSA_KEY_PAIR kp_{};
    const RAND_METHOD* previous_ = nullptr;
};

// Raw private operations on a fresh record each time (fresh blinding) and on
// one kept record, and the single call that takes the key as bytes: every
// result is c^d mod n, and the host's method is never asked for a byte.
TEST_F(HostRandomMethod, NeverReachesTheBlindingOfPrivateOperations) {
    const uint32_t k = kp_.modulusLen;
    CSP_HANDLE kept = 0;
    ASSERT_EQ(Ex_SetKeyPair(&kp_, &kept), CKR_OK);
    const Bytes n = N(), d = D();
    for (uint32_t i = 0; i < 40; ++i) {  // past a refresh of the kept blinding
        Bytes c = hctest::PseudoRandom(k, 2000 + i);
        c[0] = 0x01;  // below n
        const Bytes expected = ModExp(c, d, n);
        ASSERT_FALSE(expected.empty());

        CSP_HANDLE fresh = 0;
        ASSERT_EQ(Ex_SetKeyPair(&kp_, &fresh), CKR_OK);
        for (CSP_HANDLE h : {fresh, kept}) {
            CSP_CK_MECHANISM raw{CKM_RSA_X_509, nullptr, 0};
            Bytes out(k);
            uint32_t len = k;
            ASSERT_EQ(Ex_DecryptInit(&raw, h), CKR_OK);
            ASSERT_EQ(Ex_Decrypt(h, c.data(), k, out.data(), &len), CKR_OK);
            EXPECT_EQ(hctest::ToHex(out), hctest::ToHex(expected)) << "case " << i;
        }
        Ex_DelKey(fresh);

        // The single call takes every component at its documented width: the
        // private exponent k bytes (a generated d is one byte shorter about
        // once in 256 keys), the CRT values k / 2.
        const uint32_t h = k / 2;
        const Bytes dk = Widen(kp_.privateExponent, kp_.privateExponentLen, k);
        const Bytes p = Widen(kp_.prime1, kp_.prime1Len, h),
                    q = Widen(kp_.prime2, kp_.prime2Len, h),
                    dp = Widen(kp_.exponent1, kp_.exponent1Len, h),
                    dq = Widen(kp_.exponent2, kp_.exponent2Len, h),
                    qinv = Widen(kp_.coefficient, kp_.coefficientLen, h);
        Bytes out(k);
        uint32_t len = k;
        ASSERT_EQ(Ex_RsaPriKeyDecryEx(2048, n.data(), dk.data(), p.data(), q.data(), dp.data(),
                                      dq.data(), qinv.data(), c.data(), k, out.data(), &len),
                  1);
        EXPECT_EQ(hctest::ToHex(out), hctest::ToHex(expected)) << "case " << i;
    }
    Ex_DelKey(kept);
    EXPECT_EQ(hostCalls, 0) << "the host's random method was asked for bytes";
}

// PKCS#1 v1.5 encryption: the padding is nonzero, not the host's bytes, and
// new for every block, so the same message never gives the same ciphertext.
TEST_F(HostRandomMethod, NeverReachesThePaddingOfEncryption) {
    const uint32_t k = kp_.modulusLen;
    const Bytes n = N(), e = Widen(kp_.publicExponent, kp_.publicExponentLen, 3), d = D();
    const Bytes message = hctest::Ascii("the same message every time");
    std::vector<std::string> paddings;
    for (int i = 0; i < 4; ++i) {
        Bytes c(k);
        uint32_t len = k;
        ASSERT_EQ(Ex_RsaPubKeyEncry(2048, n.data(), e.data(), message.data(),
                                    static_cast<uint32_t>(message.size()), c.data(), &len),
                  1);
        ASSERT_EQ(len, k);
        const Bytes block = ModExp(c, d, n);
        ASSERT_EQ(block.size(), k);
        const std::size_t padLen = k - message.size() - 3;
        EXPECT_EQ(block[0], 0x00);
        EXPECT_EQ(block[1], 0x02);
        EXPECT_EQ(block[2 + padLen], 0x00);
        EXPECT_EQ(Bytes(block.end() - static_cast<std::ptrdiff_t>(message.size()), block.end()),
                  message);
        const Bytes padding(block.begin() + 2,
                            block.begin() + 2 + static_cast<std::ptrdiff_t>(padLen));
        std::size_t hostLike = 0;
        for (uint8_t b : padding) {
            EXPECT_NE(b, 0x00);
            hostLike += b == kHostByte;
        }
        EXPECT_LT(hostLike, padLen / 8) << "the padding looks like the host's bytes";
        paddings.push_back(hctest::ToHex(padding));
    }
    for (std::size_t i = 0; i < paddings.size(); ++i)
        for (std::size_t j = i + 1; j < paddings.size(); ++j) EXPECT_NE(paddings[i], paddings[j]);
    EXPECT_EQ(hostCalls, 0) << "the host's random method was asked for bytes";
}

}  // namespace
