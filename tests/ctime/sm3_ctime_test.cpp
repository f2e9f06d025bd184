// SPDX-License-Identifier: Apache-2.0
// SM3 with the message and the chaining value marked secret (the SM2 key
// derivation and check value hash a shared secret): memcheck (the `valgrind`
// stage) reports any branch or memory index that depends on them, in every
// form of the compression function the processor runs and in the padding of
// the last block.  Outside valgrind these run as ordinary checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/test_util.h"
#include "sm3/sm3.h"
#include "util/declassify.h"

namespace {

TEST(ConstantTime, Sm3CompressionFormsDoNotBranchOnTheBlocks) {
    const hctest::Bytes message = hctest::PseudoRandom(64 * 5, 3);
    std::size_t count = 0;
    const hc::sm3::CompressForm* forms = hc::sm3::CompressForms(&count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!forms[i].usable) continue;
        SCOPED_TRACE(forms[i].name);
        // One block alone and five (two pairs and one more).
        for (const std::size_t blocks : {1u, 5u}) {
            uint32_t want[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            uint32_t got[8];
            std::memcpy(got, want, sizeof(got));
            hc::sm3::CompressBlocksScalar(want, message.data(), blocks);
            hctest::Bytes secret(message.begin(), message.begin() + 64 * blocks);
            hc::Classify(secret.data(), secret.size());
            hc::Classify(got, sizeof(got));
            forms[i].compress(got, secret.data(), blocks);
            hc::Declassify(got, sizeof(got));
            EXPECT_EQ(std::memcmp(got, want, sizeof(got)), 0) << blocks << " blocks";
        }
    }
}

TEST(ConstantTime, Sm3HashDoesNotBranchOnTheMessage) {
    // Lengths whose padding fits the last block and lengths that need one more.
    for (const uint32_t length : {0u, 32u, 55u, 56u, 64u, 100u, 200u}) {
        hctest::Bytes message = hctest::PseudoRandom(length, length + 1);
        uint8_t want[32], got[32];
        hc::sm3::Hash(message.data(), length, want);
        hc::Classify(message.data(), message.size());
        hc::sm3::Hash(message.data(), length, got);
        hc::Declassify(got, sizeof(got));
        EXPECT_EQ(std::memcmp(got, want, sizeof(got)), 0) << length << " bytes";
    }
}

}  // namespace
