// Load and unload hooks: the stand-in for the library's load/unload entry and
// exit-time handlers.  Load hooks run when the library is loaded (before any
// export can be called); unload hooks run, last registered first, when the
// library is unloaded or the process exits.
#pragma once

namespace hc::platform {

using LifecycleHook = void (*)();

// Registers a hook to run at unload.  Safe to call from any thread.
void RegisterUnloadHook(LifecycleHook hook);

// Runs the registered unload hooks, last registered first, and forgets them,
// so that a second call runs nothing.  Called by the platform's unload entry:
// a library destructor on POSIX systems (lifecycle_posix.cpp), DllMain at
// DLL_PROCESS_DETACH on Windows (lifecycle_windows.cpp).
void RunUnloadHooks();

// Declares a load hook and its unload counterpart at namespace scope, e.g.
//   HC_LIBRARY_LIFECYCLE(ConstructLock, DestroyLock)
// The load hook runs from the library constructor; the unload hook is then
// registered as above.
struct LoadHookRegistration {
    LoadHookRegistration(LifecycleHook load, LifecycleHook unload);
};

}  // namespace hc::platform
