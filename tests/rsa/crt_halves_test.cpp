// SPDX-License-Identifier: Apache-2.0
// The two Chinese-remainder halves of the private operation run in one call,
// side by side where the processor allows it (two primes of 1024 bits with
// AVX-512 IFMA) and one after the other otherwise.  Keys of both shapes,
// with p above or below q, against OpenSSL's plain BN_mod_exp with d (an
// independent computation that uses none of the CRT values): inputs at the
// edges (0, 1, n - 1, values below either prime) and enough operations on one
// record to pass the refresh of its blinding values.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "hostcrypt/hostcrypt.h"

namespace {

using hctest::Bytes;

struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

void Put(const BIGNUM* value, uint8_t* field, uint32_t* pLen) {
    *pLen = static_cast<uint32_t>(BN_bn2bin(value, field));
}

Bytes ToBytes(const BIGNUM* value, std::size_t width) {
    Bytes out(width);
    EXPECT_EQ(BN_bn2binpad(value, out.data(), static_cast<int>(width)), static_cast<int>(width));
    return out;
}

// A key of primes with the given sizes, e = 65537, and the record for it.
struct CrtKey {
    Bn n{BN_new()}, d{BN_new()};
    CSP_RSA_KEY_PAIR kp{};
    uint32_t k = 0;
};

void MakeKey(int pBits, int qBits, CrtKey& key) {
    BN_CTX* ctx = BN_CTX_new();
    Bn p(BN_new()), q(BN_new()), e(BN_new()), phi(BN_new()), pm1(BN_new()), qm1(BN_new()),
        dp(BN_new()), dq(BN_new()), qinv(BN_new());
    BN_set_word(e.get(), 65537);
    for (;;) {
        ASSERT_EQ(BN_generate_prime_ex(p.get(), pBits, 0, nullptr, nullptr, nullptr), 1);
        ASSERT_EQ(BN_generate_prime_ex(q.get(), qBits, 0, nullptr, nullptr, nullptr), 1);
        BN_sub(pm1.get(), p.get(), BN_value_one());
        BN_sub(qm1.get(), q.get(), BN_value_one());
        BN_mul(phi.get(), pm1.get(), qm1.get(), ctx);
        if (BN_cmp(p.get(), q.get()) != 0 &&
            BN_mod_inverse(key.d.get(), e.get(), phi.get(), ctx) != nullptr)
            break;
    }
    BN_mul(key.n.get(), p.get(), q.get(), ctx);
    BN_mod(dp.get(), key.d.get(), pm1.get(), ctx);
    BN_mod(dq.get(), key.d.get(), qm1.get(), ctx);
    ASSERT_NE(BN_mod_inverse(qinv.get(), q.get(), p.get(), ctx), nullptr);
    key.k = static_cast<uint32_t>(BN_num_bytes(key.n.get()));
    key.kp.bits = static_cast<uint32_t>(BN_num_bits(key.n.get()));
    Put(key.n.get(), key.kp.modulus, &key.kp.modulusLen);
    Put(e.get(), key.kp.publicExponent, &key.kp.publicExponentLen);
    Put(key.d.get(), key.kp.privateExponent, &key.kp.privateExponentLen);
    Put(p.get(), key.kp.prime1, &key.kp.prime1Len);
    Put(q.get(), key.kp.prime2, &key.kp.prime2Len);
    Put(dp.get(), key.kp.exponent1, &key.kp.exponent1Len);
    Put(dq.get(), key.kp.exponent2, &key.kp.exponent2Len);
    Put(qinv.get(), key.kp.coefficient, &key.kp.coefficientLen);
    BN_CTX_free(ctx);
}

struct Shape {
    const char* name;
    int pBits, qBits;
};

const Shape kShapes[] = {
    {"two 1024-bit primes", 1024, 1024},
    {"1008 and 1040 bits (p < q)", 1008, 1040},
    {"1040 and 1008 bits (p > q)", 1040, 1008},
    {"two 512-bit primes", 512, 512},
};

TEST(RsaCrtHalves, EveryKeyShapeMatchesThePlainExponentiation) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        CrtKey key;
        MakeKey(shape.pBits, shape.qBits, key);
        if (testing::Test::HasFatalFailure()) return;
        const uint32_t k = key.k;
        CSP_HANDLE h = 0;
        ASSERT_EQ(Ex_SetKeyPair(&key.kp, &h), CKR_OK);

        BN_CTX* ctx = BN_CTX_new();
        Bn value(BN_new()), expected(BN_new());
        std::vector<Bytes> inputs;
        BN_zero(value.get());
        inputs.push_back(ToBytes(value.get(), k));
        BN_one(value.get());
        inputs.push_back(ToBytes(value.get(), k));
        BN_sub(value.get(), key.n.get(), BN_value_one());
        inputs.push_back(ToBytes(value.get(), k));
        // Below both primes: each half gets the input itself.
        BN_set_word(value.get(), 0xFEDCBA98u);
        inputs.push_back(ToBytes(value.get(), k));
        for (uint32_t i = 0; inputs.size() < 40; ++i) {
            Bytes b = hctest::PseudoRandom(k, 7000 + i);
            b[0] = static_cast<uint8_t>(b[0] % key.kp.modulus[0]);  // below n
            inputs.push_back(b);
        }
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            BN_bin2bn(inputs[i].data(), static_cast<int>(k), value.get());
            ASSERT_EQ(BN_mod_exp(expected.get(), value.get(), key.d.get(), key.n.get(), ctx), 1);
            CSP_CK_MECHANISM raw{CKM_RSA_X_509, nullptr, 0};
            Bytes out(k);
            uint32_t len = k;
            ASSERT_EQ(Ex_DecryptInit(&raw, h), CKR_OK);
            ASSERT_EQ(Ex_Decrypt(h, inputs[i].data(), k, out.data(), &len), CKR_OK) << i;
            EXPECT_EQ(hctest::ToHex(out), hctest::ToHex(ToBytes(expected.get(), k))) << i;
        }
        BN_CTX_free(ctx);
        Ex_DelKey(h);
    }
}

}  // namespace
