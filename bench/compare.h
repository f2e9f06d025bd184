// SPDX-License-Identifier: Apache-2.0
// Side-by-side measurement against a reference in the same process: rounds
// alternate between hostcrypt's call and the reference's (so a busy machine
// slows both alike), and the median over the rounds of (reference time /
// hostcrypt time) is reported as the counter "ratio": hostcrypt's speed as a
// fraction of the reference's, 1.0 = level.  The benchmark's own time is
// hostcrypt's median round.  The processor features of the run head the
// output (processor_features.h).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "processor_features.h"

namespace hcbench {

constexpr int kRounds = 15;

template <typename Fn>
double SecondsFor(Fn& fn, int64_t reps) {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < reps; ++i) fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Calls per round so that one side's round takes about 10 ms.
template <typename Fn>
int64_t CallsPerRound(Fn& fn) {
    int64_t reps = 1;
    while (SecondsFor(fn, reps) < 0.002 && reps < (int64_t{1} << 30)) reps *= 2;
    return std::max<int64_t>(1, reps * 5);
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Register with ->Iterations(kRounds)->UseManualTime().  `bytes` per call
// (0: report calls per second instead).
template <typename Ours, typename Reference>
void Compare(benchmark::State& state, Ours ours, Reference reference, int64_t bytes) {
    const int64_t reps = CallsPerRound(ours);
    std::vector<double> ratios, times;
    for (auto _ : state) {
        const double tOurs = SecondsFor(ours, reps);
        const double tRef = SecondsFor(reference, reps);
        ratios.push_back(tRef / tOurs);
        times.push_back(tOurs);
        state.SetIterationTime(tOurs / static_cast<double>(reps));
    }
    state.counters["ratio"] = Median(ratios);
    if (bytes > 0)
        state.counters["MB/s"] =
            static_cast<double>(bytes) * static_cast<double>(reps) / Median(times) / 1e6;
    else
        state.counters["calls/s"] = static_cast<double>(reps) / Median(times);
}

}  // namespace hcbench

#define HC_COMPARE(fn) BENCHMARK(fn)->Iterations(hcbench::kRounds)->UseManualTime()
