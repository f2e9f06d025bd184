// SPDX-License-Identifier: Apache-2.0
// The library inside hosts that configure the process's OpenSSL for their own
// ends: a module folder without modules, a configuration file that activates
// only the base provider (or only FIPS), a foreign default search path, the
// default provider unloaded, an engine registered as the default AES
// implementation, OPENSSL_cleanup() called by the host.  Each runs in a fresh
// process (host_scenario.h); each but the last two checks every algorithm
// family on published answers.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <openssl/aes.h>
#include <openssl/crypto.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <string>

#include "host_scenario.h"
#include "hostcrypt/hostcrypt.h"
#include "test_util.h"

namespace {

using hcscenario::TempPath;
using hctest::Bytes;

const char kBaseOnly[] =
    "openssl_conf = host_init\n"
    "[host_init]\nproviders = host_providers\n"
    "[host_providers]\nbase = host_base\n"
    "[host_base]\nactivate = 1\n";

const char kFipsOnly[] =
    "openssl_conf = host_init\n"
    "[host_init]\nproviders = host_providers\n"
    "[host_providers]\nfips = host_fips\n"
    "[host_fips]\nactivate = 1\n";

// The host loads its configuration, as OpenSSL-based tools do at start.
void HostLoadsItsConfiguration() {
    ASSERT_EQ(OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr), 1);
}

// True when the host's default context gives `name` (its own providers decide).
bool HostHasDigest(const char* name) {
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    EVP_MD_free(md);
    ERR_clear_error();
    return md != nullptr;
}

TEST(HostScenario, ModuleFolderWithoutModules) {
    if (!hcscenario::IsChild()) {
        const TempPath empty = TempPath::Folder();
        ASSERT_FALSE(empty.path.empty());
        return hcscenario::RunChild({{"OPENSSL_MODULES", empty.path}});
    }
    hcscenario::ExpectPublishedAnswers();
}

TEST(HostScenario, ConfigurationWithOnlyTheBaseProvider) {
    if (!hcscenario::IsChild()) {
        const TempPath cnf = TempPath::File(kBaseOnly);
        ASSERT_FALSE(cnf.path.empty());
        return hcscenario::RunChild({{"OPENSSL_CONF", cnf.path}});
    }
    HostLoadsItsConfiguration();
    ASSERT_FALSE(HostHasDigest("SHA256")) << "the host's configuration did not take";
    hcscenario::ExpectPublishedAnswers();
    EXPECT_FALSE(HostHasDigest("SHA256")) << "the host's context changed";
}

TEST(HostScenario, ConfigurationWithOnlyTheFipsProvider) {
    if (!hcscenario::IsChild()) {
        const std::string fips = std::string(OPENSSL_info(OPENSSL_INFO_MODULES_DIR)) + "/fips.so";
        struct stat st {};
        if (stat(fips.c_str(), &st) != 0) GTEST_SKIP() << "no FIPS module at " << fips;
        const TempPath cnf = TempPath::File(kFipsOnly);
        ASSERT_FALSE(cnf.path.empty());
        return hcscenario::RunChild({{"OPENSSL_CONF", cnf.path}});
    }
    HostLoadsItsConfiguration();
    ERR_clear_error();
    hcscenario::ExpectPublishedAnswers();
}

TEST(HostScenario, BaseOnlyConfigurationAndNoModules) {
    if (!hcscenario::IsChild()) {
        const TempPath cnf = TempPath::File(kBaseOnly), empty = TempPath::Folder();
        ASSERT_FALSE(cnf.path.empty());
        ASSERT_FALSE(empty.path.empty());
        return hcscenario::RunChild({{"OPENSSL_CONF", cnf.path}, {"OPENSSL_MODULES", empty.path}});
    }
    HostLoadsItsConfiguration();
    ASSERT_FALSE(HostHasDigest("SHA256")) << "the host's configuration did not take";
    hcscenario::ExpectPublishedAnswers();
}

TEST(HostScenario, ForeignDefaultSearchPath) {
    if (!hcscenario::IsChild()) return hcscenario::RunChild();
    const TempPath empty = TempPath::Folder();
    ASSERT_EQ(OSSL_PROVIDER_set_default_search_path(nullptr, empty.path.c_str()), 1);
    EXPECT_EQ(OSSL_PROVIDER_load(nullptr, "legacy"), nullptr);
    ERR_clear_error();
    hcscenario::ExpectPublishedAnswers();
}

TEST(HostScenario, HostUnloadedItsDefaultProvider) {
    if (!hcscenario::IsChild()) return hcscenario::RunChild();
    OSSL_PROVIDER* provider = OSSL_PROVIDER_load(nullptr, "default");
    ASSERT_NE(provider, nullptr);
    ASSERT_EQ(OSSL_PROVIDER_unload(provider), 1);
    ASSERT_FALSE(HostHasDigest("SHA256")) << "the host's default provider is still there";
    hcscenario::ExpectPublishedAnswers();
}

// A faithful AES-128-CBC engine of the kind hardware offers: it keeps its
// chaining value in its own state, taking the IV only when EVP hands it one
// at an initialisation.  It counts the blocks it sees.
std::atomic<long> g_engineBlocks{0};

struct EngineState {
    AES_KEY key;
    uint8_t chain[16];
    int encrypt;
};

int EngineInit(EVP_CIPHER_CTX* ctx, const unsigned char* key, const unsigned char* iv, int enc) {
    auto* state = static_cast<EngineState*>(EVP_CIPHER_CTX_get_cipher_data(ctx));
    if (key != nullptr) {
        state->encrypt = enc;
        if ((enc ? AES_set_encrypt_key(key, 128, &state->key)
                 : AES_set_decrypt_key(key, 128, &state->key)) != 0)
            return 0;
    }
    if (iv != nullptr) std::memcpy(state->chain, iv, 16);
    return 1;
}

int EngineCipher(EVP_CIPHER_CTX* ctx, unsigned char* out, const unsigned char* in, size_t len) {
    auto* state = static_cast<EngineState*>(EVP_CIPHER_CTX_get_cipher_data(ctx));
    g_engineBlocks += static_cast<long>(len / 16);
    AES_cbc_encrypt(in, out, len, &state->key, state->chain, state->encrypt);
    return 1;
}

EVP_CIPHER* EngineAes() {
    static EVP_CIPHER* const cipher = [] {
        EVP_CIPHER* c = EVP_CIPHER_meth_new(NID_aes_128_cbc, 16, 16);
        EVP_CIPHER_meth_set_iv_length(c, 16);
        EVP_CIPHER_meth_set_flags(c, EVP_CIPH_CBC_MODE | EVP_CIPH_ALWAYS_CALL_INIT);
        EVP_CIPHER_meth_set_init(c, EngineInit);
        EVP_CIPHER_meth_set_do_cipher(c, EngineCipher);
        EVP_CIPHER_meth_set_impl_ctx_size(c, sizeof(EngineState));
        return c;
    }();
    return cipher;
}

int EngineCiphers(ENGINE*, const EVP_CIPHER** cipher, const int** nids, int nid) {
    static const int kNids[] = {NID_aes_128_cbc};
    if (cipher == nullptr) {
        *nids = kNids;
        return 1;
    }
    *cipher = nid == NID_aes_128_cbc ? EngineAes() : nullptr;
    return *cipher != nullptr ? 1 : 0;
}

// The host's own AES-128-CBC through EVP with a fetched cipher: `reached`
// tells whether the engine did the work.
Bytes HostEncrypt(const Bytes& key, const Bytes& iv, const Bytes& in) {
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(in.size() + 16);
    int len = 0;
    EXPECT_EQ(EVP_CipherInit_ex2(ctx, cipher, key.data(), iv.data(), 1, nullptr), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_set_padding(ctx, 0), 1);
    EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(in.size())), 1);
    out.resize(static_cast<std::size_t>(len));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    return out;
}

TEST(HostScenario, EngineIsTheDefaultAes128Cbc) {
    if (!hcscenario::IsChild()) return hcscenario::RunChild();
    ENGINE* engine = ENGINE_new();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(ENGINE_set_id(engine, "hostcrypt-test-aes"), 1);
    ASSERT_EQ(ENGINE_set_name(engine, "host AES-128-CBC with its own chaining value"), 1);
    ASSERT_EQ(ENGINE_set_ciphers(engine, EngineCiphers), 1);
    ASSERT_EQ(ENGINE_add(engine), 1);
    ASSERT_EQ(ENGINE_set_default_ciphers(engine), 1);
    // The host's own fetched cipher goes to the engine, and the engine is right.
    const Bytes key = hctest::FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes iv = hctest::FromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = hctest::FromHex("6bc1bee22e409f96e93d7e117393172a");
    EXPECT_EQ(hctest::ToHex(HostEncrypt(key, iv, plain)), "7649abac8119b246cee98e9b12e9197d");
    ASSERT_GT(g_engineBlocks.load(), 0) << "the engine is not the host's AES-128-CBC";
    const long before = g_engineBlocks.load();
    hcscenario::ExpectPublishedAnswers();
    EXPECT_EQ(g_engineBlocks.load(), before) << "the host's engine saw the library's keys";
    ENGINE_unregister_ciphers(engine);
    ENGINE_remove(engine);
    ENGINE_free(engine);
}

// After OPENSSL_cleanup() OpenSSL allows no further call into it.  The
// library must not crash: each call answers right or fails with its general
// error.  Digests, RC4 and RC2 run on code that keeps no OpenSSL state.
void ExpectRightOrAClearError() {
    CSP_CK_MECHANISM gen{CKM_AES_KEY_GEN, nullptr, 0};
    CSP_HANDLE key = 0;
    ASSERT_EQ(Ex_GenKey(&gen, &key, 0), CKR_OK);
    Bytes value = hctest::FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    CSP_KEY_VALUE kv{value.data(), 16};
    ASSERT_EQ(Ex_SetKey(key, &kv), CKR_OK);
    Bytes iv = hctest::FromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = hctest::FromHex("6bc1bee22e409f96e93d7e117393172a");
    CSP_CK_MECHANISM cbc{CKM_AES_CBC, iv.data(), 16};
    uint8_t out[16];
    uint32_t len = sizeof out;
    CSP_RV rv = Ex_EncryptInit(&cbc, key);
    if (rv == CKR_OK) rv = Ex_Encrypt(key, plain.data(), 16, out, &len);
    EXPECT_TRUE(rv == CKR_OK || rv == CKR_GENERAL_ERROR) << "result 0x" << std::hex << rv;
    if (rv == CKR_OK) {
        EXPECT_EQ(hctest::ToHex(out, len), "7649abac8119b246cee98e9b12e9197d");
    }
    Ex_DelKey(key);
    uint8_t pub[64], pri[32], sig[64];
    uint16_t sigLen = 0;
    const uint8_t message[3] = {'a', 'b', 'c'};
    if (sm2GenerateKey(pub, pri) == 1 && sm2Sign(message, 3, sig, &sigLen, pri) == 1) {
        EXPECT_EQ(sm2Verify(sig, 64, message, 3, pub), 1);
    }
    uint8_t md[16];
    md5(message, 3, md);
    EXPECT_EQ(hctest::ToHex(md, 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(HostScenario, HostCleanedOpenSslUpBeforeTheFirstCall) {
    if (!hcscenario::IsChild()) return hcscenario::RunChild();
    OPENSSL_cleanup();
    ExpectRightOrAClearError();
}

TEST(HostScenario, HostCleanedOpenSslUpBetweenCalls) {
    if (!hcscenario::IsChild()) return hcscenario::RunChild();
    hcscenario::ExpectPublishedAnswers();
    OPENSSL_cleanup();
    ExpectRightOrAClearError();
}

}  // namespace

#endif  // !_WIN32
