// SPDX-License-Identifier: Apache-2.0
// Per-thread slots: one value per thread, released when its thread ends.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <thread>
#include <vector>

#include "platform/lifecycle.h"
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

#if !defined(_WIN32)
// The unload hooks run (by hand, in a forked child, as the library's
// destructor runs them at dlclose) while a thread that set a value is still
// alive: its value is released then, once; the thread's own end later
// releases nothing more.  The child's exit code tells what it saw.
int ReleasesOfALiveThreadAtUnload() {
    static hc::platform::ThreadSlot slot(&CountRelease);
    g_released = 0;
    std::atomic<int> stage{0};
    std::thread holder([&stage] {
        if (!slot.Set(new int(7))) _exit(20);
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
    });
    while (stage.load() != 1) std::this_thread::yield();
    hc::platform::RunUnloadHooks();
    const int atUnload = g_released.load();
    stage = 2;
    holder.join();
    const int afterEnd = g_released.load();
    return atUnload == 1 && afterEnd == 1 ? 0 : 1 + atUnload * 4 + afterEnd;
}

TEST(PlatformThreadSlot, ValuesOfLiveThreadsAreReleasedAtUnload) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(ReleasesOfALiveThreadAtUnload());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 + 4 x (releases at unload) + (releases after the end)";
}
#endif

}  // namespace
