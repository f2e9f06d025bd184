// SPDX-License-Identifier: Apache-2.0
#include "platform/lifecycle.h"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "platform/mutex.h"

namespace hc::platform {
namespace {

// Plain storage only: the hooks must stay usable after C++ static destructors
// of other translation units have run.
constexpr std::size_t kMaxHooks = 32;
LifecycleHook g_unloadHooks[kMaxHooks];
std::size_t g_unloadHookCount = 0;
Mutex g_hookMutex;  // constant-initialised, never destroyed
std::atomic<bool> g_otherThreadsEnded{false};

}  // namespace

void RegisterUnloadHook(LifecycleHook hook) {
    std::lock_guard<Mutex> hold(g_hookMutex);
    if (g_unloadHookCount < kMaxHooks) g_unloadHooks[g_unloadHookCount++] = hook;
}

LoadHookRegistration::LoadHookRegistration(LifecycleHook load, LifecycleHook unload) {
    if (load != nullptr) load();
    if (unload != nullptr) RegisterUnloadHook(unload);
}

void RunUnloadHooks() {
    for (;;) {
        LifecycleHook hook = nullptr;
        {
            // Once the other threads have ended, none can change the list,
            // and one of them may have held its lock.
            std::unique_lock<Mutex> hold(g_hookMutex, std::defer_lock);
            if (!OtherThreadsEnded()) hold.lock();
            if (g_unloadHookCount == 0) break;
            hook = g_unloadHooks[--g_unloadHookCount];
        }
        hook();
    }
}

void RunUnloadHooksAfterOtherThreadsEnded() {
    g_otherThreadsEnded.store(true, std::memory_order_relaxed);
    RunUnloadHooks();
}

bool OtherThreadsEnded() { return g_otherThreadsEnded.load(std::memory_order_relaxed); }

}  // namespace hc::platform
