// SPDX-License-Identifier: Apache-2.0
// CByteQueue: growth only by what is needed, compaction before growth, and the
// whole-block view that the cipher engine uses.
#include <gtest/gtest.h>

#include <cstring>

#include "core/byte_queue.h"

namespace {

class ByteQueueTest : public ::testing::Test {
  protected:
    void TearDown() override { q.Reset(); }
    void AppendText(const char* s) {
        ASSERT_EQ(
            q.Append(reinterpret_cast<const uint8_t*>(s), static_cast<uint32_t>(std::strlen(s))),
            CKR_OK);
    }
    std::string Live() const {
        return std::string(reinterpret_cast<const char*>(q.pData + q.ulStart), q.Live());
    }
    CByteQueue q{};
};

TEST_F(ByteQueueTest, GrowsExactlyToItsLiveBytes) {
    AppendText("abcde");
    EXPECT_EQ(q.ulCapacity, 5u);
    q.Consume(2);
    AppendText("fghijk");  // live 3 + 6 > 5: new storage of exactly 9 bytes
    EXPECT_EQ(q.ulCapacity, 9u);
    EXPECT_EQ(q.ulStart, 0u);
    EXPECT_EQ(q.ulEnd, 9u);
    EXPECT_EQ(Live(), "cdefghijk");
}

TEST_F(ByteQueueTest, CompactsInsteadOfGrowingWhenTheLiveBytesFit) {
    AppendText("0123456789");
    q.Consume(7);
    uint8_t* storage = q.pData;
    AppendText("abcd");  // 10 + 4 > 10 after ulEnd, but 3 + 4 <= 10
    EXPECT_EQ(q.pData, storage);
    EXPECT_EQ(q.ulCapacity, 10u);
    EXPECT_EQ(q.ulStart, 0u);
    EXPECT_EQ(Live(), "789abcd");
    q.Consume(1);
    AppendText("ef");  // fits after ulEnd: appended in place
    EXPECT_EQ(q.ulStart, 1u);
    EXPECT_EQ(Live(), "89abcdef");
}

TEST_F(ByteQueueTest, PeekWholeBlocksAndSwap) {
    uint32_t count = 99;
    EXPECT_EQ(q.WholeBlocks(0, 8, &count), nullptr);
    EXPECT_EQ(count, 0u);
    AppendText("0123456789ABCDEFGHIJ");  // 20 live bytes
    EXPECT_NE(q.Peek(20), nullptr);
    EXPECT_EQ(q.Peek(21), nullptr);
    const uint8_t* p = q.WholeBlocks(0, 8, &count);
    EXPECT_EQ(p, q.pData);
    EXPECT_EQ(count, 16u);
    q.WholeBlocks(8, 8, &count);  // keeps at least one block behind
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(q.WholeBlocks(13, 8, &count), nullptr);
    EXPECT_EQ(count, 0u);
    CByteQueue other{};
    q.Swap(other);
    EXPECT_EQ(q.pData, nullptr);
    EXPECT_EQ(other.Live(), 20u);
    other.Reset();
    EXPECT_EQ(other.pData, nullptr);
    EXPECT_EQ(other.ulCapacity, 0u);
}

}  // namespace
