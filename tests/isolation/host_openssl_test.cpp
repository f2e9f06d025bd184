// SPDX-License-Identifier: Apache-2.0
// hostcrypt beside a host that uses OpenSSL with a configuration of its own.
// The host's default library context is made unable to give MD5, RC4 or
// anything else (a FIPS-like default property query; then only the base
// provider, which has no algorithms); every hostcrypt algorithm must still
// give its published answer.  And a failing hostcrypt call leaves the host's
// error queue exactly as it was.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>

#include <functional>
#include <string>
#include <vector>

#include "hostcrypt/hostcrypt.h"
#include "test_util.h"

namespace {

using hctest::Bytes;

std::string DigestHex(uint32_t mechanism, const std::string& text) {
    CSP_CK_MECHANISM m{mechanism, nullptr, 0};
    CSP_HANDLE h = 0;
    if (Ex_DigestInit(&m, &h) != CKR_OK) return "init failed";
    const Bytes msg = hctest::Ascii(text);
    uint8_t out[64];
    uint32_t len = sizeof out;
    const CSP_RV rv = Ex_Digest(h, msg.data(), static_cast<uint32_t>(msg.size()), out, &len);
    Ex_DestroyDigest(h);
    return rv == CKR_OK ? hctest::ToHex(out, len) : "digest failed";
}

std::string EncryptHex(uint32_t keyGen, const std::string& keyHex, uint32_t mechanism,
                       const Bytes& parameter, const std::string& plainHex) {
    CSP_CK_MECHANISM gen{keyGen, nullptr, 0};
    CSP_HANDLE h = 0;
    if (Ex_GenKey(&gen, &h, 0) != CKR_OK) return "keygen failed";
    Bytes key = hctest::FromHex(keyHex);
    CSP_KEY_VALUE kv{key.data(), static_cast<uint32_t>(key.size())};
    Bytes param = parameter;
    CSP_CK_MECHANISM m{mechanism, param.empty() ? nullptr : param.data(),
                       static_cast<uint32_t>(param.size())};
    const Bytes plain = hctest::FromHex(plainHex);
    Bytes out(plain.size() + 16);
    uint32_t len = static_cast<uint32_t>(out.size());
    const bool ok = Ex_SetKey(h, &kv) == CKR_OK && Ex_EncryptInit(&m, h) == CKR_OK &&
                    Ex_Encrypt(h, plain.data(), static_cast<uint32_t>(plain.size()), out.data(),
                               &len) == CKR_OK;
    Ex_DelKey(h);
    return ok ? hctest::ToHex(out.data(), len) : "encrypt failed";
}

// Every algorithm, on a published vector each.
void ExpectEveryAlgorithmWorks() {
    // Digests of "abc" (RFC 1319, RFC 1321, FIPS 180-4).
    EXPECT_EQ(DigestHex(CKM_MD2, "abc"), "da853b0d3f88d99b30283a69e6ded6bb");
    EXPECT_EQ(DigestHex(CKM_MD5, "abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(DigestHex(CKM_SHA_1, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(DigestHex(CKM_SHA256, "abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(DigestHex(CKM_SHA384, "abc"),
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
              "8086072ba1e7cc2358baeca134c825a7");
    EXPECT_EQ(DigestHex(CKM_SHA512, "abc"),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    uint8_t out[20];
    md5(reinterpret_cast<const unsigned char*>("abc"), 3, out);
    EXPECT_EQ(hctest::ToHex(out, 16), "900150983cd24fb0d6963f7d28e17f72");
    sha1(reinterpret_cast<const unsigned char*>("abc"), 3, out);
    EXPECT_EQ(hctest::ToHex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // FIPS-197 C.1, SP 800-38A F.2.1, SP 800-67 / FIPS 81 DES, RFC 6229, RFC 2268.
    EXPECT_EQ(EncryptHex(CKM_AES_KEY_GEN, "000102030405060708090a0b0c0d0e0f", CKM_AES_ECB, {},
                         "00112233445566778899aabbccddeeff"),
              "69c4e0d86a7b0430d8cdb78070b4c55a");
    EXPECT_EQ(EncryptHex(CKM_AES_KEY_GEN, "2b7e151628aed2a6abf7158809cf4f3c", CKM_AES_CBC,
                         hctest::FromHex("000102030405060708090a0b0c0d0e0f"),
                         "6bc1bee22e409f96e93d7e117393172a"),
              "7649abac8119b246cee98e9b12e9197d");
    EXPECT_EQ(EncryptHex(CKM_DES_KEY_GEN, "0123456789abcdef", CKM_DES_ECB, {}, "4e6f772069732074"),
              "3fa40e8a984d4815");
    EXPECT_EQ(EncryptHex(CKM_DES3_KEY_GEN, "0123456789abcdef0123456789abcdef0123456789abcdef",
                         CKM_DES3_ECB, {}, "4e6f772069732074"),
              "3fa40e8a984d4815");
    EXPECT_EQ(
        EncryptHex(CKM_RC4_KEY_GEN, "0102030405", CKM_RC4, {}, "00000000000000000000000000000000"),
        "b2396305f03dc027ccc3524a0a1118a8");
    Bytes rc2Param = {63, 0, 0, 0};  // 63 effective bits
    EXPECT_EQ(
        EncryptHex(CKM_RC2_KEY_GEN, "0000000000000000", CKM_RC2_ECB, rc2Param, "0000000000000000"),
        "ebb773f993278eff");
    uint8_t random[32];
    EXPECT_EQ(Ex_GenRandomBytes(random, sizeof random), CKR_OK);
    // SM2 (and the curve set-up of the SM3 identity digest): a generated pair
    // signs and verifies.
    uint8_t pub[64], pri[32], sig[64], z[32];
    uint16_t sigLen = 0;
    const uint8_t message[3] = {'a', 'b', 'c'};
    ASSERT_EQ(sm2GenerateKey(pub, pri), 1);
    ASSERT_EQ(sm2Sign(message, 3, sig, &sigLen, pri), 1);
    EXPECT_EQ(sm2Verify(sig, 64, message, 3, pub), 1);
    sm3_context sm3{};
    int32_t zLen = 0;
    EXPECT_EQ(_sm3_digestinit(nullptr, 0, pub, 32, pub + 32, 32, &sm3), CKR_OK);
    EXPECT_EQ(_sm3_digest(&sm3, message, 3, z, &zLen), CKR_OK);
    // RSA: a generated 1024-bit pair encrypts and decrypts.
    CSP_CK_MECHANISM gen{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    CSP_HANDLE rsa = 0;
    ASSERT_EQ(Ex_GenKey(&gen, &rsa, 1024), CKR_OK);
    CSP_CK_MECHANISM pkcs{CKM_RSA_PKCS, nullptr, 0};
    uint8_t cipher[128], plain[128];
    uint32_t cipherLen = sizeof cipher, plainLen = sizeof plain;
    EXPECT_EQ(Ex_EncryptInit(&pkcs, rsa), CKR_OK);
    EXPECT_EQ(Ex_Encrypt(rsa, message, 3, cipher, &cipherLen), CKR_OK);
    EXPECT_EQ(Ex_DecryptInit(&pkcs, rsa), CKR_OK);
    EXPECT_EQ(Ex_Decrypt(rsa, cipher, cipherLen, plain, &plainLen), CKR_OK);
    EXPECT_EQ(hctest::ToHex(plain, plainLen), "616263");
    Ex_DelKey(rsa);
}

// First in the file: it must run before anything activates the default
// provider in this process (ctest runs every test in a process of its own).
TEST(HostOpenSsl, DefaultContextWithOnlyTheBaseProvider) {
    // Once a provider is loaded by hand, OpenSSL no longer loads the default
    // one on demand: the host's context has no algorithm at all.
    struct Unload {
        OSSL_PROVIDER* p;
        ~Unload() { OSSL_PROVIDER_unload(p); }
    } base{OSSL_PROVIDER_load(nullptr, "base")};
    ASSERT_NE(base.p, nullptr);
    EVP_MD* shaHost = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    const bool hostHasSha = shaHost != nullptr;
    EVP_MD_free(shaHost);
    ERR_clear_error();
    if (hostHasSha) GTEST_SKIP() << "the default provider was already active in this process";
    EVP_CIPHER* rc4Host = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    EXPECT_EQ(rc4Host, nullptr);
    EVP_CIPHER_free(rc4Host);
    ERR_clear_error();
    ExpectEveryAlgorithmWorks();
}

TEST(HostOpenSsl, DefaultContextWithAFipsOnlyPropertyQuery) {
    // The default provider's algorithms do not carry fips=yes.
    ASSERT_EQ(EVP_set_default_properties(nullptr, "fips=yes"), 1);
    EVP_MD* md5Host = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EXPECT_EQ(md5Host, nullptr) << "the host's default context still gives MD5";
    EVP_MD_free(md5Host);
    ERR_clear_error();
    ExpectEveryAlgorithmWorks();
    ASSERT_EQ(EVP_set_default_properties(nullptr, ""), 1);
}

// The same through a configuration file, as a host with a FIPS-only
// openssl.cnf would load it.
TEST(HostOpenSsl, DefaultContextConfiguredByAFipsOnlyFile) {
    const std::string cnf =
        "openssl_conf = host_init\n"
        "[host_init]\nalg_section = host_algs\n"
        "[host_algs]\ndefault_properties = fips=yes\n";
#if defined(_WIN32)
    // Windows has no mkstemp: GetTempFileNameA creates the empty file.
    char dir[MAX_PATH];
    char path[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, dir), 0u);
    ASSERT_NE(GetTempFileNameA(dir, "hch", 0, path), 0u);
    FILE* file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(cnf.data(), 1, cnf.size(), file), cnf.size());
    std::fclose(file);
#else
    char path[] = "/tmp/hostcrypt-host-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, cnf.data(), cnf.size()), static_cast<ssize_t>(cnf.size()));
    close(fd);
#endif
    const int loaded = OSSL_LIB_CTX_load_config(nullptr, path);
    std::remove(path);
    ASSERT_EQ(loaded, 1);
    EVP_CIPHER* aesHost = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    EXPECT_EQ(aesHost, nullptr) << "the host's configuration did not take";
    EVP_CIPHER_free(aesHost);
    ERR_clear_error();
    ExpectEveryAlgorithmWorks();
    ASSERT_EQ(EVP_set_default_properties(nullptr, ""), 1);
}

// Failing calls of every kind that reaches OpenSSL, each from a host queue
// that holds one entry of its own: afterwards that entry is all there is.
TEST(HostOpenSsl, FailingCallsLeaveTheErrorQueueAsFound) {
    const uint8_t offCurve[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t zeroKey[32] = {};
    uint8_t buf[256] = {};
    uint16_t len16 = 0;
    const std::vector<std::pair<const char*, std::function<void()>>> failing = {
        {"sm2Verify, key off the curve", [&] { sm2Verify(buf, 64, buf, 3, offCurve); }},
        {"sm2PubKeyEncrypt, key off the curve",
         [&] { sm2PubKeyEncrypt(buf, 3, buf + 64, &len16, offCurve); }},
        {"sm2Sign, zero key", [&] { sm2Sign(buf, 3, buf + 64, &len16, zeroKey); }},
        {"sm2PriKeyDecrypt, C1 off the curve",
         [&] { sm2PriKeyDecrypt(buf, 100, buf + 128, &len16, zeroKey); }},
        {"x509parse_crt, garbage",
         [&] {
             x509_cert chain{};
             x509parse_crt(&chain, buf, 40);
             hostcrypt_x509_free(&chain);
         }},
    };
    for (const auto& [name, call] : failing) {
        SCOPED_TRACE(name);
        ERR_clear_error();
        ERR_raise_data(ERR_LIB_USER, 42, "the host's own entry");
        call();
        EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), 42) << "an entry was left behind";
        EXPECT_EQ(ERR_GET_REASON(ERR_get_error()), 42);
        EXPECT_EQ(ERR_get_error(), 0u) << "an entry was left behind";
        call();
        EXPECT_EQ(ERR_peek_error(), 0u) << "an entry was left on an empty queue";
    }
}

}  // namespace
