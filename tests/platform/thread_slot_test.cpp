// Per-thread slots: one value per thread, released when its thread ends.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/thread_slot.h"

namespace {

std::atomic<int> g_released{0};

void CountRelease(void* value) {
    delete static_cast<int*>(value);
    g_released.fetch_add(1);
}

TEST(PlatformThreadSlotThreads, EachThreadHasItsValueReleasedWhenItEnds) {
    static hc::platform::ThreadSlot slot(&CountRelease);
    g_released = 0;
    EXPECT_EQ(slot.Get(), nullptr);
    constexpr int kThreads = 6;
    std::vector<std::thread> threads;
    std::atomic<int> sawOwnValue{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &sawOwnValue] {
            if (slot.Get() != nullptr) return;  // a new thread starts empty
            auto* value = new int(t);
            ASSERT_TRUE(slot.Set(value));
            if (slot.Get() == value && *static_cast<int*>(slot.Get()) == t) ++sawOwnValue;
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(sawOwnValue.load(), kThreads);
    EXPECT_EQ(g_released.load(), kThreads);
    // The threads' values never reached this one.
    EXPECT_EQ(slot.Get(), nullptr);
}

}  // namespace
