// SPDX-License-Identifier: Apache-2.0
// The engine against direct mbed TLS calls on the same 64 KiB: single part
// (Ex_EncryptInit + Ex_Encrypt) and multi-part (Ex_EncryptInit, 64 updates of
// 1 KiB, Ex_EncryptFinal), for AES-128-CBC and triple-DES CBC.  The
// reference keys the cipher and encrypts the buffer in one call; compare the
// *_Engine* timings with the *_Direct* ones of the same run.  The ratios
// against OpenSSL's EVP, on the backends in use, are bench_cipher_vs_evp's.
#include <benchmark/benchmark.h>
#include <mbedtls/aes.h>
#include <mbedtls/des.h>

#include <vector>

#include "hostcrypt/hostcrypt.h"

namespace {

constexpr uint32_t kTotal = 64 * 1024;
constexpr uint32_t kPart = 1024;

struct Fixture {
    std::vector<uint8_t> key, iv, in, out;
    CSP_HANDLE h = 0;
    Fixture(uint32_t keyGen, uint32_t keyLen, uint32_t ivLen)
        : key(keyLen, 0x3C), iv(ivLen, 0x5A), in(kTotal), out(kTotal + 32) {
        for (uint32_t i = 0; i < kTotal; ++i) in[i] = static_cast<uint8_t>(i * 31 + 7);
        CSP_CK_MECHANISM gen{keyGen, nullptr, 0};
        Ex_GenKey(&gen, &h, 0);
        CSP_KEY_VALUE kv{key.data(), keyLen};
        Ex_SetKey(h, &kv);
    }
    ~Fixture() { Ex_DelKey(h); }
};

void EngineSinglePart(benchmark::State& state, uint32_t keyGen, uint32_t keyLen, uint32_t mech,
                      uint32_t ivLen) {
    Fixture f(keyGen, keyLen, ivLen);
    CSP_CK_MECHANISM m{mech, f.iv.data(), ivLen};
    for (auto _ : state) {
        uint32_t len = static_cast<uint32_t>(f.out.size());
        if (Ex_EncryptInit(&m, f.h) != CKR_OK ||
            Ex_Encrypt(f.h, f.in.data(), kTotal, f.out.data(), &len) != CKR_OK)
            state.SkipWithError("engine call failed");
        benchmark::DoNotOptimize(f.out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
}

void EngineUpdates(benchmark::State& state, uint32_t keyGen, uint32_t keyLen, uint32_t mech,
                   uint32_t ivLen) {
    Fixture f(keyGen, keyLen, ivLen);
    CSP_CK_MECHANISM m{mech, f.iv.data(), ivLen};
    for (auto _ : state) {
        if (Ex_EncryptInit(&m, f.h) != CKR_OK) state.SkipWithError("init failed");
        for (uint32_t at = 0; at < kTotal; at += kPart) {
            uint32_t len = kPart;
            if (Ex_EncryptUpdate(f.h, f.in.data() + at, kPart, f.out.data() + at, &len) != CKR_OK)
                state.SkipWithError("update failed");
        }
        uint32_t len = 32;
        if (Ex_EncryptFinal(f.h, f.out.data() + kTotal, &len) != CKR_OK)
            state.SkipWithError("final failed");
        benchmark::DoNotOptimize(f.out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
}

void BM_Aes128Cbc_Direct(benchmark::State& state) {
    Fixture f(CKM_AES_KEY_GEN, 16, 16);
    mbedtls_aes_context ctx;
    mbedtls_aes_init(&ctx);
    for (auto _ : state) {
        unsigned char iv[16];
        std::copy(f.iv.begin(), f.iv.end(), iv);
        mbedtls_aes_setkey_enc(&ctx, f.key.data(), 128);
        mbedtls_aes_crypt_cbc(&ctx, MBEDTLS_AES_ENCRYPT, kTotal, iv, f.in.data(), f.out.data());
        benchmark::DoNotOptimize(f.out.data());
    }
    mbedtls_aes_free(&ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
}

void BM_Aes128Cbc_EngineEncrypt(benchmark::State& state) {
    EngineSinglePart(state, CKM_AES_KEY_GEN, 16, CKM_AES_CBC, 16);
}
void BM_Aes128Cbc_EngineUpdates1K(benchmark::State& state) {
    EngineUpdates(state, CKM_AES_KEY_GEN, 16, CKM_AES_CBC, 16);
}

void BM_Des3Cbc_Direct(benchmark::State& state) {
    Fixture f(CKM_DES3_KEY_GEN, 24, 8);
    mbedtls_des3_context ctx;
    mbedtls_des3_init(&ctx);
    for (auto _ : state) {
        unsigned char iv[8];
        std::copy(f.iv.begin(), f.iv.end(), iv);
        mbedtls_des3_set3key_enc(&ctx, f.key.data());
        mbedtls_des3_crypt_cbc(&ctx, MBEDTLS_DES_ENCRYPT, kTotal, iv, f.in.data(), f.out.data());
        benchmark::DoNotOptimize(f.out.data());
    }
    mbedtls_des3_free(&ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
}

void BM_Des3Cbc_EngineEncrypt(benchmark::State& state) {
    EngineSinglePart(state, CKM_DES3_KEY_GEN, 24, CKM_DES3_CBC, 8);
}
void BM_Des3Cbc_EngineUpdates1K(benchmark::State& state) {
    EngineUpdates(state, CKM_DES3_KEY_GEN, 24, CKM_DES3_CBC, 8);
}

BENCHMARK(BM_Aes128Cbc_Direct);
BENCHMARK(BM_Aes128Cbc_EngineEncrypt);
BENCHMARK(BM_Aes128Cbc_EngineUpdates1K);
BENCHMARK(BM_Des3Cbc_Direct);
BENCHMARK(BM_Des3Cbc_EngineEncrypt);
BENCHMARK(BM_Des3Cbc_EngineUpdates1K);

}  // namespace
