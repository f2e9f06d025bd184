// SPDX-License-Identifier: Apache-2.0
// SM3 throughput beside OpenSSL's EVP SM3 on the same buffers, in one run.
// BM_Ratio_Sm3/N alternates the two on N-byte messages and prints the median
// ratio (OpenSSL's time / ours); BM_Sm3/N and BM_OpenSslSm3/N are the plain
// throughputs.  BM_Ratio_Sm3Form/i compares the compression chosen at run
// time with each form the build has (the portable one last).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "compare.h"
#include "hostcrypt/sm3.h"
#include "sm3/sm3.h"

namespace {

// On a shared machine the fastest repetition is the least disturbed one:
// run with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// and compare the _min rows of the two implementations.
double MinOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

std::vector<uint8_t> Buffer(std::size_t n) {
    std::vector<uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 131 + 7);
    return b;
}

// Through the exports, as a caller hashes: start, one update, final.
void BM_Sm3(benchmark::State& state) {
    const auto data = Buffer(static_cast<std::size_t>(state.range(0)));
    uint8_t out[32];
    for (auto _ : state) {
        sm3_context ctx;
        hc::sm3_start(&ctx);
        _sm3_digestupdate(&ctx, data.data(), static_cast<uint32_t>(data.size()));
        int32_t len = 0;
        _sm3_digestfinal(&ctx, out, &len);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_OpenSslSm3(benchmark::State& state) {
    const auto data = Buffer(static_cast<std::size_t>(state.range(0)));
    uint8_t out[32];
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_MD* md = EVP_MD_fetch(nullptr, "SM3", nullptr);  // fetched once, as a tuned caller would
    for (auto _ : state) {
        unsigned int len = 0;
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        EVP_DigestFinal_ex(ctx, out, &len);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    EVP_MD_free(md);
    EVP_MD_CTX_free(ctx);
}

void BM_Ratio_Sm3(benchmark::State& state) {
    const auto data = Buffer(static_cast<std::size_t>(state.range(0)));
    uint8_t out[32];
    auto ours = [&] {
        sm3_context ctx;
        hc::sm3_start(&ctx);
        _sm3_digestupdate(&ctx, data.data(), static_cast<uint32_t>(data.size()));
        int32_t len = 0;
        _sm3_digestfinal(&ctx, out, &len);
        benchmark::DoNotOptimize(out);
    };
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_MD* md = EVP_MD_fetch(nullptr, "SM3", nullptr);
    auto reference = [&] {
        unsigned int len = 0;
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        EVP_DigestFinal_ex(ctx, out, &len);
        benchmark::DoNotOptimize(out);
    };
    hcbench::Compare(state, ours, reference, state.range(0));
    EVP_MD_free(md);
    EVP_MD_CTX_free(ctx);
}

// The compression chosen at run time against form number range(0) of
// hc::sm3::CompressForms (the label names it), over 64 KiB of whole blocks.
void BM_Ratio_Sm3Form(benchmark::State& state) {
    std::size_t count = 0;
    const hc::sm3::CompressForm* forms = hc::sm3::CompressForms(&count);
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= count || !forms[index].usable) {
        state.SkipWithError("no such form on this processor");
        for (auto _ : state) {
        }
        return;
    }
    state.SetLabel(forms[index].name);
    const auto data = Buffer(64 << 10);
    uint32_t chaining[8] = {};
    auto ours = [&] {
        hc::sm3::CompressBlocks(chaining, data.data(), data.size() / 64);
        benchmark::DoNotOptimize(chaining);
    };
    auto reference = [&] {
        forms[index].compress(chaining, data.data(), data.size() / 64);
        benchmark::DoNotOptimize(chaining);
    };
    hcbench::Compare(state, ours, reference, static_cast<int64_t>(data.size()));
}

HC_COMPARE(BM_Ratio_Sm3)->Arg(64)->Arg(1024)->Arg(64 << 10)->Arg(1 << 20);
HC_COMPARE(BM_Ratio_Sm3Form)->DenseRange(0, 4);

BENCHMARK(BM_Sm3)->Arg(64)->Arg(1024)->Arg(64 << 10)->Arg(1 << 20)->ComputeStatistics("min", MinOf);
BENCHMARK(BM_OpenSslSm3)
    ->Arg(64)
    ->Arg(1024)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->ComputeStatistics("min", MinOf);

}  // namespace
