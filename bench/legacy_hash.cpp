// SPDX-License-Identifier: Apache-2.0
// md5_update / sha1_update (state kept in the caller's record, loaded into and
// stored from OpenSSL's context on every call) against mbed TLS's own
// streaming functions and OpenSSL's EVP interface, in pieces of 64 bytes to
// 64 KiB.  Compare the rows of one run.
#include <benchmark/benchmark.h>
#include <mbedtls/md5.h>
#include <mbedtls/sha1.h>

#include <vector>

#include "common/evp_reference.h"
#include "hostcrypt/hostcrypt.h"

namespace {

std::vector<unsigned char> Data(std::size_t n) { return std::vector<unsigned char>(n, 0x5A); }

void BM_Md5Export(benchmark::State& state) {
    const auto data = Data(static_cast<std::size_t>(state.range(0)));
    md5_context ctx;
    md5_starts(&ctx);
    for (auto _ : state) md5_update(&ctx, data.data(), static_cast<int32_t>(data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void BM_Md5Mbedtls(benchmark::State& state) {
    const auto data = Data(static_cast<std::size_t>(state.range(0)));
    mbedtls_md5_context ctx;
    mbedtls_md5_init(&ctx);
    mbedtls_md5_starts_ret(&ctx);
    for (auto _ : state) mbedtls_md5_update_ret(&ctx, data.data(), data.size());
    mbedtls_md5_free(&ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void BM_Sha1Export(benchmark::State& state) {
    const auto data = Data(static_cast<std::size_t>(state.range(0)));
    sha1_context ctx;
    sha1_starts(&ctx);
    for (auto _ : state) sha1_update(&ctx, data.data(), static_cast<int32_t>(data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void BM_Sha1Mbedtls(benchmark::State& state) {
    const auto data = Data(static_cast<std::size_t>(state.range(0)));
    mbedtls_sha1_context ctx;
    mbedtls_sha1_init(&ctx);
    mbedtls_sha1_starts_ret(&ctx);
    for (auto _ : state) mbedtls_sha1_update_ret(&ctx, data.data(), data.size());
    mbedtls_sha1_free(&ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void Evp(benchmark::State& state, const char* name) {
    const auto data = Data(static_cast<std::size_t>(state.range(0)));
    hcref::EvpDigest ref(name);
    for (auto _ : state) ref.Update(data.data(), data.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void BM_Md5OpensslEvp(benchmark::State& state) { Evp(state, "MD5"); }
void BM_Sha1OpensslEvp(benchmark::State& state) { Evp(state, "SHA1"); }

void BM_Md5OneShot64(benchmark::State& state) {
    const auto data = Data(64);
    unsigned char out[16];
    for (auto _ : state) {
        md5(data.data(), 64, out);
        benchmark::DoNotOptimize(out);
    }
}
void BM_Md5MbedtlsOneShot64(benchmark::State& state) {
    const auto data = Data(64);
    unsigned char out[16];
    for (auto _ : state) {
        mbedtls_md5_ret(data.data(), 64, out);
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

BENCHMARK(BM_Md5Export)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Md5Mbedtls)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Md5OpensslEvp)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Sha1Export)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Sha1Mbedtls)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Sha1OpensslEvp)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Md5OneShot64);
BENCHMARK(BM_Md5MbedtlsOneShot64);
