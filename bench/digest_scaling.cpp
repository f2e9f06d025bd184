// SPDX-License-Identifier: Apache-2.0
// How Ex_DigestUpdate of 64 bytes scales with threads, one handle per thread,
// against EVP_DigestUpdate of 64 bytes on one context per thread, in the same
// run.  Each round runs 1 thread and then 8 threads on each side (rounds
// interleaved); the counters are the medians of each side's speedup (calls
// per second at 8 threads over calls per second at 1 thread) and "ratio",
// hostcrypt's speedup over EVP's (1.0: it scales as well as OpenSSL does).
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/evp_reference.h"
#include "compare.h"
#include "hostcrypt/hostcrypt.h"

namespace {

constexpr int kCallsPerThread = 200000;
const uint8_t kPart[64] = {};

// Calls per second of `threads` threads, each running `work(thread index)`
// kCallsPerThread times after a common start.
template <typename Work>
double CallsPerSecond(int threads, Work work) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kCallsPerThread; ++i) work(t);
        });
    while (ready.load() != threads) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    go.store(true);
    for (auto& th : pool) th.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return threads * static_cast<double>(kCallsPerThread) / seconds;
}

void BM_DigestUpdate64Scaling1To8Threads(benchmark::State& state) {
    constexpr int kMaxThreads = 8;
    CSP_CK_MECHANISM m{CKM_SHA256, nullptr, 0};
    std::vector<CSP_HANDLE> handles(kMaxThreads);
    std::vector<std::unique_ptr<hcref::EvpDigest>> contexts;
    for (int t = 0; t < kMaxThreads; ++t) {
        Ex_DigestInit(&m, &handles[t]);
        contexts.push_back(std::make_unique<hcref::EvpDigest>("SHA256"));
    }
    std::atomic<bool> failed{false};
    auto ours = [&](int t) {
        if (Ex_DigestUpdate(handles[t], kPart, sizeof kPart) != CKR_OK) failed = true;
    };
    auto reference = [&](int t) { contexts[t]->Update(kPart, sizeof kPart); };
    std::vector<double> oursSpeedup, refSpeedup, ratios;
    for (auto _ : state) {
        const double o1 = CallsPerSecond(1, ours), r1 = CallsPerSecond(1, reference);
        const double o8 = CallsPerSecond(kMaxThreads, ours);
        const double r8 = CallsPerSecond(kMaxThreads, reference);
        oursSpeedup.push_back(o8 / o1);
        refSpeedup.push_back(r8 / r1);
        ratios.push_back((o8 / o1) / (r8 / r1));
        state.SetIterationTime(kMaxThreads * static_cast<double>(kCallsPerThread) / o8);
    }
    state.counters["speedup"] = hcbench::Median(oursSpeedup);
    state.counters["evp_speedup"] = hcbench::Median(refSpeedup);
    state.counters["ratio"] = hcbench::Median(ratios);
    for (CSP_HANDLE h : handles) Ex_DestroyDigest(h);
    if (failed) state.SkipWithError("a call failed");
}

HC_COMPARE(BM_DigestUpdate64Scaling1To8Threads);

}  // namespace
