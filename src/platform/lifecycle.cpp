#include "platform/lifecycle.h"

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
            std::lock_guard<Mutex> hold(g_hookMutex);
            if (g_unloadHookCount == 0) break;
            hook = g_unloadHooks[--g_unloadHookCount];
        }
        hook();
    }
}

}  // namespace hc::platform
