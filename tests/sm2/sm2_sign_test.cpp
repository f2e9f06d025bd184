// SPDX-License-Identifier: Apache-2.0
// SM2 signatures and the Z digest: the published example with its fixed k,
// interoperability with OpenSSL, the digest paths, and invalid signatures.
#include <gtest/gtest.h>

#include <cstring>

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

// Signs and verifies with SM2 through two routes, one taking the message and one taking a ready
// digest e, and checks that each accepts what the other produces. The small helpers wrap the raw
// pointer calls on byte vectors: a signature is 64 bytes, r then s, and a public key is 64 bytes,
// X then Y. Most tests make a key pair, sign a message, then verify it unchanged, altered or
// through OpenSSL. Signatures normally differ from run to run, so they are judged by verification;
// only the published example, with its k supplied, is compared byte for byte.
Bytes Sign(const KeyPair& kp, const Bytes& message) {
    Bytes sig(64);
    uint16_t len = 0;
    EXPECT_EQ(sm2Sign(message.data(), static_cast<uint16_t>(message.size()), sig.data(), &len,
                      kp.priv.data()),
              1);
    EXPECT_EQ(len, 64);
    return sig;
}
// Hands back the export's own result, so callers can expect 1 for a valid signature and 0 for a
// refused one. The length is cast to 16 bits, so messages must stay within 65535 bytes.
int Verify(const Bytes& sig, const Bytes& message, const Bytes& pub) {
    return sm2Verify(sig.data(), 64, message.data(), static_cast<uint16_t>(message.size()),
                     pub.data());
}
// Takes no identity: the digest uses the default one, which DigestPathsAgree confirms by building
// the same e from its parts.
Bytes DigestForSign(const Bytes& message, const Bytes& pub) {
    Bytes e(32);
    EXPECT_EQ(sm3DigestForSign(message.data(), static_cast<uint32_t>(message.size()), pub.data(),
                               e.data()),
              1);
    return e;
}

// ENTL || ID || a || b || xG || yG || X || Y, laid out independently of the code under test.
Bytes ZInput(const Bytes& id, const Bytes& pub) {
    Bytes z;
    z.reserve(2 + id.size() + 128 + 64);
    // ENTL is the identity's length in bits, high byte first: 16 bytes give 128, written 00 80,
    // and 500 bytes give 4000, written 0F A0.
    z.push_back(static_cast<uint8_t>((id.size() * 8) >> 8));
    z.push_back(static_cast<uint8_t>(id.size() * 8));
    for (uint8_t b : id) z.push_back(b);
    const char* const* hex = hc::kSm2CurveHex;
    // Entry 0 of the table is skipped because it is not part of Z; the four used are 32 bytes
    // each, the 128 in the reserve above.
    for (int i : {1, 2, 3, 4})
        for (uint8_t b : hctest::FromHex(hex[i])) z.push_back(b);
    for (uint8_t b : pub) z.push_back(b);
    return z;
}

TEST(Sm2Sign, PublishedExampleWithFixedK) {
    hctest::RunVectorFile("sm2/sm2_sign.txt", [](hctest::VectorCase& c) {
        const Bytes id = c.GetHex("Id"), message = c.GetHex("Message"),
                    priv = c.GetHex("PrivateKey");
        const Bytes pub = c.GetHex("PublicKey"), k = c.GetHex("K"), want = c.GetHex("Signature");
        // The digest call below has no identity parameter, so a vector with another identity could
        // not reproduce the expected signature.
        ASSERT_EQ(hctest::ToHex(id), hctest::ToHex(hctest::Ascii("1234567812345678")));
        hc::CurveScope curve;
        ASSERT_TRUE(curve.Ok());
        hc::OwnedKey key(hc::sm2_ec_key_new(curve.Get()));
        // Setting the private key also fills in the public point, which is read from key->P below
        // and compared with the published key.
        ASSERT_EQ(hc::sm2_ec_key_set_private_key_bytes(curve.Get(), key.get(), priv.data()), 1);
        Bytes derived(64);
        hc::bn_write_fixed32(key->P->x, derived.data());
        hc::bn_write_fixed32(key->P->y, derived.data() + 32);
        EXPECT_EQ(hctest::ToHex(derived), hctest::ToHex(pub));

        const Bytes e = DigestForSign(message, pub);
        Bytes sig(64);
        // The core takes its source of k as an argument; supplying the published k makes the
        // signature reproducible, which the exports do not allow.
        ASSERT_TRUE(hc::sm2_sign_core(e.data(), sm2test::PrivateScalar(priv), sig.data(),
                                      sm2test::FixedK(k)));
        EXPECT_EQ(hctest::ToHex(sig), hctest::ToHex(want));
        // Verifies the published signature rather than the computed one, so this check stands by
        // itself if signing goes wrong.
        EXPECT_EQ(Verify(want, message, pub), 1);
        EXPECT_EQ(sm2VerifyHashV(want.data(), 64, e.data(), pub.data()), 1);
    });
}

TEST(Sm2Sign, InteroperatesWithOpenSsl) {
    for (std::size_t len : {0u, 1u, 32u, 100u, 1024u, 9000u}) {
        Bytes priv, pub;
        auto ref = sm2ref::GenerateKey(priv, pub);
        const KeyPair kp{priv, pub};
        const Bytes message = hctest::PseudoRandom(len, static_cast<uint32_t>(len) + 11);
        // Ours verifies there.
        const Bytes ours = Sign(kp, message);
        // OpenSSL reads signatures as DER, so the raw r and s fields are converted on the way out
        // and back again for its own signature below.
        EXPECT_TRUE(sm2ref::VerifyDer(ref.get(), message, sm2ref::RsToDer(ours)))
            << "length " << len;
        // Theirs verifies here.
        const Bytes theirs = sm2ref::DerToRs(sm2ref::SignDer(ref.get(), message));
        EXPECT_EQ(Verify(theirs, message, pub), 1) << "length " << len;
    }
}

TEST(Sm2Sign, DigestPathsAgree) {
    const KeyPair kp = NewPair();
    const Bytes message = hctest::PseudoRandom(300, 5);
    const Bytes e = DigestForSign(message, kp.pub);

    // _sm3_digestinit with the default identity and the message streamed in
    // pieces gives the same e.
    for (std::size_t chunk : hctest::kChunkSizes) {
        sm3_context ctx;
        const Bytes id = hctest::Ascii("1234567812345678");
        ASSERT_EQ(_sm3_digestinit(id.data(), 16, kp.pub.data(), 32, kp.pub.data() + 32, 32, &ctx),
                  CKR_OK);
        // After the start call the context already holds the 32 bytes of Z as the beginning of the
        // message. bit_count covers compressed blocks only, so it is still 0; 32 more message
        // bytes would complete the block and bring it to 512.
        EXPECT_EQ(ctx.block_used, 32u);
        EXPECT_EQ(ctx.bit_count, 0u);
        // The last piece is cut to what remains: with pieces of 64, a 300-byte message ends with
        // one of 44.
        for (std::size_t pos = 0; pos < message.size(); pos += chunk)
            ASSERT_EQ(
                _sm3_digestupdate(&ctx, message.data() + pos,
                                  static_cast<uint32_t>(std::min(chunk, message.size() - pos))),
                CKR_OK);
        Bytes out(32);
        int32_t outLen = 0;
        ASSERT_EQ(_sm3_digestfinal(&ctx, out.data(), &outLen), CKR_OK);
        EXPECT_EQ(hctest::ToHex(out), hctest::ToHex(e)) << "chunk " << chunk;
    }

    // e = SM3(Z || M), Z over the identity, curve and key (checked with OpenSSL's SM3).
    Bytes eInput = sm2ref::Sm3(ZInput(hctest::Ascii("1234567812345678"), kp.pub));
    // The message follows the 32-byte Z, so the outer hash covers Z || M.
    eInput.insert(eInput.end(), message.begin(), message.end());
    EXPECT_EQ(hctest::ToHex(sm2ref::Sm3(eInput)), hctest::ToHex(e));

    // Sign with one path, verify with the other.
    const Bytes sig = Sign(kp, message);
    EXPECT_EQ(sm2VerifyHashV(sig.data(), 64, e.data(), kp.pub.data()), 1);
    Bytes sig2(64);
    uint16_t len = 0;
    ASSERT_EQ(sm2SignHashV(e.data(), sig2.data(), &len, kp.priv.data()), 1);
    EXPECT_EQ(len, 64);
    EXPECT_EQ(Verify(sig2, message, kp.pub), 1);
}

TEST(Sm2Sign, DigestInitIdentityRules) {
    const KeyPair kp = NewPair();
    sm3_context ctx;
    // A long identity (beyond the old 106-byte limit) hashes like OpenSSL's Z.
    const Bytes id = hctest::PseudoRandom(500, 9);
    ASSERT_EQ(_sm3_digestinit(id.data(), 500, kp.pub.data(), 32, kp.pub.data() + 32, 32, &ctx),
              CKR_OK);
    // Z is waiting in the block buffer, not yet compressed, so it can be compared directly.
    EXPECT_EQ(hctest::ToHex(ctx.block, 32), hctest::ToHex(sm2ref::Sm3(ZInput(id, kp.pub))));
    // ENTL is 16 bits: 8191 bytes is the longest identity.
    const Bytes longId(8192, 'i');
    // 8191 bytes are 65528 bits, which fit in ENTL; 8192 bytes are 65536 bits, which would wrap to
    // 0 and so must be refused.
    EXPECT_EQ(_sm3_digestinit(longId.data(), 8191, kp.pub.data(), 32, kp.pub.data() + 32, 32, &ctx),
              CKR_OK);
    EXPECT_EQ(_sm3_digestinit(longId.data(), 8192, kp.pub.data(), 32, kp.pub.data() + 32, 32, &ctx),
              CKR_ARGUMENTS_BAD);
    EXPECT_EQ(_sm3_digestinit(id.data(), 16, kp.pub.data(), 32, kp.pub.data() + 32, 32, nullptr),
              CKR_ARGUMENTS_BAD);
    EXPECT_EQ(_sm3_digestinit(nullptr, 16, kp.pub.data(), 32, kp.pub.data() + 32, 32, &ctx),
              CKR_ARGUMENTS_BAD);
    EXPECT_EQ(_sm3_digestinit(id.data(), 16, nullptr, 32, kp.pub.data() + 32, 32, &ctx),
              CKR_ARGUMENTS_BAD);
    // A null identity is accepted only with length 0; the same pointer with length 16 is refused
    // above.
    EXPECT_EQ(_sm3_digestinit(nullptr, 0, kp.pub.data(), 32, kp.pub.data() + 32, 32, &ctx), CKR_OK);
}

TEST(Sm2Sign, FreshKEachTimeAndEmptyAndLongMessages) {
    const KeyPair kp = NewPair();
    for (std::size_t len : {0u, 1024u, 65535u}) {
        const Bytes message = hctest::PseudoRandom(len, 21);
        const Bytes a = Sign(kp, message), b = Sign(kp, message);
        // Key and message are the same, so only a fresh k can make the two differ. Repeating k
        // across different messages would reveal the private key.
        EXPECT_NE(hctest::ToHex(a), hctest::ToHex(b)) << "length " << len;
        EXPECT_EQ(Verify(a, message, kp.pub), 1);
        EXPECT_EQ(Verify(b, message, kp.pub), 1);
    }
    // An empty message with a null pointer is the empty message.
    Bytes sig(64);
    uint16_t len = 0;
    ASSERT_EQ(sm2Sign(nullptr, 0, sig.data(), &len, kp.priv.data()), 1);
    EXPECT_EQ(sm2Verify(sig.data(), 64, nullptr, 0, kp.pub.data()), 1);
    EXPECT_EQ(Verify(sig, Bytes(), kp.pub), 1);
}

TEST(Sm2Sign, TamperingMakesVerificationFail) {
    const KeyPair kp = NewPair();
    const Bytes message = hctest::PseudoRandom(64, 8);
    const Bytes sig = Sign(kp, message);
    // The untouched signature must pass first, or the failures below would prove nothing.
    ASSERT_EQ(Verify(sig, message, kp.pub), 1);
    for (std::size_t bit : {0u, 7u, 255u, 256u, 300u, 511u}) {  // bits of r, then of s
        Bytes bad = sig;
        // Bits count from the top of each byte: bit 300 is mask 0x08 in byte 37, which lies in s.
        bad[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
        EXPECT_EQ(Verify(bad, message, kp.pub), 0) << "signature bit " << bit;
    }
    for (std::size_t bit : {0u, 100u, 511u}) {
        Bytes bad = message;
        bad[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        EXPECT_EQ(Verify(sig, bad, kp.pub), 0) << "message bit " << bit;
    }
    // A flipped key bit gives a point off the curve, refused outright; another
    // valid key fails the check.
    Bytes badKey = kp.pub;
    badKey[10] ^= 0x04;
    EXPECT_EQ(Verify(sig, message, badKey), 0);
    EXPECT_EQ(Verify(sig, message, NewPair().pub), 0);
    const Bytes e = DigestForSign(message, kp.pub);
    // Here e comes from the good key, so the refusal is due to the bad point itself and not to a
    // changed Z.
    EXPECT_EQ(sm2VerifyHashV(sig.data(), 64, e.data(), badKey.data()), 0);
}

TEST(Sm2Sign, OutOfRangeRAndSAreInvalid) {
    const KeyPair kp = NewPair();
    const Bytes message = hctest::Ascii("range");
    const Bytes sig = Sign(kp, message);
    const Bytes n(hc::kSm2OrderBytes, hc::kSm2OrderBytes + 32);
    auto with = [&](const Bytes& r, const Bytes& s) {
        Bytes out;
        out.reserve(r.size() + s.size());
        out.insert(out.end(), r.begin(), r.end());
        out.insert(out.end(), s.begin(), s.end());
        return out;
    };
    const Bytes r(sig.begin(), sig.begin() + 32), s(sig.begin() + 32, sig.end());
    const Bytes zero(32, 0), ones(32, 0xFF);
    // r + s = n: take s' = n - r.
    BIGNUM* nBn = BN_bin2bn(n.data(), 32, nullptr);
    BIGNUM* rBn = BN_bin2bn(r.data(), 32, nullptr);
    // r + s = 0 mod n is a case of its own: both values can be in range, yet their sum multiplies
    // the public key, which would drop out of the check.
    BN_sub(rBn, nBn, rBn);
    Bytes nMinusR(32);
    // Padding to 32 bytes keeps the field full width when n - r has leading zero bytes.
    BN_bn2binpad(rBn, nMinusR.data(), 32);
    BN_free(nBn);
    BN_free(rBn);
    struct Case {
        const char* name;
        Bytes sig;
    } cases[] = {{"r = 0", with(zero, s)},       {"s = 0", with(r, zero)},
                 {"r = n", with(n, s)},          {"s = n", with(r, n)},
                 {"r = 2^256-1", with(ones, s)}, {"s = 2^256-1", with(r, ones)},
                 {"r + s = n", with(r, nMinusR)}};
    const Bytes e = DigestForSign(message, kp.pub);
    for (auto& c : cases) {
        EXPECT_EQ(Verify(c.sig, message, kp.pub), 0) << c.name;
        EXPECT_EQ(sm2VerifyHashV(c.sig.data(), 64, e.data(), kp.pub.data()), 0) << c.name;
    }
}

TEST(Sm2Sign, LeadingZeroFieldsAreFullWidth) {
    // Signatures whose r or s starts with a zero byte come about once in 128
    // tries each; they are still 32-byte fields and verify here and in OpenSSL.
    Bytes priv, pub;
    auto ref = sm2ref::GenerateKey(priv, pub);
    const KeyPair kp{priv, pub};
    const Bytes message = hctest::Ascii("leading zeros");
    int found = 0;
    // About 15 hits are expected in 2000 tries, so finding fewer than two by chance is very
    // unlikely.
    for (int i = 0; i < 2000 && found < 2; ++i) {
        const Bytes sig = Sign(kp, message);
        if (sig[0] != 0 && sig[32] != 0) continue;
        ++found;
        EXPECT_EQ(Verify(sig, message, kp.pub), 1);
        EXPECT_TRUE(sm2ref::VerifyDer(ref.get(), message, sm2ref::RsToDer(sig)));
    }
    EXPECT_EQ(found, 2);
}

TEST(Sm2Sign, BadKeysAndNullPointersAreRefused) {
    const KeyPair kp = NewPair();
    const Bytes message = hctest::Ascii("m");
    Bytes sig(64, 0x11);
    uint16_t len = 0;
    const Bytes zero(32, 0);
    Bytes nMinus1(hc::kSm2OrderBytes, hc::kSm2OrderBytes + 32);
    // n is odd, so its last byte is not zero and the subtraction needs no borrow. A private key of
    // n - 1 is refused because signing inverts 1 + d, which would be 0 mod n.
    nMinus1[31] -= 1;
    const Bytes anyDigest(32, 0x42);
    for (const Bytes& bad : {zero, nMinus1}) {
        EXPECT_EQ(sm2Sign(message.data(), 1, sig.data(), &len, bad.data()), 0);
        EXPECT_EQ(sm2SignHashV(anyDigest.data(), sig.data(), &len, bad.data()), 0);
    }
    EXPECT_EQ(len, 0);
    EXPECT_EQ(sig, Bytes(64, 0x11));  // nothing written
    // A null message is refused when its length is not 0, unlike the empty message, which may be
    // null.
    EXPECT_EQ(sm2Sign(nullptr, 1, sig.data(), &len, kp.priv.data()), 0);
    EXPECT_EQ(sm2Sign(message.data(), 1, nullptr, &len, kp.priv.data()), 0);
    EXPECT_EQ(sm2Sign(message.data(), 1, sig.data(), nullptr, kp.priv.data()), 0);
    EXPECT_EQ(sm2Sign(message.data(), 1, sig.data(), &len, nullptr), 0);
    EXPECT_EQ(sm2SignHashV(nullptr, sig.data(), &len, kp.priv.data()), 0);
    EXPECT_EQ(sm2Verify(nullptr, 64, message.data(), 1, kp.pub.data()), 0);
    EXPECT_EQ(sm2Verify(sig.data(), 64, message.data(), 1, nullptr), 0);
    EXPECT_EQ(sm2VerifyHashV(sig.data(), 64, nullptr, kp.pub.data()), 0);
    uint8_t e[32];
    EXPECT_EQ(sm3DigestForSign(nullptr, 1, kp.pub.data(), e), 0);
    EXPECT_EQ(sm3DigestForSign(message.data(), 1, nullptr, e), 0);
    EXPECT_EQ(sm3DigestForSign(message.data(), 1, kp.pub.data(), nullptr), 0);
    // Too long for one SM3 context (2^29 - 1 bytes with the 32 of Z): refused
    // before a byte is read.
    EXPECT_EQ(sm3DigestForSign(message.data(), 0xFFFFFFFFu, kp.pub.data(), e), 0);
    // With the 32 bytes of Z this makes exactly 2^29 bytes, or 2^32 bits, the first total that a
    // 32-bit bit count cannot hold.
    EXPECT_EQ(sm3DigestForSign(message.data(), (1u << 29) - 32, kp.pub.data(), e), 0);
}

}  // namespace
