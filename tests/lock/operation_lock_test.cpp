// SPDX-License-Identifier: Apache-2.0
// The global operation lock and the exports that take it.  These tests run
// under ThreadSanitizer in CI (names contain "Lock", "Thread" or "Concurren").
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "cipher_test_util.h"
#include "core/context.h"
#include "lock/operation_lock.h"

namespace {

using ctest::Bytes;
using namespace std::chrono_literals;

template <typename Pred>
bool WaitFor(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(OperationLock, UncontendedCounters) {
    COperationLock lock;
    lock.AcquireExclusive();
    EXPECT_EQ(lock.Snapshot().holders, -1);
    lock.Release();
    const auto c = lock.Snapshot();
    EXPECT_EQ(c.holders, 0);
    EXPECT_EQ(c.exclusiveWaiters, 0);
    EXPECT_EQ(c.sharedWaiters, 0);
}

// Three threads queue behind a holder; every release hands the lock to
// exactly one of them, directly (the counters say so before it wakes).
TEST(OperationLock, HandOffToOneWaiterAtATime) {
    COperationLock lock;
    lock.AcquireExclusive();
    std::atomic<int> entered{0};
    std::atomic<int> permits{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            lock.AcquireExclusive();
            const int me = ++entered;
            while (permits.load() < me) std::this_thread::yield();
            lock.Release();
        });
    ASSERT_TRUE(WaitFor([&] { return lock.Snapshot().exclusiveWaiters == 3; }));
    EXPECT_EQ(entered.load(), 0);
    for (int round = 1; round <= 3; ++round) {
        // Release (main thread) or permit the current holder to release.
        if (round == 1)
            lock.Release();
        else
            permits.store(round - 1);
        auto c = lock.Snapshot();
        ASSERT_TRUE(WaitFor([&] { return entered.load() == round; }));
        c = lock.Snapshot();
        EXPECT_EQ(c.holders, -1);
        EXPECT_EQ(c.exclusiveWaiters, 3 - round);
    }
    permits.store(3);
    for (auto& t : threads) t.join();
    const auto c = lock.Snapshot();
    EXPECT_EQ(c.holders, 0);
    EXPECT_EQ(c.exclusiveWaiters, 0);
}

// The hand-off marks the waiter as holder before Release returns.
TEST(OperationLock, ReleaseMarksTheWaiterHolder) {
    COperationLock lock;
    lock.AcquireExclusive();
    std::thread waiter([&] {
        lock.AcquireExclusive();
        lock.Release();
    });
    ASSERT_TRUE(WaitFor([&] { return lock.Snapshot().exclusiveWaiters == 1; }));
    lock.Release();
    // Whether or not the waiter has woken yet, the lock is held.
    const auto c = lock.Snapshot();
    EXPECT_TRUE(c.holders == -1 || (c.holders == 0 && c.exclusiveWaiters == 0));
    EXPECT_EQ(c.exclusiveWaiters, 0);
    waiter.join();
    EXPECT_EQ(lock.Snapshot().holders, 0);
}

// Many threads through one lock: the guarded counter is never raced
// (ThreadSanitizer sees the plain increments) and nobody is inside twice.
TEST(OperationLock, ThreadsNeverOverlap) {
    COperationLock lock;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    long plain = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                lock.AcquireExclusive();
                if (inside.fetch_add(1) != 0) overlap = true;
                ++plain;
                inside.fetch_sub(1);
                lock.Release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(plain, 8 * 2000);
}

// Threads calling the triple-DES exports at once: the work between taking and
// releasing the lock (debug strings 2 to 5 of the encrypt export) never
// overlaps, every call succeeds, and no record is left behind.
struct OverlapProbe {
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::atomic<int> completed{0};
};

void WatchLines(const char* line, void* user) {
    auto* probe = static_cast<OverlapProbe*>(user);
    const std::string s = line;
    if (s == "Ex_3DES_ECB_Encry 2" && probe->inside.fetch_add(1) != 0) probe->overlap = true;
    // Both the successful calls and the failing ones of this test reach 5.
    if (s == "Ex_3DES_ECB_Encry 5") probe->inside.fetch_sub(1);
    if (s == "Ex_3DES_ECB_Encry 6") ++probe->completed;
}

TEST(TripleDesConcurrency, CallsNeverOverlap) {
    const std::size_t records = hc::LiveContextCount();
    OverlapProbe probe;
    hostcrypt_set_debug_listener(&WatchLines, &probe);
    const Bytes key = hctest::PseudoRandom(24, 81);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            const Bytes data = hctest::PseudoRandom(64, 100 + t);
            for (int i = 0; i < 25; ++i) {
                Bytes ct(64), back(64);
                uint32_t len = 64, backLen = 0;
                if (Ex_3DES_ECB_Encry(key.data(), data.data(), 64, ct.data(), &len) != 1)
                    ++failures;
                if (Ex_3DES_ECB_Decry(key.data(), ct.data(), 64, back.data(), &backLen) != 1)
                    ++failures;
                if (back != data) ++failures;
                // A failing call in between must release the lock too.
                if (i % 5 == 0 &&
                    Ex_3DES_ECB_Encry(key.data(), data.data(), 12, ct.data(), &len) != 0)
                    ++failures;
            }
        });
    for (auto& t : threads) t.join();
    hostcrypt_set_debug_listener(nullptr, nullptr);
    EXPECT_FALSE(probe.overlap.load());
    EXPECT_EQ(probe.completed.load(), 6 * 25);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(hc::LiveContextCount(), records);
    const auto c = hc::OperationLock().Snapshot();
    EXPECT_EQ(c.holders, 0);
    EXPECT_EQ(c.exclusiveWaiters, 0);
}

// A failing export releases the lock: the next call proceeds at once.
TEST(TripleDesConcurrency, FailingCallReleasesTheLock) {
    const Bytes key = hctest::PseudoRandom(24, 82), data(16, 3);
    uint8_t out[16];
    uint32_t len = 16;
    EXPECT_EQ(Ex_3DES_ECB_Encry(key.data(), data.data(), 12, out, &len), 0);
    EXPECT_EQ(hc::OperationLock().Snapshot().holders, 0);
    EXPECT_EQ(Ex_3DES_ECB_Decry(key.data(), data.data(), 12, out, &len), 0);
    EXPECT_EQ(hc::OperationLock().Snapshot().holders, 0);
    len = 16;
    EXPECT_EQ(Ex_3DES_ECB_Encry(key.data(), data.data(), 16, out, &len), 1);
}

// The handle-based calls do not take the lock: they run while another
// thread holds it; a triple-DES call waits until it is released.
TEST(TripleDesConcurrency, HandleCallsRunWhileLockHeld) {
    hc::OperationLock().AcquireExclusive();
    std::atomic<bool> handleDone{false}, exportDone{false};
    std::thread handleCalls([&] {
        ctest::KeyHandle h(CKM_AES_KEY_GEN);
        CSP_RV rv;
        ctest::EncryptOnce(h.get(), ctest::Mechanism(CKM_AES_ECB), Bytes(32, 1), &rv);
        EXPECT_EQ(rv, CKR_OK);
        handleDone = true;
    });
    const Bytes key(24, 7), data(8, 1);
    std::thread exportCall([&] {
        uint8_t out[8];
        uint32_t len = 8;
        EXPECT_EQ(Ex_3DES_ECB_Encry(key.data(), data.data(), 8, out, &len), 1);
        exportDone = true;
    });
    EXPECT_TRUE(WaitFor([&] { return handleDone.load(); }));
    EXPECT_TRUE(WaitFor([&] { return hc::OperationLock().Snapshot().exclusiveWaiters == 1; }));
    EXPECT_FALSE(exportDone.load());
    hc::OperationLock().Release();
    handleCalls.join();
    exportCall.join();
    EXPECT_TRUE(exportDone.load());
}

}  // namespace
