// Random bytes: argument checks, exact lengths, pool refills, and the
// generator handed to mbed TLS.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "cipher_test_util.h"
#include "random/random.h"

namespace {

using ctest::Bytes;

TEST(Random, Arguments) {
    uint8_t buf[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(Ex_GenRandomBytes(nullptr, 4), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_GenRandomBytes(buf, 0), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Bytes(buf, buf + 4), Bytes(4, 0xAA));
    EXPECT_EQ(FillRandom(nullptr, 4), 0u);
    EXPECT_EQ(FillRandom(buf, 0), 0u);
}

// Exactly the bytes asked for are written, nothing past them.  A byte left
// at the canary value in every one of many draws would be a fault.
TEST(Random, WritesExactlyTheLength) {
    for (uint32_t len : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 33u, 2048u, 2049u, 4096u}) {
        SCOPED_TRACE(len);
        Bytes seenNonZero(len, 0);
        for (int round = 0; round < 8; ++round) {
            Bytes buf(len + 8, 0x00);
            ASSERT_EQ(Ex_GenRandomBytes(buf.data(), len), CKR_OK);
            for (uint32_t i = 0; i < len; ++i) seenNonZero[i] |= buf[i];
            EXPECT_EQ(Bytes(buf.begin() + len, buf.end()), Bytes(8, 0x00));
            Bytes fill(len + 8, 0x5C);
            ASSERT_EQ(FillRandom(fill.data(), len), len);
            EXPECT_EQ(Bytes(fill.begin() + len, fill.end()), Bytes(8, 0x5C));
        }
        for (uint32_t i = 0; i < len; ++i) ASSERT_NE(seenNonZero[i], 0) << "byte " << i;
    }
}

TEST(Random, CallsDiffer) {
    std::set<Bytes> seen;
    for (int i = 0; i < 64; ++i) {
        Bytes b(16);
        ASSERT_EQ(Ex_GenRandomBytes(b.data(), 16), CKR_OK);
        EXPECT_TRUE(seen.insert(b).second);
    }
}

// A rough sanity check of 64 KiB: every byte value appears, none dominates.
TEST(Random, ByteDistribution) {
    Bytes b(65536);
    ASSERT_EQ(Ex_GenRandomBytes(b.data(), static_cast<uint32_t>(b.size())), CKR_OK);
    std::vector<int> count(256, 0);
    for (uint8_t x : b) ++count[x];
    for (int c : count) {
        EXPECT_GT(c, 150);
        EXPECT_LT(c, 380);
    }
}

// No shared state: threads draw at once.
TEST(Random, ThreadsDrawAtOnce) {
    std::vector<std::thread> threads;
    std::vector<Bytes> out(8, Bytes(64));
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&out, t] { EXPECT_EQ(Ex_GenRandomBytes(out[t].data(), 64), CKR_OK); });
    for (auto& th : threads) th.join();
    EXPECT_EQ(std::set<Bytes>(out.begin(), out.end()).size(), out.size());
}

// Every thread keeps a generator of its own: many threads, each drawing
// many times, some of them ending (and releasing their generator) while others
// still draw.  No two draws may be equal: shared or copied generator state
// would show as repeats (and as races under the tsan stage).
TEST(RandomThreads, PerThreadGeneratorsFromManyThreads) {
    constexpr int kThreads = 16, kDraws = 200;
    std::vector<std::vector<Bytes>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&drawn, t] {
            const int draws = t % 2 == 0 ? kDraws : kDraws / 10;  // early leavers
            for (int i = 0; i < draws; ++i) {
                Bytes b(32);
                EXPECT_EQ(Ex_GenRandomBytes(b.data(), 32), CKR_OK);
                drawn[t].push_back(std::move(b));
            }
        });
    for (auto& th : threads) th.join();
    std::set<Bytes> all;
    std::size_t count = 0;
    for (const auto& per : drawn) {
        count += per.size();
        all.insert(per.begin(), per.end());
    }
    EXPECT_EQ(all.size(), count);
}

// A forked child inherits a copy of the parent thread's HAVEGE state; the
// kernel's bytes, fetched per request, still make its draws its own.
TEST(Random, ForkedChildDrawsOtherBytes) {
    Bytes warm(16);
    ASSERT_EQ(Ex_GenRandomBytes(warm.data(), 16), CKR_OK);  // the generator exists before fork
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        uint8_t child[32];
        const bool ok = Ex_GenRandomBytes(child, 32) == CKR_OK &&
                        write(fds[1], child, sizeof child) == static_cast<ssize_t>(sizeof child);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    Bytes parent(32), child(32);
    ASSERT_EQ(Ex_GenRandomBytes(parent.data(), 32), CKR_OK);
    ASSERT_EQ(read(fds[0], child.data(), 32), 32);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(parent, child);
}

}  // namespace
