// RSA-2048 through the engine beside the same work done directly: Ex_Sign
// (CKM_SHA256_RSA_PKCS) against SHA-256 plus mbedtls_rsa_private on the same
// block, Ex_Verify against SHA-256 plus mbedtls_rsa_public, both with OpenSSL's
// EVP for reference; and the time of Ex_GenKey for 2048 bits (median).
//
// The engine's share is the ratio Engine/Direct of each pair in one run.
#include <benchmark/benchmark.h>
#include <mbedtls/rsa.h>
#include <mbedtls/sha256.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstring>
#include <vector>

#include "hostcrypt/hostcrypt.h"
#include "random/random.h"

namespace {

constexpr uint32_t kK = 256;
const uint8_t kSha256Prefix[19] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                   0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

struct Fixture {
    CSP_RSA_KEY_PAIR kp{};
    CSP_HANDLE handle = 0;
    mbedtls_rsa_context direct;
    hc::RandomSource blinding;  // the direct calls blind too, as the engine does
    EVP_PKEY* pkey = nullptr;
    std::vector<uint8_t> data = std::vector<uint8_t>(1024, 0x5A);
    std::vector<uint8_t> signature = std::vector<uint8_t>(kK);

    Fixture() {
        Ex_GenRsaKeyPair(2048, &kp);
        Ex_SetKeyPair(&kp, &handle);
        mbedtls_rsa_init(&direct, MBEDTLS_RSA_PKCS_V15, 0);
        mbedtls_mpi* targets[] = {&direct.N, &direct.E,  &direct.D,  &direct.P,
                                  &direct.Q, &direct.DP, &direct.DQ, &direct.QP};
        const uint8_t* fields[] = {kp.modulus,   kp.publicExponent, kp.privateExponent,
                                   kp.prime1,    kp.prime2,         kp.exponent1,
                                   kp.exponent2, kp.coefficient};
        const uint32_t lens[] = {kp.modulusLen,   kp.publicExponentLen, kp.privateExponentLen,
                                 kp.prime1Len,    kp.prime2Len,         kp.exponent1Len,
                                 kp.exponent2Len, kp.coefficientLen};
        const char* names[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                               OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                               OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                               OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
        OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
        std::vector<BIGNUM*> bns;
        for (int i = 0; i < 8; ++i) {
            mbedtls_mpi_read_binary(targets[i], fields[i], lens[i]);
            bns.push_back(BN_bin2bn(fields[i], static_cast<int>(lens[i]), nullptr));
            OSSL_PARAM_BLD_push_BN(bld, names[i], bns.back());
        }
        direct.len = mbedtls_mpi_size(&direct.N);
        OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY_fromdata_init(ctx);
        EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params);
        EVP_PKEY_CTX_free(ctx);
        OSSL_PARAM_free(params);
        OSSL_PARAM_BLD_free(bld);
        for (BIGNUM* bn : bns) BN_free(bn);

        CSP_CK_MECHANISM m{CKM_SHA256_RSA_PKCS, nullptr, 0};
        uint32_t len = kK;
        Ex_SignInit(&m, handle);
        Ex_Sign(handle, data.data(), static_cast<uint32_t>(data.size()), signature.data(), &len);
    }
    // The block the engine signs: 00 01 FF.. 00 DigestInfo(SHA-256(data)).
    void Block(uint8_t* block) const {
        const uint32_t infoLen = sizeof kSha256Prefix + 32;
        block[0] = 0;
        block[1] = 1;
        std::memset(block + 2, 0xFF, kK - infoLen - 3);
        block[kK - infoLen - 1] = 0;
        std::memcpy(block + kK - infoLen, kSha256Prefix, sizeof kSha256Prefix);
        mbedtls_sha256_ret(data.data(), data.size(), block + kK - 32, 0);
    }
};

Fixture& F() {
    static Fixture* f = new Fixture;
    return *f;
}

void BM_Sign_Engine(benchmark::State& state) {
    Fixture& f = F();
    CSP_CK_MECHANISM m{CKM_SHA256_RSA_PKCS, nullptr, 0};
    uint8_t sig[kK];
    for (auto _ : state) {
        uint32_t len = kK;
        Ex_SignInit(&m, f.handle);
        if (Ex_Sign(f.handle, f.data.data(), static_cast<uint32_t>(f.data.size()), sig, &len) !=
            CKR_OK)
            state.SkipWithError("Ex_Sign failed");
        benchmark::DoNotOptimize(sig);
    }
}

void BM_Sign_DirectMbedTls(benchmark::State& state) {
    Fixture& f = F();
    uint8_t block[kK], sig[kK];
    for (auto _ : state) {
        f.Block(block);
        if (mbedtls_rsa_private(&f.direct, &hc::RandomSource::Generate, &f.blinding, block, sig) !=
            0)
            state.SkipWithError("mbedtls_rsa_private failed");
        benchmark::DoNotOptimize(sig);
    }
}

void BM_Sign_OpenSslEvp(benchmark::State& state) {
    Fixture& f = F();
    uint8_t sig[kK];
    for (auto _ : state) {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        std::size_t len = kK;
        EVP_DigestSignInit_ex(md, nullptr, "SHA256", nullptr, nullptr, f.pkey, nullptr);
        EVP_DigestSign(md, sig, &len, f.data.data(), f.data.size());
        EVP_MD_CTX_free(md);
        benchmark::DoNotOptimize(sig);
    }
}

void BM_Verify_Engine(benchmark::State& state) {
    Fixture& f = F();
    CSP_CK_MECHANISM m{CKM_SHA256_RSA_PKCS, nullptr, 0};
    for (auto _ : state) {
        Ex_VerifyInit(&m, f.handle);
        if (Ex_Verify(f.handle, f.data.data(), static_cast<uint32_t>(f.data.size()),
                      f.signature.data(), kK) != CKR_OK)
            state.SkipWithError("Ex_Verify failed");
    }
}

void BM_Verify_DirectMbedTls(benchmark::State& state) {
    Fixture& f = F();
    uint8_t expected[kK], m[kK];
    for (auto _ : state) {
        f.Block(expected);
        if (mbedtls_rsa_public(&f.direct, f.signature.data(), m) != 0 ||
            std::memcmp(m, expected, kK) != 0)
            state.SkipWithError("verification failed");
        benchmark::DoNotOptimize(m);
    }
}

void BM_Verify_OpenSslEvp(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestVerifyInit_ex(md, nullptr, "SHA256", nullptr, nullptr, f.pkey, nullptr);
        benchmark::DoNotOptimize(
            EVP_DigestVerify(md, f.signature.data(), kK, f.data.data(), f.data.size()));
        EVP_MD_CTX_free(md);
    }
}

void BM_GenKey_Rsa2048(benchmark::State& state) {
    CSP_CK_MECHANISM m{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    for (auto _ : state) {
        CSP_HANDLE h = 0;
        if (Ex_GenKey(&m, &h, 2048) != CKR_OK) state.SkipWithError("Ex_GenKey failed");
        Ex_DelKey(h);
    }
}

BENCHMARK(BM_Sign_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sign_DirectMbedTls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sign_OpenSslEvp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Verify_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Verify_DirectMbedTls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Verify_OpenSslEvp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenKey_Rsa2048)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace
