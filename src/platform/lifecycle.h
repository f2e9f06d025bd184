// Load and unload hooks: the stand-in for the library's load/unload entry and
// exit-time handlers.  Load hooks run when the library is loaded (before any
// export can be called); unload hooks run, last registered first, when the
// library is unloaded or the process exits.
#pragma once

namespace hc::platform {

using LifecycleHook = void (*)();

// Registers a hook to run at unload.  Safe to call from any thread.
void RegisterUnloadHook(LifecycleHook hook);

// A load hook and its unload counterpart, declared as an object at namespace
// scope, e.g.
//   const hc::platform::LoadHookRegistration kLockLifecycle(&ConstructLock, &DestroyLock);
// Its constructor runs the load hook during the library's static
// initialisation, then registers the unload hook as above (either may be
// null).
struct LoadHookRegistration {
    LoadHookRegistration(LifecycleHook load, LifecycleHook unload);
};

}  // namespace hc::platform
