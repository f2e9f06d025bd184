// SPDX-License-Identifier: Apache-2.0
// The random bytes of the RSA secrets (secret_random.h): every length
// is filled to its last byte, draws never repeat, and the 32-byte pieces of
// one draw differ from each other (a counter that did not advance would
// repeat them).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "rsa/secret_random.h"

namespace {

using hctest::Bytes;

TEST(SecretRandomBytes, FillsEveryLengthWithFreshBytes) {
    for (uint32_t len : {1u, 31u, 32u, 33u, 64u, 65u, 253u, 320u}) {
        // A canary past the end stays; the last byte is written (a draw whose
        // tail stayed at its marker in two tries is a fault, not chance).
        Bytes first(len + 1, 0xC5), second(len + 1, 0xC5);
        ASSERT_TRUE(hc::rsa::SecretRandomBytes(first.data(), len)) << len;
        ASSERT_TRUE(hc::rsa::SecretRandomBytes(second.data(), len)) << len;
        EXPECT_EQ(first[len], 0xC5) << len;
        EXPECT_EQ(second[len], 0xC5) << len;
        EXPECT_FALSE(first[len - 1] == 0xC5 && second[len - 1] == 0xC5) << len;
        if (len >= 8) {
            EXPECT_NE(first, second) << len;
        }
    }
}

TEST(SecretRandomBytes, PiecesOfOneDrawDiffer) {
    Bytes draw(32 * 64);
    ASSERT_TRUE(hc::rsa::SecretRandomBytes(draw.data(), static_cast<uint32_t>(draw.size())));
    std::set<std::string> pieces;
    for (std::size_t offset = 0; offset < draw.size(); offset += 32)
        pieces.insert(hctest::ToHex(draw.data() + offset, 32));
    EXPECT_EQ(pieces.size(), draw.size() / 32);
}

TEST(SecretRandomBytes, RefusesAnEmptyRequest) {
    uint8_t byte = 0xC5;
    EXPECT_FALSE(hc::rsa::SecretRandomBytes(&byte, 0));
    EXPECT_EQ(byte, 0xC5);
}

}  // namespace
