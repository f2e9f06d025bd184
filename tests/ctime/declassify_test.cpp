// SPDX-License-Identifier: Apache-2.0
// The marks of the constant-time check.  Under valgrind memcheck (the
// `valgrind` stage) a branch on classified bytes is reported; these cases keep
// to what must pass there: classified bytes may be copied and combined
// without branching, and a declassified verdict may decide a branch.
#include <gtest/gtest.h>

#include <cstdint>

#include "util/declassify.h"
#include "util/wipe.h"

namespace {

TEST(ConstantTime, DeclassifiedVerdictMayDecideABranch) {
    uint8_t secret[16];
    for (int i = 0; i < 16; ++i) secret[i] = static_cast<uint8_t>(i * 7);
    hc::Classify(secret, sizeof secret);
    // A branch-free fold of the secret bytes into one verdict word.
    uint32_t acc = 0;
    for (uint8_t b : secret) acc |= b;
    const bool nonzero = hc::DeclassifyValue(static_cast<uint32_t>((acc | (0u - acc)) >> 31)) != 0;
    EXPECT_TRUE(nonzero);
    hc::Declassify(secret, sizeof secret);
}

TEST(ConstantTime, SecureWipeDoesNotBranchOnTheBytes) {
    uint8_t secret[64];
    for (int i = 0; i < 64; ++i) secret[i] = static_cast<uint8_t>(i);
    hc::Classify(secret, sizeof secret);
    hc::SecureWipe(secret, sizeof secret);
    hc::Declassify(secret, sizeof secret);
    for (uint8_t b : secret) EXPECT_EQ(b, 0);
}

}  // namespace
