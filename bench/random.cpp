// SPDX-License-Identifier: Apache-2.0
// Ex_GenRandomBytes of 16 bytes (items per second), beside its two parts
// measured alone in the same run: starting a HAVEGE generator (the pool fill
// that every call pays) and 16 bytes from getrandom(2).
#include <benchmark/benchmark.h>
#include <mbedtls/havege.h>
#include <sys/random.h>

#include <memory>

#include "hostcrypt/hostcrypt.h"

namespace {

void BM_GenRandomBytes16(benchmark::State& state) {
    uint8_t buf[16];
    for (auto _ : state) {
        if (Ex_GenRandomBytes(buf, 16) != CKR_OK) state.SkipWithError("generator failed");
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_HavegeStart(benchmark::State& state) {
    auto hs = std::make_unique<mbedtls_havege_state>();
    for (auto _ : state) {
        mbedtls_havege_init(hs.get());
        benchmark::DoNotOptimize(hs.get());
        mbedtls_havege_free(hs.get());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Getrandom16(benchmark::State& state) {
    uint8_t buf[16];
    for (auto _ : state) {
        if (getrandom(buf, sizeof buf, 0) != 16) state.SkipWithError("getrandom failed");
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_GenRandomBytes16);
BENCHMARK(BM_HavegeStart);
BENCHMARK(BM_Getrandom16);

}  // namespace
