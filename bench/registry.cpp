// SPDX-License-Identifier: Apache-2.0
// Handle lookup cost: Ex_DigestUpdate on one handle while 1 or 10,000 records
// are live.  The lookup goes through a hash index, so the two should be close.
#include <benchmark/benchmark.h>

#include <vector>

#include "hostcrypt/hostcrypt.h"

namespace {

void BM_DigestUpdateWithLiveRecords(benchmark::State& state) {
    const auto live = static_cast<int>(state.range(0));
    const auto partLen = static_cast<uint32_t>(state.range(1));
    CSP_CK_MECHANISM mech{CKM_SHA256, nullptr, 0};
    std::vector<CSP_HANDLE> others;
    for (int i = 1; i < live; ++i) {
        CSP_HANDLE h = 0;
        Ex_DigestInit(&mech, &h);
        others.push_back(h);
    }
    CSP_HANDLE target = 0;
    Ex_DigestInit(&mech, &target);
    const uint8_t part[16] = {};
    for (auto _ : state) benchmark::DoNotOptimize(Ex_DigestUpdate(target, part, partLen));
    Ex_DestroyDigest(target);
    for (CSP_HANDLE h : others) Ex_DestroyDigest(h);
}
// Arguments: live records, part length (0 measures the lookup alone).
BENCHMARK(BM_DigestUpdateWithLiveRecords)
    ->Args({1, 16})
    ->Args({10000, 16})
    ->Args({1, 0})
    ->Args({10000, 0});

}  // namespace
