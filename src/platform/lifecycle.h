// Load and unload hooks: the stand-in for the library's load/unload entry and
// exit-time handlers.  Load hooks run when the library is loaded (before any
// export can be called); unload hooks run, last registered first, when the
// library is unloaded or the process exits.
#pragma once

namespace hc::platform {

using LifecycleHook = void (*)();

// Registers a hook to run at unload.  Safe to call from any thread.  Room for
// 32 hooks; registrations beyond that are dropped.
void RegisterUnloadHook(LifecycleHook hook);

// A load hook and its unload counterpart, as an object at namespace scope:
//   const hc::platform::LoadHookRegistration kLockLifecycle(&ConstructLock, &DestroyLock);
// The constructor runs during the library's static initialisation: it calls
// the load hook, then registers the unload hook as above.  Either may be null.
struct LoadHookRegistration {
    LoadHookRegistration(LifecycleHook load, LifecycleHook unload);
};

}  // namespace hc::platform
