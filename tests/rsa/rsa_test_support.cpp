// SPDX-License-Identifier: Apache-2.0
#include "rsa_test_support.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>

namespace rsatest {
namespace {

// Lets PkeyCtx release the context on every way out of a function, so the helpers below need no
// cleanup for it.
struct CtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// Reads one number of an OpenSSL key by parameter name and stores it big-endian, with `extra` zero
// bytes in front that count towards the length. Bytes behind the value are not touched, so the
// caller must clear the record first. A failed ASSERT leaves only this function, and the caller
// goes on with the next component.
void PutComponent(EVP_PKEY* pkey, const char* name, uint32_t extra, uint8_t* field,
                  std::size_t fieldSize, uint32_t* pLen) {
    BIGNUM* bn = nullptr;
    // As bn is null, OpenSSL allocates the number and the caller owns it, hence the free at the
    // end.
    ASSERT_EQ(EVP_PKEY_get_bn_param(pkey, name, &bn), 1) << name;
    const int len = BN_num_bytes(bn);
    // Must come before the writes, as BN_bn2bin takes no buffer size. A 1024-bit modulus with one
    // extra byte needs 129 of the field's bytes.
    ASSERT_LE(static_cast<std::size_t>(len) + extra, fieldSize) << name;
    std::memset(field, 0, extra);
    BN_bn2bin(bn, field + extra);
    *pLen = static_cast<uint32_t>(len) + extra;
    // The value may be a private component, so its memory is wiped before it is released.
    BN_clear_free(bn);
}

// Builds one OpenSSL key and two records of it that differ only in leading zeros, so tests can
// show that both encodings mean the same key. Nothing here frees pkey; the keys made by this
// function live in statics until the process ends.
TestKey MakeKey(unsigned bits) {
    TestKey key;
    key.pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    EXPECT_NE(key.pkey, nullptr);
    key.minimal = RecordOf(key.pkey, 0);
    key.padded = RecordOf(key.pkey, 1);
    key.k = bits / 8;
    return key;
}

// Applies the bare RSA operation, with no padding added or removed. The input must be as long as
// the modulus and, read as a number, smaller than it, or OpenSSL refuses.
Bytes RawOp(EVP_PKEY* pkey, const Bytes& in, bool isPublic) {
    PkeyCtx ctx(EVP_PKEY_CTX_new(pkey, nullptr));
    Bytes out(EVP_PKEY_get_size(pkey));
    std::size_t outLen = out.size();
    bool ok;
    if (isPublic) {
        ok = EVP_PKEY_encrypt_init(ctx.get()) == 1 &&
             EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) == 1 &&
             EVP_PKEY_encrypt(ctx.get(), out.data(), &outLen, in.data(), in.size()) == 1;
    } else {
        ok = EVP_PKEY_decrypt_init(ctx.get()) == 1 &&
             EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) == 1 &&
             EVP_PKEY_decrypt(ctx.get(), out.data(), &outLen, in.data(), in.size()) == 1;
    }
    EXPECT_TRUE(ok) << "OpenSSL raw RSA failed";
    // After a failure the result is empty, so a caller's length or content comparison fails as
    // well.
    out.resize(ok ? outLen : 0);
    return out;
}

}  // namespace

// Exports a key into the record under test. With `extra` 0 the components are minimal; with 1 each
// has a leading zero byte.
CSP_RSA_KEY_PAIR RecordOf(EVP_PKEY* pkey, uint32_t extra) {
    CSP_RSA_KEY_PAIR kp;
    // Clears unused bytes and padding, which makes the record comparable with memcmp as a whole.
    std::memset(&kp, 0, sizeof kp);
    // Taken from the key and not from modulusLen, so padding does not change it: a 1024-bit key
    // with one extra byte has bits 1024 and modulusLen 129.
    kp.bits = static_cast<uint32_t>(EVP_PKEY_get_bits(pkey));
    PutComponent(pkey, OSSL_PKEY_PARAM_RSA_N, extra, kp.modulus, sizeof kp.modulus, &kp.modulusLen);
    PutComponent(pkey, OSSL_PKEY_PARAM_RSA_E, extra, kp.publicExponent, sizeof kp.publicExponent,
                 &kp.publicExponentLen);
    PutComponent(pkey, OSSL_PKEY_PARAM_RSA_D, extra, kp.privateExponent, sizeof kp.privateExponent,
                 &kp.privateExponentLen);
    PutComponent(pkey, OSSL_PKEY_PARAM_RSA_FACTOR1, extra, kp.prime1, sizeof kp.prime1,
                 &kp.prime1Len);
    PutComponent(pkey, OSSL_PKEY_PARAM_RSA_FACTOR2, extra, kp.prime2, sizeof kp.prime2,
                 &kp.prime2Len);
    PutComponent(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT1, extra, kp.exponent1, sizeof kp.exponent1,
                 &kp.exponent1Len);
    PutComponent(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT2, extra, kp.exponent2, sizeof kp.exponent2,
                 &kp.exponent2Len);
    PutComponent(pkey, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, extra, kp.coefficient,
                 sizeof kp.coefficient, &kp.coefficientLen);
    return kp;
}

// The key is generated on the first call and then shared by all tests in the process. It differs
// between runs, so expected values must be computed from it and not written down.
const TestKey& Key1024() {
    static const TestKey key = MakeKey(1024);
    return key;
}

const TestKey& Key2048() {
    static const TestKey key = MakeKey(2048);
    return key;
}

// Rebuilds an OpenSSL key from the record's components, so OpenSSL can judge or use a key that
// came from the code under test. The caller owns the result and must free it; null means that the
// import failed.
EVP_PKEY* PkeyOf(const CSP_RSA_KEY_PAIR& kp) {
    struct Field {
        const char* name;
        const uint8_t* bytes;
        uint32_t len;
    } fields[] = {
        {OSSL_PKEY_PARAM_RSA_N, kp.modulus, kp.modulusLen},
        {OSSL_PKEY_PARAM_RSA_E, kp.publicExponent, kp.publicExponentLen},
        {OSSL_PKEY_PARAM_RSA_D, kp.privateExponent, kp.privateExponentLen},
        {OSSL_PKEY_PARAM_RSA_FACTOR1, kp.prime1, kp.prime1Len},
        {OSSL_PKEY_PARAM_RSA_FACTOR2, kp.prime2, kp.prime2Len},
        {OSSL_PKEY_PARAM_RSA_EXPONENT1, kp.exponent1, kp.exponent1Len},
        {OSSL_PKEY_PARAM_RSA_EXPONENT2, kp.exponent2, kp.exponent2Len},
        {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, kp.coefficient, kp.coefficientLen},
    };
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    // The builder keeps only references to the numbers, so they must stay alive until
    // OSSL_PARAM_BLD_to_param has copied them. Entries not reached remain null.
    BIGNUM* bns[8] = {};
    bool ok = bld != nullptr;
    for (int i = 0; i < 8 && ok; ++i) {
        if (fields[i].len > 260) return nullptr;
        bns[i] = BN_bin2bn(fields[i].bytes, static_cast<int>(fields[i].len), nullptr);
        ok = bns[i] != nullptr && OSSL_PARAM_BLD_push_BN(bld, fields[i].name, bns[i]) == 1;
    }
    OSSL_PARAM* params = ok ? OSSL_PARAM_BLD_to_param(bld) : nullptr;
    // Stays null unless the import succeeds, which is how failure reaches the caller.
    EVP_PKEY* pkey = nullptr;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (params != nullptr && ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1)
        EVP_PKEY_fromdata(ctx.get(), &pkey, EVP_PKEY_KEYPAIR, params);
    // These free functions accept null, so the same cleanup serves a complete build and one that
    // stopped halfway.
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    for (BIGNUM* bn : bns) BN_clear_free(bn);
    return pkey;
}

// Accepts a pair only if OpenSSL can import it and all three of its checks pass; a failed import
// counts as a rejection.
bool OpenSslAcceptsKeyPair(const CSP_RSA_KEY_PAIR& kp) {
    EVP_PKEY* pkey = PkeyOf(kp);
    if (pkey == nullptr) return false;
    PkeyCtx ctx(EVP_PKEY_CTX_new(pkey, nullptr));
    const bool ok = ctx && EVP_PKEY_check(ctx.get()) == 1 &&
                    EVP_PKEY_private_check(ctx.get()) == 1 &&
                    EVP_PKEY_pairwise_check(ctx.get()) == 1;
    EVP_PKEY_free(pkey);
    return ok;
}

// No padding is chosen, so OpenSSL uses its RSA default, PKCS#1 v1.5. The result is therefore
// deterministic and can be compared byte for byte. An error is reported as a test failure and
// gives an empty signature.
Bytes OsslSign(EVP_PKEY* pkey, const char* mdName, const Bytes& data) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    Bytes sig(EVP_PKEY_get_size(pkey));
    std::size_t len = sig.size();
    const bool ok =
        EVP_DigestSignInit_ex(md, nullptr, mdName, nullptr, nullptr, pkey, nullptr) == 1 &&
        EVP_DigestSign(md, sig.data(), &len, data.data(), data.size()) == 1;
    EVP_MD_CTX_free(md);
    EXPECT_TRUE(ok) << "OpenSSL sign " << mdName;
    sig.resize(ok ? len : 0);
    return sig;
}

// Unlike OsslSign, this reports no test failure itself, so a caller can also expect a signature to
// be refused.
bool OsslVerify(EVP_PKEY* pkey, const char* mdName, const Bytes& data, const Bytes& sig) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    const bool ok =
        EVP_DigestVerifyInit_ex(md, nullptr, mdName, nullptr, nullptr, pkey, nullptr) == 1 &&
        EVP_DigestVerify(md, sig.data(), sig.size(), data.data(), data.size()) == 1;
    EVP_MD_CTX_free(md);
    return ok;
}

// Type 2 padding is random, so two calls with the same data give different ciphertexts. It takes
// at least 11 bytes, which leaves at most 117 for data under a 1024-bit key.
Bytes OsslEncrypt(EVP_PKEY* pkey, const Bytes& data) {
    PkeyCtx ctx(EVP_PKEY_CTX_new(pkey, nullptr));
    Bytes out(EVP_PKEY_get_size(pkey));
    std::size_t len = out.size();
    const bool ok = EVP_PKEY_encrypt_init(ctx.get()) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
                    EVP_PKEY_encrypt(ctx.get(), out.data(), &len, data.data(), data.size()) == 1;
    EXPECT_TRUE(ok);
    out.resize(ok ? len : 0);
    return out;
}

bool OsslDecrypt(EVP_PKEY* pkey, const Bytes& ciphertext, Bytes& plain) {
    PkeyCtx ctx(EVP_PKEY_CTX_new(pkey, nullptr));
    // The buffer starts at the full key size, which OpenSSL requires as capacity, and is cut to
    // the real plaintext length afterwards.
    plain.assign(EVP_PKEY_get_size(pkey), 0);
    std::size_t len = plain.size();
    const bool ok =
        EVP_PKEY_decrypt_init(ctx.get()) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_decrypt(ctx.get(), plain.data(), &len, ciphertext.data(), ciphertext.size()) == 1;
    plain.resize(ok ? len : 0);
    return ok;
}

// Takes a ready-made block of modulus length, which lets tests encrypt padding that a normal
// encryption call would never produce.
Bytes OsslRawPublic(EVP_PKEY* pkey, const Bytes& block) { return RawOp(pkey, block, true); }
Bytes OsslRawPrivate(EVP_PKEY* pkey, const Bytes& block) { return RawOp(pkey, block, false); }

// Lays out 00 01 FF..FF 00 data over k bytes. With k = 128 and 20 data bytes, the separator lands
// at index 128 - 20 - 1 = 107 and FF fills indexes 2 to 106. Data must be at most k - 3 bytes, or
// the separator would overwrite the header.
Bytes Type1Block(const Bytes& data, uint32_t k) {
    Bytes block(k, 0xFF);
    block[0] = 0x00;
    block[1] = 0x01;
    block[k - data.size() - 1] = 0x00;
    std::copy(data.begin(), data.end(), block.end() - static_cast<std::ptrdiff_t>(data.size()));
    return block;
}

namespace {

// This overload copies the bytes as given, so leading zeros in a vector file survive. A value that
// is too long fails the test and leaves the field and its length at the zeros set by the caller.
void PutComponent(const Bytes& value, uint8_t* field, std::size_t fieldSize, uint32_t* pLen) {
    if (value.size() > fieldSize) {
        ADD_FAILURE() << "component of " << value.size() << " bytes does not fit " << fieldSize;
        return;
    }
    std::memcpy(field, value.data(), value.size());
    *pLen = static_cast<uint32_t>(value.size());
}

}  // namespace

CSP_RSA_KEY_PAIR KeyPairFromCase(hctest::VectorCase& c) {
    CSP_RSA_KEY_PAIR kp;
    std::memset(&kp, 0, sizeof kp);
    const Bytes n = c.GetHex("N");
    // The size follows from the byte length of N, so 128 bytes give 1024. Leading zero bytes in N
    // would be counted too.
    kp.bits = static_cast<uint32_t>(n.size() * 8);
    PutComponent(n, kp.modulus, sizeof kp.modulus, &kp.modulusLen);
    PutComponent(c.GetHex("E"), kp.publicExponent, sizeof kp.publicExponent, &kp.publicExponentLen);
    PutComponent(c.GetHex("D"), kp.privateExponent, sizeof kp.privateExponent,
                 &kp.privateExponentLen);
    PutComponent(c.GetHex("P"), kp.prime1, sizeof kp.prime1, &kp.prime1Len);
    PutComponent(c.GetHex("Q"), kp.prime2, sizeof kp.prime2, &kp.prime2Len);
    PutComponent(c.GetHex("DP"), kp.exponent1, sizeof kp.exponent1, &kp.exponent1Len);
    PutComponent(c.GetHex("DQ"), kp.exponent2, sizeof kp.exponent2, &kp.exponent2Len);
    PutComponent(c.GetHex("QInv"), kp.coefficient, sizeof kp.coefficient, &kp.coefficientLen);
    return kp;
}

}  // namespace rsatest
