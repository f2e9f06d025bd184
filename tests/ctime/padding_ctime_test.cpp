// SPDX-License-Identifier: Apache-2.0
// PKCS#7 removal in constant time: with the decrypted bytes marked secret,
// memcheck (the `valgrind` stage) reports any branch or memory index that
// depends on them.  Only the verdict and the plaintext length are declassified
// by the decoder.  Outside valgrind these run as ordinary checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cipher/padding.h"
#include "util/declassify.h"

namespace {

struct Case {
    std::vector<uint8_t> block;
    bool good;
    uint32_t plainLen;
};

TEST(ConstantTime, Pkcs7RemovalDoesNotBranchOnThePad) {
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1}, true, 31},
        {std::vector<uint8_t>(16, 16), true, 16},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0x77, 2}, false, 0},
        {{0x0F, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16}, false, 0},
        {std::vector<uint8_t>(16, 0), false, 0},
        {std::vector<uint8_t>(16, 0xFF), false, 0},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 4}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(16, 0xAB);  // a block before the last
        data.insert(data.end(), c.block.begin(), c.block.end());
        hc::Classify(data.data(), data.size());
        uint32_t plainLen = 0;
        const bool good = hc::cipher::UnpaddedLength(
            data.data(), static_cast<uint32_t>(data.size()), 16, &plainLen);
        hc::Declassify(data.data(), data.size());
        EXPECT_EQ(good, c.good);
        if (c.good) {
            EXPECT_EQ(plainLen, c.plainLen);
        }
    }
}

}  // namespace
