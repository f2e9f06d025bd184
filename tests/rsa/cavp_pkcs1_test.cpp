// SPDX-License-Identifier: Apache-2.0
// NIST CAVP RSASSA-PKCS1-v1_5 vectors (FIPS 186-2 / 186-3 SigGen and SigVer,
// moduli up to 2048 bits) from Debian's python3-cryptography-vectors, read from
// the installed package.  Every signature is made and checked through the
// handle-based calls, in one part and in update calls; the chunk size of the
// update calls walks hctest::kChunkSizes from case to case.  SHA-224 has no
// mechanism here: those cases are read and passed over.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstring>
#include <memory>
#include <string>

#include "rsa_test_support.h"

namespace {

using hctest::Bytes;
using hctest::VectorCase;

#ifndef HC_CAVP_DIR
#define HC_CAVP_DIR ""
#endif

// The CAVP RSA folder of the package, or "" when it is not installed.
std::string CavpFolder() {
    const std::string root = HC_CAVP_DIR;
    return root.empty() ? root : root + "/asymmetric/RSA/FIPS_186-2/";
}

#define SKIP_WITHOUT_VECTORS()                                       \
    if (CavpFolder().empty())                                        \
    GTEST_SKIP() << "python3-cryptography-vectors is not installed " \
                    "(scripts/install-deps.sh installs it): CAVP RSA vectors not run"

struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

Bn BnOf(const Bytes& b) { return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr)); }

void Put(const BIGNUM* v, uint8_t* field, std::size_t fieldSize, uint32_t* pLen) {
    const int len = BN_num_bytes(v);
    ASSERT_LE(static_cast<std::size_t>(len), fieldSize);
    BN_bn2bin(v, field);
    *pLen = static_cast<uint32_t>(len);
}

// Recovers p and q from n, e and d (NIST SP 800-56B, appendix C): for
// k = e*d - 1 = 2^s * t, some g^(t * 2^i) is a nontrivial square root of 1.
bool Factor(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d, BIGNUM* p, BIGNUM* q) {
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    Bn k(BN_new()), t(BN_new()), g(BN_new()), x(BN_new()), y(BN_new()), nm1(BN_dup(n));
    BN_mul(k.get(), e, d, ctx.get());
    BN_sub_word(k.get(), 1);
    BN_copy(t.get(), k.get());
    while (!BN_is_odd(t.get())) BN_rshift1(t.get(), t.get());
    BN_sub_word(nm1.get(), 1);
    for (BN_ULONG base = 2; base < 200; ++base) {
        BN_set_word(g.get(), base);
        BN_mod_exp(x.get(), g.get(), t.get(), n, ctx.get());
        for (int i = 0; i < 4096 && !BN_is_one(x.get()) && BN_cmp(x.get(), nm1.get()) != 0; ++i) {
            BN_mod_sqr(y.get(), x.get(), n, ctx.get());
            if (BN_is_one(y.get())) {
                BN_sub_word(x.get(), 1);
                BN_gcd(p, x.get(), n, ctx.get());
                BN_div(q, nullptr, n, p, ctx.get());
                return true;
            }
            BN_copy(x.get(), y.get());
        }
    }
    return false;
}

// The key-pair record of n, e, d, p, q with the CRT values computed here.
CSP_RSA_KEY_PAIR RecordOf(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d, const BIGNUM* p,
                          const BIGNUM* q) {
    CSP_RSA_KEY_PAIR kp;
    std::memset(&kp, 0, sizeof kp);
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    Bn p1(BN_dup(p)), q1(BN_dup(q)), dp(BN_new()), dq(BN_new()), qinv(BN_new());
    BN_sub_word(p1.get(), 1);
    BN_sub_word(q1.get(), 1);
    BN_mod(dp.get(), d, p1.get(), ctx.get());
    BN_mod(dq.get(), d, q1.get(), ctx.get());
    EXPECT_NE(BN_mod_inverse(qinv.get(), q, p, ctx.get()), nullptr);
    kp.bits = static_cast<uint32_t>(BN_num_bits(n));
    Put(n, kp.modulus, sizeof kp.modulus, &kp.modulusLen);
    Put(e, kp.publicExponent, sizeof kp.publicExponent, &kp.publicExponentLen);
    Put(d, kp.privateExponent, sizeof kp.privateExponent, &kp.privateExponentLen);
    Put(p, kp.prime1, sizeof kp.prime1, &kp.prime1Len);
    Put(q, kp.prime2, sizeof kp.prime2, &kp.prime2Len);
    Put(dp.get(), kp.exponent1, sizeof kp.exponent1, &kp.exponent1Len);
    Put(dq.get(), kp.exponent2, sizeof kp.exponent2, &kp.exponent2Len);
    Put(qinv.get(), kp.coefficient, sizeof kp.coefficient, &kp.coefficientLen);
    return kp;
}

// A public-key record: n and e only.
CSP_RSA_KEY_PAIR PublicRecordOf(const BIGNUM* n, const BIGNUM* e) {
    CSP_RSA_KEY_PAIR kp;
    std::memset(&kp, 0, sizeof kp);
    kp.bits = static_cast<uint32_t>(BN_num_bits(n));
    Put(n, kp.modulus, sizeof kp.modulus, &kp.modulusLen);
    Put(e, kp.publicExponent, sizeof kp.publicExponent, &kp.publicExponentLen);
    return kp;
}

// The digest-with-RSA mechanism of a CAVP hash name; 0 for SHA-224.
uint32_t MechanismOf(const std::string& shaAlg) {
    if (shaAlg == "SHA1") return CKM_SHA1_RSA_PKCS;
    if (shaAlg == "SHA256") return CKM_SHA256_RSA_PKCS;
    if (shaAlg == "SHA384") return CKM_SHA384_RSA_PKCS;
    if (shaAlg == "SHA512") return CKM_SHA512_RSA_PKCS;
    EXPECT_EQ(shaAlg, "SHA224") << "unknown hash";
    return 0;
}

// "mod = 2048" -> 2048.
unsigned ModulusBits(const VectorCase& c) {
    const std::string& s = c.Section();
    const auto eq = s.find('=');
    return eq == std::string::npos ? 0u : static_cast<unsigned>(std::stoul(s.substr(eq + 1)));
}

// Reads every attribute of a case that is passed over, so that none counts
// as forgotten.
void PassOver(VectorCase& c) {
    for (const char* name : {"n", "e", "d", "p", "q", "SHAAlg", "Msg", "S", "SaltVal", "Result",
                             "EM with hash moved", "EM with trailer wrong"})
        if (c.Has(name)) c.Get(name);
}

std::size_t ChunkFor(std::size_t caseIndex) {
    return hctest::kChunkSizes[caseIndex % hctest::kChunkSizes.size()];
}

Bytes SignOnePart(CSP_HANDLE h, uint32_t mechanism, const Bytes& msg, uint32_t k) {
    CSP_CK_MECHANISM m = {mechanism, nullptr, 0};
    EXPECT_EQ(Ex_SignInit(&m, h), CKR_OK);
    Bytes sig(k);
    uint32_t len = k;
    EXPECT_EQ(Ex_Sign(h, msg.data(), static_cast<uint32_t>(msg.size()), sig.data(), &len), CKR_OK);
    sig.resize(len);
    return sig;
}

Bytes SignInParts(CSP_HANDLE h, uint32_t mechanism, const Bytes& msg, uint32_t k,
                  std::size_t chunk) {
    CSP_CK_MECHANISM m = {mechanism, nullptr, 0};
    EXPECT_EQ(Ex_SignInit(&m, h), CKR_OK);
    for (std::size_t off = 0; off < msg.size(); off += chunk) {
        const std::size_t n = std::min(chunk, msg.size() - off);
        EXPECT_EQ(Ex_SignUpdate(h, msg.data() + off, static_cast<uint32_t>(n)), CKR_OK);
    }
    Bytes sig(k);
    uint32_t len = k;
    EXPECT_EQ(Ex_SignFinal(h, sig.data(), &len), CKR_OK);
    sig.resize(len);
    return sig;
}

CSP_RV VerifyOnePart(CSP_HANDLE h, uint32_t mechanism, const Bytes& msg, const Bytes& sig) {
    CSP_CK_MECHANISM m = {mechanism, nullptr, 0};
    EXPECT_EQ(Ex_VerifyInit(&m, h), CKR_OK);
    return Ex_Verify(h, msg.data(), static_cast<uint32_t>(msg.size()), sig.data(),
                     static_cast<uint32_t>(sig.size()));
}

CSP_RV VerifyInParts(CSP_HANDLE h, uint32_t mechanism, const Bytes& msg, const Bytes& sig,
                     std::size_t chunk) {
    CSP_CK_MECHANISM m = {mechanism, nullptr, 0};
    EXPECT_EQ(Ex_VerifyInit(&m, h), CKR_OK);
    for (std::size_t off = 0; off < msg.size(); off += chunk) {
        const std::size_t n = std::min(chunk, msg.size() - off);
        EXPECT_EQ(Ex_VerifyUpdate(h, msg.data() + off, static_cast<uint32_t>(n)), CKR_OK);
    }
    return Ex_VerifyFinal(h, sig.data(), static_cast<uint32_t>(sig.size()));
}

// SigGen with the private exponent (FIPS 186-2): n, e, d per modulus; the
// primes are recovered from them.  PKCS#1 v1.5 signatures are deterministic,
// so each one must come out exactly as published, and verify.
TEST(RsaCavp, SigGen15WithPrivateKey) {
    SKIP_WITHOUT_VECTORS();
    Bn n, e, d;
    std::unique_ptr<rsatest::KeyHandle> key;  // made at the first message of a key
    std::size_t index = 0, signedCases = 0;
    hctest::RunVectorFile(CavpFolder() + "SigGen15_186-2.txt", [&](VectorCase& c) {
        if (ModulusBits(c) > 2048) return PassOver(c);
        // n, e and d stand in cases of their own before the messages.
        for (auto [name, target] : {std::pair{"n", &n}, {"e", &e}, {"d", &d}}) {
            if (!c.Has(name)) continue;
            *target = BnOf(c.GetHex(name));
            key.reset();
        }
        if (!c.Has("Msg")) return;
        const uint32_t mechanism = MechanismOf(c.Get("SHAAlg"));
        if (mechanism == 0) return PassOver(c);
        ASSERT_TRUE(n && e && d) << "a message before its key";
        if (!key) {
            Bn p(BN_new()), q(BN_new());
            ASSERT_TRUE(Factor(n.get(), e.get(), d.get(), p.get(), q.get()));
            key = std::make_unique<rsatest::KeyHandle>(
                RecordOf(n.get(), e.get(), d.get(), p.get(), q.get()));
        }
        const uint32_t k = static_cast<uint32_t>(BN_num_bytes(n.get()));
        const Bytes msg = c.GetHex("Msg"), expected = c.GetHex("S");
        const std::size_t chunk = ChunkFor(index++);
        EXPECT_EQ(hctest::ToHex(SignOnePart(key->get(), mechanism, msg, k)),
                  hctest::ToHex(expected));
        EXPECT_EQ(hctest::ToHex(SignInParts(key->get(), mechanism, msg, k, chunk)),
                  hctest::ToHex(expected));
        EXPECT_EQ(VerifyOnePart(key->get(), mechanism, msg, expected), CKR_OK);
        EXPECT_EQ(VerifyInParts(key->get(), mechanism, msg, expected, chunk), CKR_OK);
        ++signedCases;
    });
    EXPECT_GT(signedCases, 0u);
}

// SigGen of FIPS 186-3 publishes n, e and the signatures: each verifies in one
// part and in update calls, and the same signature with its last bit flipped
// does not.
TEST(RsaCavp, SigGen15PublishedSignaturesVerify) {
    SKIP_WITHOUT_VECTORS();
    std::unique_ptr<rsatest::KeyHandle> key;
    std::size_t index = 0, checked = 0;
    hctest::RunVectorFile(CavpFolder() + "SigGen15_186-3.rsp", [&](VectorCase& c) {
        if (ModulusBits(c) > 2048) return PassOver(c);
        if (c.Has("n")) {  // n and e before the messages
            Bn n = BnOf(c.GetHex("n")), e = BnOf(c.GetHex("e"));
            key = std::make_unique<rsatest::KeyHandle>(PublicRecordOf(n.get(), e.get()));
            return;
        }
        const uint32_t mechanism = MechanismOf(c.Get("SHAAlg"));
        if (mechanism == 0) return PassOver(c);
        ASSERT_TRUE(key) << "a message before its key";
        const Bytes msg = c.GetHex("Msg");
        Bytes sig = c.GetHex("S");
        const std::size_t chunk = ChunkFor(index++);
        EXPECT_EQ(VerifyOnePart(key->get(), mechanism, msg, sig), CKR_OK);
        EXPECT_EQ(VerifyInParts(key->get(), mechanism, msg, sig, chunk), CKR_OK);
        sig.back() ^= 1;
        EXPECT_EQ(VerifyOnePart(key->get(), mechanism, msg, sig), CKR_SIGNATURE_INVALID);
        ++checked;
    });
    EXPECT_GT(checked, 0u);
}

// SigVer (FIPS 186-3): one pair of primes per modulus, cases with e = 3,
// e = 17 and e = 65537 (each with its d).  A passing case verifies in one part
// and in update calls, and signing the message with the CRT components gives
// the published signature; a failing case (message, signature, exponent or
// block changed) is refused both ways.
TEST(RsaCavp, SigVer15) {
    SKIP_WITHOUT_VECTORS();
    Bn n, p, q;
    std::size_t index = 0, passing = 0, failing = 0;
    hctest::RunVectorFile(CavpFolder() + "SigVer15_186-3.rsp", [&](VectorCase& c) {
        if (ModulusBits(c) > 2048) return PassOver(c);
        // n, p and q stand in cases of their own before the messages.
        for (auto [name, target] : {std::pair{"n", &n}, {"p", &p}, {"q", &q}})
            if (c.Has(name)) *target = BnOf(c.GetHex(name));
        if (!c.Has("Msg")) return;
        const uint32_t mechanism = MechanismOf(c.Get("SHAAlg"));
        if (mechanism == 0) return PassOver(c);
        ASSERT_TRUE(n && p && q) << "a message before its key";
        Bn e = BnOf(c.GetHex("e")), d = BnOf(c.GetHex("d"));
        const Bytes msg = c.GetHex("Msg"), sig = c.GetHex("S");
        c.Get("SaltVal");  // always 00: PKCS#1 v1.5 has no salt
        for (const char* detail : {"EM with hash moved", "EM with trailer wrong"})
            if (c.Has(detail)) c.Get(detail);  // the block the failing signature carries
        const bool pass = c.Get("Result").rfind("P", 0) == 0;
        const uint32_t k = static_cast<uint32_t>(BN_num_bytes(n.get()));
        const std::size_t chunk = ChunkFor(index++);

        rsatest::KeyHandle key(RecordOf(n.get(), e.get(), d.get(), p.get(), q.get()));
        const CSP_RV one = VerifyOnePart(key.get(), mechanism, msg, sig);
        const CSP_RV parts = VerifyInParts(key.get(), mechanism, msg, sig, chunk);
        if (pass) {
            EXPECT_EQ(one, CKR_OK);
            EXPECT_EQ(parts, CKR_OK);
            EXPECT_EQ(hctest::ToHex(SignOnePart(key.get(), mechanism, msg, k)), hctest::ToHex(sig));
            EXPECT_EQ(hctest::ToHex(SignInParts(key.get(), mechanism, msg, k, chunk)),
                      hctest::ToHex(sig));
            ++passing;
        } else {
            EXPECT_NE(one, CKR_OK);
            EXPECT_NE(parts, CKR_OK);
            ++failing;
        }
    });
    EXPECT_GT(passing, 0u);
    EXPECT_GT(failing, 0u);
}

}  // namespace
