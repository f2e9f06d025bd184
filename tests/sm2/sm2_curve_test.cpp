// SPDX-License-Identifier: Apache-2.0
// The SM2 curve layer: parameters against OpenSSL's built-in SM2 curve, the
// byte helpers, the key derivation function and the scalar draw.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstring>
#include <thread>

#include "common/sm2_curve/bn_fixed.h"
#include "common/sm2_curve/ec_param.h"
#include "common/sm2_curve/hex_text.h"
#include "common/test_util.h"
#include "openssl_ref.h"
#include "sm2/kdf.h"
#include "sm2/scalar_draw.h"
#include "sm2/sm2_ops.h"

namespace {

using hctest::Bytes;

TEST(Sm2Curve, ParametersMatchOpenSslsSm2Curve) {
    EC_GROUP* ref = EC_GROUP_new_by_curve_name(NID_sm2);
    ASSERT_NE(ref, nullptr);
    hc::CurveScope curve;
    ASSERT_TRUE(curve.Ok());
    const hc::ec_param* param = curve.Get();
    EXPECT_EQ(EC_GROUP_cmp(param->group, ref, param->ctx), 0);
    EXPECT_EQ(BN_cmp(param->n, EC_GROUP_get0_order(ref)), 0);
    EXPECT_EQ(param->field_bits, 256);
    EXPECT_EQ(param->field_bytes, 32);
    EXPECT_EQ(std::strncmp(hc::kSm2CurveHex[0], "FFFFFFFEFFFFFFFF", 16), 0);
    // The order and cofactor on the group are what selects the constant-time ladder.
    EXPECT_EQ(BN_is_one(EC_GROUP_get0_cofactor(param->group)), 1);
    EXPECT_EQ(BN_cmp(EC_GROUP_get0_order(param->group), param->n), 0);
    EC_GROUP_free(ref);
}

TEST(Sm2Curve, BasePointOffTheCurveIsReported) {
    // A table whose Gy is not on the curve: the one error line on standard
    // output, and the build fails instead of going on with a broken record.
    const char* table[6] = {
        hc::kSm2CurveHex[0], hc::kSm2CurveHex[1], hc::kSm2CurveHex[2], hc::kSm2CurveHex[3], "1234",
        hc::kSm2CurveHex[5]};
    auto* param = static_cast<hc::ec_param*>(OPENSSL_zalloc(sizeof(hc::ec_param)));
    param->ctx = BN_CTX_new();
    param->p = BN_new();
    param->a = BN_new();
    param->b = BN_new();
    param->n = BN_new();
    testing::internal::CaptureStdout();
    EXPECT_EQ(hc::ec_param_init(param, table), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error: line: 79 function: ec_param_init\n");
    hc::ec_param_free(param);
}

TEST(Sm2Curve, SharedCurveIsBuiltOnceAcrossThreads) {
    std::vector<const hc::ec_param*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = hc::sm2_shared_curve(); });
    for (auto& t : threads) t.join();
    for (const auto* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_NE(seen[0], nullptr);
}

TEST(Sm2Util, BytesToHexIsUppercaseHighNibbleFirst) {
    uint8_t src[32] = {0x00, 0x0A, 0xFF};
    src[31] = 0x5C;
    char hex[66];
    std::memset(hex, 'x', sizeof(hex));
    hc::bytes_to_hex(hex, src);
    EXPECT_EQ(std::string(hex, 6), "000AFF");
    EXPECT_EQ(std::string(hex + 62, 2), "5C");
    EXPECT_EQ(hex[64], '\0');
    EXPECT_EQ(hex[65], 'x');  // exactly 65 bytes written
}

TEST(Sm2Util, BnToFixedRightAligns) {
    BIGNUM* v = BN_new();
    BN_set_word(v, 0x0102);
    uint8_t out[32];
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(hc::bn_to_fixed(32, v, out), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[29], 0);
    EXPECT_EQ(out[30], 0x01);
    EXPECT_EQ(out[31], 0x02);
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(hc::bn_to_fixed(65, v, out), 0);
    EXPECT_EQ(out[0], 0xEE);  // nothing written
    BN_free(v);
}

TEST(Sm2Util, KdfBlocksAreSm3OfZAndCounter) {
    const Bytes z = hctest::PseudoRandom(64, 3);
    auto reference = [&](uint32_t ct) {
        Bytes input = z;
        for (int shift = 24; shift >= 0; shift -= 8)
            input.push_back(static_cast<uint8_t>(ct >> shift));
        return sm2ref::Sm3(input);
    };
    EXPECT_EQ(hc::sm2_kdf(z.data(), 64, 0), nullptr);
    uint8_t* one = hc::sm2_kdf(z.data(), 64, 256);  // one block, counter 1
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(hctest::ToHex(one, 32), hctest::ToHex(reference(1)));
    OPENSSL_free(one);
    uint8_t* two = hc::sm2_kdf(z.data(), 64, 264);  // two blocks, counters 1 and 2
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(hctest::ToHex(two, 32), hctest::ToHex(reference(1)));
    EXPECT_EQ(hctest::ToHex(two + 32, 32), hctest::ToHex(reference(2)));
    OPENSSL_free(two);
    // A Z that is not one block long takes the same path.
    const Bytes shortZ = hctest::PseudoRandom(20, 4);
    uint8_t* other = hc::sm2_kdf(shortZ.data(), 20, 256);
    Bytes input = shortZ;
    for (uint8_t b : {0, 0, 0, 1}) input.push_back(b);
    EXPECT_EQ(hctest::ToHex(other, 32), hctest::ToHex(sm2ref::Sm3(input)));
    OPENSSL_free(other);
}

TEST(Sm2Util, RandomScalarIsInRangeAndUsesTheTopByteFully) {
    // k in [1, n - 1], and the top byte takes 0xFF too (no value is folded
    // onto another, as a replacement of 0xFF by a smaller byte would do).
    bool sawFF = false;
    for (int i = 0; i < 4000; ++i) {
        uint8_t k[32];
        ASSERT_TRUE(hc::random_scalar(k));
        EXPECT_LT(std::memcmp(k, hc::kSm2OrderBytes, 32), 0);
        uint8_t any = 0;
        for (uint8_t b : k) any |= b;
        EXPECT_NE(any, 0);
        sawFF = sawFF || k[0] == 0xFF;
    }
    EXPECT_TRUE(sawFF);  // chance of a miss: (255/256)^4000, about 1.6e-7
}

TEST(Sm2Keys, PrivateKeyRangeIsEnforced) {
    hc::CurveScope curve;
    ASSERT_TRUE(curve.Ok());
    const hc::ec_param* param = curve.Get();
    Bytes nMinus1(hc::kSm2OrderBytes, hc::kSm2OrderBytes + 32), nMinus2 = nMinus1, n = nMinus1;
    nMinus1[31] -= 1;
    nMinus2[31] -= 2;
    Bytes one(32, 0), zero(32, 0), ones(32, 0xFF);
    one[31] = 1;
    struct Case {
        const char* name;
        Bytes d;
        int want;
    } cases[] = {{"0", zero, 0},      {"1", one, 1}, {"n-2", nMinus2, 1},
                 {"n-1", nMinus1, 0}, {"n", n, 0},   {"2^256-1", ones, 0}};
    for (auto& c : cases) {
        hc::OwnedKey key(hc::sm2_ec_key_new(param));
        EXPECT_EQ(hc::sm2_ec_key_set_private_key_bytes(param, key.get(), c.d.data()), c.want)
            << c.name;
    }
    // Hex text longer than 64 digits: only the first 64 count.
    hc::OwnedKey key(hc::sm2_ec_key_new(param));
    const std::string hex = std::string(63, '0') + "1" + "FFFF";
    ASSERT_EQ(hc::sm2_ec_key_set_private(param, key.get(), hex.c_str()), 1);
    EXPECT_EQ(BN_is_one(key->d), 1);
    EXPECT_EQ(EC_POINT_cmp(param->group, key->P->point, param->G->point, param->ctx), 0);
}

TEST(Sm2Keys, PublicKeyDerivationMatchesOpenSsl) {
    hc::CurveScope curve;
    ASSERT_TRUE(curve.Ok());
    for (int i = 0; i < 8; ++i) {
        Bytes priv, pub;
        auto ref = sm2ref::GenerateKey(priv, pub);
        hc::OwnedKey key(hc::sm2_ec_key_new(curve.Get()));
        ASSERT_EQ(hc::sm2_ec_key_set_private_key_bytes(curve.Get(), key.get(), priv.data()), 1);
        uint8_t xy[64];
        ASSERT_TRUE(hc::bn_write_fixed32(key->P->x, xy));
        ASSERT_TRUE(hc::bn_write_fixed32(key->P->y, xy + 32));
        EXPECT_EQ(hctest::ToHex(xy, 64), hctest::ToHex(pub));
    }
}

TEST(Sm2Keys, PublicKeyBytesAreChecked) {
    hc::CurveScope curve;
    ASSERT_TRUE(curve.Ok());
    const hc::ec_param* param = curve.Get();
    uint8_t g[64];
    ASSERT_TRUE(hc::bn_write_fixed32(param->G->x, g));
    ASSERT_TRUE(hc::bn_write_fixed32(param->G->y, g + 32));
    hc::OwnedPoint point(hc::xy_ecpoint_new(param));
    EXPECT_TRUE(hc::sm2_point_from_bytes(param, g, point.get()));
    uint8_t bad[64];
    std::memcpy(bad, g, 64);
    bad[63] ^= 1;  // off the curve
    EXPECT_FALSE(hc::sm2_point_from_bytes(param, bad, point.get()));
    std::memset(bad, 0, 64);  // (0, 0) is no point of the curve
    EXPECT_FALSE(hc::sm2_point_from_bytes(param, bad, point.get()));
    // A point with a small x, given as x + p: the same residue, but not a
    // field element, so it is refused.
    BIGNUM* x = BN_new();
    BIGNUM* y = BN_new();
    BIGNUM* rhs = BN_new();
    BIGNUM* t = BN_new();
    bool found = false;
    for (BN_ULONG v = 1; v < 200 && !found; ++v) {
        BN_set_word(x, v);
        BN_mod_sqr(rhs, x, param->p, param->ctx);
        BN_mod_add(rhs, rhs, param->a, param->p, param->ctx);
        BN_mod_mul(rhs, rhs, x, param->p, param->ctx);
        BN_mod_add(rhs, rhs, param->b, param->p, param->ctx);
        if (BN_mod_sqrt(y, rhs, param->p, param->ctx) == nullptr) continue;
        BN_mod_sqr(t, y, param->p, param->ctx);
        found = BN_cmp(t, rhs) == 0;
    }
    ASSERT_TRUE(found);
    uint8_t small[64];
    BN_bn2binpad(x, small, 32);
    BN_bn2binpad(y, small + 32, 32);
    EXPECT_TRUE(hc::sm2_point_from_bytes(param, small, point.get()));
    BN_add(x, x, param->p);
    ASSERT_LE(BN_num_bytes(x), 32);
    BN_bn2binpad(x, small, 32);
    EXPECT_FALSE(hc::sm2_point_from_bytes(param, small, point.get()));
    BN_free(x);
    BN_free(y);
    BN_free(rhs);
    BN_free(t);
}

}  // namespace
