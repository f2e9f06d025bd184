// SPDX-License-Identifier: Apache-2.0
// Private-key operations work from the CRT components alone: keys with e = 3
// and e = 17 (made by OpenSSL), and records whose public exponent is absent,
// give OpenSSL's results through the handle-based calls and the single-call
// functions, which assemble e = 65537 whatever the key's exponent is (and
// work without d as well).
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <cstring>

#include "rsa_test_support.h"

namespace {

using hctest::Bytes;

// A 1024-bit OpenSSL key with the given public exponent, made once per exponent.
EVP_PKEY* KeyWithExponent(unsigned long e) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    BIGNUM* bn = BN_new();
    BN_set_word(bn, e);
    EVP_PKEY* pkey = nullptr;
    const bool ok =
        EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 1024) == 1 &&
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, bn) == 1 && EVP_PKEY_generate(ctx, &pkey) == 1;
    EXPECT_TRUE(ok) << "OpenSSL key generation with e = " << e;
    BN_free(bn);
    EVP_PKEY_CTX_free(ctx);
    return pkey;
}

struct ExponentCase {
    const char* name;
    unsigned long e;
    bool dropExponent;  // publicExponentLen 0 in the record
};

const ExponentCase kCases[] = {
    {"e3", 3, false},      {"e17", 17, false},      {"e65537", 65537, false},
    {"e3Absent", 3, true}, {"e17Absent", 17, true}, {"e65537Absent", 65537, true},
};

class RsaExponentIndependence : public ::testing::TestWithParam<ExponentCase> {
  protected:
    static EVP_PKEY* Pkey(unsigned long e) {
        static EVP_PKEY* keys[3] = {KeyWithExponent(3), KeyWithExponent(17),
                                    KeyWithExponent(65537)};
        return keys[e == 3 ? 0 : e == 17 ? 1 : 2];
    }
    EVP_PKEY* pkey() const { return Pkey(GetParam().e); }
    CSP_RSA_KEY_PAIR Record() const {
        CSP_RSA_KEY_PAIR kp = rsatest::RecordOf(pkey(), 0);
        if (GetParam().dropExponent) {
            std::memset(kp.publicExponent, 0, sizeof kp.publicExponent);
            kp.publicExponentLen = 0;
        }
        return kp;
    }
};

TEST_P(RsaExponentIndependence, HandleSignAndDecryptMatchOpenSsl) {
    rsatest::KeyHandle h(Record());
    const Bytes message = hctest::Ascii("exponent independence");

    CSP_CK_MECHANISM sha256 = {CKM_SHA256_RSA_PKCS, nullptr, 0};
    ASSERT_EQ(Ex_SignInit(&sha256, h.get()), CKR_OK);
    Bytes sig(128);
    uint32_t len = 128;
    ASSERT_EQ(
        Ex_Sign(h.get(), message.data(), static_cast<uint32_t>(message.size()), sig.data(), &len),
        CKR_OK);
    EXPECT_EQ(sig, rsatest::OsslSign(pkey(), "SHA256", message));

    CSP_CK_MECHANISM pkcs = {CKM_RSA_PKCS, nullptr, 0};
    const Bytes ciphertext = rsatest::OsslEncrypt(pkey(), message);
    ASSERT_EQ(Ex_DecryptInit(&pkcs, h.get()), CKR_OK);
    Bytes plain(128);
    len = 128;
    ASSERT_EQ(Ex_Decrypt(h.get(), ciphertext.data(), 128, plain.data(), &len), CKR_OK);
    plain.resize(len);
    EXPECT_EQ(plain, message);

    CSP_CK_MECHANISM raw = {CKM_RSA_X_509, nullptr, 0};
    Bytes block = hctest::PseudoRandom(128, 7);
    block[0] = 0x01;  // below n
    ASSERT_EQ(Ex_DecryptInit(&raw, h.get()), CKR_OK);
    Bytes out(128);
    len = 128;
    ASSERT_EQ(Ex_Decrypt(h.get(), block.data(), 128, out.data(), &len), CKR_OK);
    EXPECT_EQ(out, rsatest::OsslRawPrivate(pkey(), block));
}

// The single calls take the components at fixed widths; the private ones
// assemble e = 65537 themselves, the check hands the record's e to the public
// half (absent: the check cannot recover, and answers 0).
TEST_P(RsaExponentIndependence, SingleCallsMatchOpenSsl) {
    const CSP_RSA_KEY_PAIR kp = Record();
    auto widen = [](const uint8_t* b, uint32_t len, uint32_t width) {
        Bytes out(width - len, 0);
        out.insert(out.end(), b, b + len);
        return out;
    };
    const Bytes n = widen(kp.modulus, kp.modulusLen, 128);
    const Bytes d = widen(kp.privateExponent, kp.privateExponentLen, 128);
    const Bytes p = widen(kp.prime1, kp.prime1Len, 64), q = widen(kp.prime2, kp.prime2Len, 64);
    const Bytes dp = widen(kp.exponent1, kp.exponent1Len, 64);
    const Bytes dq = widen(kp.exponent2, kp.exponent2Len, 64);
    const Bytes qinv = widen(kp.coefficient, kp.coefficientLen, 64);

    const Bytes data = hctest::PseudoRandom(35, 3);
    Bytes out(256);
    uint32_t len = 256;
    ASSERT_EQ(Ex_RsaPriKeyEncry(1024, n.data(), d.data(), p.data(), q.data(), dp.data(), dq.data(),
                                qinv.data(), data.data(), 35, out.data(), &len),
              1);
    out.resize(len);
    EXPECT_EQ(out, rsatest::OsslRawPrivate(pkey(), rsatest::Type1Block(data, 128)));

    const Bytes ciphertext = rsatest::OsslEncrypt(pkey(), data);
    out.assign(256, 0);
    len = 256;
    ASSERT_EQ(Ex_RsaPriKeyDecry(1024, n.data(), d.data(), p.data(), q.data(), dp.data(), dq.data(),
                                qinv.data(), ciphertext.data(), 128, out.data(), &len),
              1);
    out.resize(len);
    EXPECT_EQ(out, data);

    out.assign(256, 0);
    len = 256;
    ASSERT_EQ(Ex_RsaPriKeyDecryEx(1024, n.data(), d.data(), p.data(), q.data(), dp.data(),
                                  dq.data(), qinv.data(), ciphertext.data(), 128, out.data(), &len),
              1);
    out.resize(len);
    EXPECT_EQ(out, rsatest::OsslRawPrivate(pkey(), ciphertext));

    // d plays no part either: the single calls leave it empty when its pointer is null.
    out.assign(256, 0);
    len = 256;
    ASSERT_EQ(Ex_RsaPriKeyDecry(1024, n.data(), nullptr, p.data(), q.data(), dp.data(), dq.data(),
                                qinv.data(), ciphertext.data(), 128, out.data(), &len),
              1);
    out.resize(len);
    EXPECT_EQ(out, data);

    EXPECT_EQ(Ex_RsaCheckKeyPair(&kp), GetParam().dropExponent ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Exponents, RsaExponentIndependence, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
