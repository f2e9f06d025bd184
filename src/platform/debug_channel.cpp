// SPDX-License-Identifier: Apache-2.0
#include "platform/debug_channel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "hostcrypt/debug.h"

namespace hc::platform {
namespace {

struct Listener {
    hostcrypt_debug_listener fn;
    void* user;
};

// The listener runs outside the lock, so that it may call back into the
// library (remove or replace itself, write further lines).  The lock guards
// the listener record and the count of calls under way; a removal from
// outside a listener waits until no call to the old listener runs any more.
std::atomic<bool> g_listening{false};
std::mutex g_listenerMutex;
std::condition_variable g_callsEnded;
Listener g_listener{nullptr, nullptr};
int g_callsUnderWay = 0;
thread_local int t_callsOnThisThread = 0;

}  // namespace

void DebugOutput(const char* line) {
    SystemDebugOutput(line);
    if (!g_listening.load(std::memory_order_acquire) || line == nullptr) return;
    Listener listener;
    {
        std::lock_guard<std::mutex> hold(g_listenerMutex);
        listener = g_listener;
        if (listener.fn == nullptr) return;
        ++g_callsUnderWay;
    }
    ++t_callsOnThisThread;
    listener.fn(line, listener.user);
    --t_callsOnThisThread;
    std::lock_guard<std::mutex> hold(g_listenerMutex);
    if (--g_callsUnderWay == 0) g_callsEnded.notify_all();
}

void SetDebugListener(hostcrypt_debug_listener listener, void* user) {
    std::unique_lock<std::mutex> hold(g_listenerMutex);
    g_listener = {listener, user};
    g_listening.store(listener != nullptr, std::memory_order_release);
    // From inside a listener the calls of this thread (and those of another
    // thread that may itself wait here) cannot end first: there the change
    // only applies to the lines written after it.
    if (t_callsOnThisThread == 0) g_callsEnded.wait(hold, [] { return g_callsUnderWay == 0; });
}

}  // namespace hc::platform

extern "C" HOSTCRYPT_API void hostcrypt_set_debug_listener(hostcrypt_debug_listener listener,
                                                           void* user) {
    hc::platform::SetDebugListener(listener, user);
}
