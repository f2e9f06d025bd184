// SPDX-License-Identifier: Apache-2.0
// Ex_GenRandomBytes of 32 bytes against OpenSSL's RAND_bytes of 32 bytes in
// the same run (counter "ratio": hostcrypt's calls per second over
// RAND_bytes').  Both keep their generator between calls; hostcrypt also
// fetches the kernel's bytes for every request.
#include <openssl/rand.h>

#include "compare.h"
#include "hostcrypt/hostcrypt.h"

namespace {

void BM_GenRandomBytes32(benchmark::State& state) {
    uint8_t buf[32];
    bool failed = false;
    auto ours = [&] {
        failed |= Ex_GenRandomBytes(buf, sizeof buf) != CKR_OK;
        benchmark::DoNotOptimize(buf);
    };
    auto reference = [&] {
        failed |= RAND_bytes(buf, sizeof buf) != 1;
        benchmark::DoNotOptimize(buf);
    };
    hcbench::Compare(state, ours, reference, 0);
    if (failed) state.SkipWithError("a call failed");
}

HC_COMPARE(BM_GenRandomBytes32);

}  // namespace
