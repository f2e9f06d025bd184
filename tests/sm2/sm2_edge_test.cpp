// SPDX-License-Identifier: Apache-2.0
// SM2 edge cases: nonces that must be drawn again (r = 0, r + k = n), output
// buffers that overlap the input, and the caller's OpenSSL error queue,
// which no SM2 call may leave anything on.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>

#include <cstring>
#include <functional>
#include <vector>

#include "common/test_util.h"
#include "hostcrypt/sm2.h"
#include "sm2/sm2_ops.h"
#include "sm2_key_pair.h"

namespace {

using hctest::Bytes;

const char* const kOrderHex = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123";

// A source that hands out the given values in turn.
struct Sequence {
    std::vector<Bytes> values;
    std::size_t next = 0;
    hc::Sm2ScalarSource Source() {
        return hc::Sm2ScalarSource{[](void* user, uint8_t out[32]) {
                                       auto* self = static_cast<Sequence*>(user);
                                       if (self->next >= self->values.size()) return false;
                                       std::memcpy(out, self->values[self->next++].data(), 32);
                                       return true;
                                   },
                                   this};
    }
};

// e (32 bytes) with (e + x(kG)) mod n = target, for the k given (OpenSSL's curve).
Bytes DigestForR(const Bytes& k, const BIGNUM* target) {
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_sm2);
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* kb = BN_bin2bn(k.data(), 32, nullptr);
    BIGNUM* x = BN_new();
    BIGNUM* n = nullptr;
    BN_hex2bn(&n, kOrderHex);
    EC_POINT* p = EC_POINT_new(group);
    EC_POINT_mul(group, p, kb, nullptr, nullptr, ctx);
    EC_POINT_get_affine_coordinates(group, p, x, nullptr, ctx);
    BIGNUM* e = BN_new();
    BN_mod_sub(e, target, x, n, ctx);  // e = target - x1 mod n
    Bytes out(32);
    BN_bn2binpad(e, out.data(), 32);
    BN_free(e);
    EC_POINT_free(p);
    BN_free(n);
    BN_free(x);
    BN_free(kb);
    BN_CTX_free(ctx);
    EC_GROUP_free(group);
    return out;
}

TEST(Sm2Nonce, RZeroAndRPlusKEqualNDrawANewNonce) {
    const sm2test::KeyPair kp = sm2test::NewPair();
    const Bytes k1 = hctest::PseudoRandom(32, 21), k2 = hctest::PseudoRandom(32, 22);
    BIGNUM* n = nullptr;
    BN_hex2bn(&n, kOrderHex);
    BIGNUM* zero = BN_new();
    BN_zero(zero);
    BIGNUM* nMinusK = BN_new();  // n - k1: then r + k1 = n
    BIGNUM* k1b = BN_bin2bn(k1.data(), 32, nullptr);
    BN_sub(nMinusK, n, k1b);
    struct Case {
        const char* name;
        const BIGNUM* r;
    } cases[] = {{"x(kG) = -e mod n, so r = 0", zero}, {"r + k = n", nMinusK}};
    for (const Case& c : cases) {
        const Bytes e = DigestForR(k1, c.r);
        // With k1 alone the core finds no usable nonce.
        Sequence onlyK1{{k1}};
        Bytes sig(64);
        EXPECT_FALSE(hc::sm2_sign_core(e.data(), sm2test::PrivateScalar(kp.priv), sig.data(),
                                       onlyK1.Source()))
            << c.name;
        // With k1 then k2 it takes k2: the same signature as k2 alone.
        Sequence both{{k1, k2}}, onlyK2{{k2}};
        Bytes viaRetry(64), direct(64);
        ASSERT_TRUE(hc::sm2_sign_core(e.data(), sm2test::PrivateScalar(kp.priv), viaRetry.data(),
                                      both.Source()))
            << c.name;
        ASSERT_TRUE(hc::sm2_sign_core(e.data(), sm2test::PrivateScalar(kp.priv), direct.data(),
                                      onlyK2.Source()));
        EXPECT_EQ(hctest::ToHex(viaRetry), hctest::ToHex(direct)) << c.name;
        EXPECT_EQ(both.next, 2u) << c.name;
        EXPECT_EQ(sm2VerifyHashV(viaRetry.data(), 64, e.data(), kp.pub.data()), 1) << c.name;
    }
    // A source handing out 0 or n is refused, not used.
    Sequence bad{{Bytes(32, 0), hctest::FromHex(kOrderHex)}};
    Bytes sig(64);
    const Bytes e(32, 7);
    EXPECT_FALSE(
        hc::sm2_sign_core(e.data(), sm2test::PrivateScalar(kp.priv), sig.data(), bad.Source()));
    EXPECT_EQ(bad.next, 1u);
    BN_free(k1b);
    BN_free(nMinusK);
    BN_free(zero);
    BN_free(n);
}

TEST(Sm2Overlap, EncryptAndDecryptWorkInPlaceAndOverlapping) {
    const sm2test::KeyPair kp = sm2test::NewPair();
    const Bytes message = hctest::PseudoRandom(100, 31);
    // Offsets of the message inside one buffer that also receives the
    // ciphertext at offset 0: in place, and overlapping ahead of and behind.
    for (std::size_t offset : {0u, 1u, 50u, 96u, 97u, 98u, 150u}) {
        Bytes buffer(offset + message.size() + 97 + 100, 0xCC);
        std::memcpy(buffer.data() + offset, message.data(), message.size());
        uint16_t ctLen = 0;
        ASSERT_EQ(sm2PubKeyEncrypt(buffer.data() + offset, static_cast<uint16_t>(message.size()),
                                   buffer.data(), &ctLen, kp.pub.data()),
                  1)
            << offset;
        ASSERT_EQ(ctLen, message.size() + 97);
        const Bytes ct(buffer.begin(), buffer.begin() + ctLen);
        // The ciphertext decrypts to the message (separate buffers) ...
        Bytes plain(message.size());
        uint16_t plainLen = 0;
        ASSERT_EQ(sm2PriKeyDecrypt(ct.data(), ctLen, plain.data(), &plainLen, kp.priv.data()), 1)
            << "encrypted with the message at offset " << offset;
        EXPECT_EQ(plain, message) << offset;
        // ... and in place, the plaintext written over the ciphertext.
        ASSERT_EQ(sm2PriKeyDecrypt(buffer.data(), ctLen, buffer.data() + (offset % 97), &plainLen,
                                   kp.priv.data()),
                  1)
            << offset;
        EXPECT_EQ(
            Bytes(buffer.begin() + (offset % 97), buffer.begin() + (offset % 97) + message.size()),
            message)
            << offset;
    }
}

TEST(Sm2ErrorQueue, NothingIsLeftOnTheCallersQueue) {
    const sm2test::KeyPair kp = sm2test::NewPair();
    const Bytes message(20, 0x41);
    Bytes offCurve = kp.pub;
    offCurve[63] ^= 1;
    Bytes sig(64), ct(message.size() + 97), plain(message.size());
    uint16_t len = 0;
    uint8_t e[32] = {1};
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"sign", [&] { sm2Sign(message.data(), 20, sig.data(), &len, kp.priv.data()); }},
        {"sign a digest", [&] { sm2SignHashV(e, sig.data(), &len, kp.priv.data()); }},
        {"verify with a point off the curve",
         [&] { sm2Verify(sig.data(), 64, message.data(), 20, offCurve.data()); }},
        {"verify a digest off the curve",
         [&] { sm2VerifyHashV(sig.data(), 64, e, offCurve.data()); }},
        {"encrypt to a point off the curve",
         [&] { sm2PubKeyEncrypt(message.data(), 20, ct.data(), &len, offCurve.data()); }},
        {"encrypt", [&] { sm2PubKeyEncrypt(message.data(), 20, ct.data(), &len, kp.pub.data()); }},
        {"decrypt with a C1 off the curve",
         [&] {
             Bytes bad = ct;
             bad[64] ^= 1;
             sm2PriKeyDecrypt(bad.data(), static_cast<uint16_t>(bad.size()), plain.data(), &len,
                              kp.priv.data());
         }},
        {"decrypt with a zero key",
         [&] {
             const Bytes zero(32, 0);
             sm2PriKeyDecrypt(ct.data(), static_cast<uint16_t>(ct.size()), plain.data(), &len,
                              zero.data());
         }},
        {"generate a key", [&] {
             Bytes pub(64), priv(32);
             sm2GenerateKey(pub.data(), priv.data());
         }}};
    for (const Case& c : cases) {
        ERR_clear_error();
        c.call();
        EXPECT_EQ(ERR_peek_error(), 0u) << c.name;
    }
}

}  // namespace
