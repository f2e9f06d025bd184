// SPDX-License-Identifier: Apache-2.0
// A debug listener may call back into the library: remove or replace itself,
// or run work that writes further debug lines.  Removing a listener from
// outside waits for the calls to it that are under way, so that its user data
// can go once the call returns.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostcrypt/debug.h"
#include "platform/debug_channel.h"

namespace {

struct Seen {
    std::vector<std::string> lines;
    int depth = 0;
};

void RemovesItself(const char* line, void* user) {
    static_cast<Seen*>(user)->lines.push_back(line);
    hostcrypt_set_debug_listener(nullptr, nullptr);
}

void WritesAnotherLine(const char* line, void* user) {
    auto* seen = static_cast<Seen*>(user);
    seen->lines.push_back(line);
    if (seen->depth++ == 0) hc::platform::DebugOutput("nested");
    --seen->depth;
}

void Replaces(const char* line, void* user) {
    static_cast<Seen*>(user)->lines.push_back(line);
    hostcrypt_set_debug_listener(&WritesAnotherLine, user);
}

TEST(PlatformDebugListener, MayCallBackIntoTheLibrary) {
    {
        Seen seen;
        hostcrypt_set_debug_listener(&RemovesItself, &seen);
        hc::platform::DebugOutput("first");
        hc::platform::DebugOutput("second");  // nobody listens any more
        EXPECT_EQ(seen.lines, std::vector<std::string>{"first"});
    }
    {
        Seen seen;
        hostcrypt_set_debug_listener(&WritesAnotherLine, &seen);
        hc::platform::DebugOutput("outer");
        hostcrypt_set_debug_listener(nullptr, nullptr);
        EXPECT_EQ(seen.lines, (std::vector<std::string>{"outer", "nested"}));
    }
    {
        Seen seen;
        hostcrypt_set_debug_listener(&Replaces, &seen);
        hc::platform::DebugOutput("one");
        hc::platform::DebugOutput("two");
        hostcrypt_set_debug_listener(nullptr, nullptr);
        EXPECT_EQ(seen.lines, (std::vector<std::string>{"one", "two", "nested"}));
    }
}

// The listener blocks inside a call on one thread; a removal on another thread
// returns only after that call has ended.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, open = false;
};

void BlocksUntilOpened(const char*, void* user) {
    auto* gate = static_cast<Gate*>(user);
    std::unique_lock<std::mutex> hold(gate->m);
    gate->entered = true;
    gate->cv.notify_all();
    gate->cv.wait(hold, [gate] { return gate->open; });
}

TEST(PlatformDebugListenerThreads, RemovalWaitsForCallsUnderWay) {
    Gate gate;
    hostcrypt_set_debug_listener(&BlocksUntilOpened, &gate);
    std::thread writer([] { hc::platform::DebugOutput("line"); });
    {
        std::unique_lock<std::mutex> hold(gate.m);
        gate.cv.wait(hold, [&gate] { return gate.entered; });
    }
    std::atomic<bool> removed{false};
    std::thread remover([&removed] {
        hostcrypt_set_debug_listener(nullptr, nullptr);
        removed = true;
    });
    // However long the remover runs, it cannot return while the call is
    // blocked; the check below can only miss a fault, never invent one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed.load());
    {
        std::lock_guard<std::mutex> hold(gate.m);
        gate.open = true;
    }
    gate.cv.notify_all();
    writer.join();
    remover.join();
    EXPECT_TRUE(removed.load());
}

}  // namespace
