// SPDX-License-Identifier: Apache-2.0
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

// Runs the registered unload hooks, last registered first, and forgets them,
// so that a second call runs nothing.  Called by the platform's unload entry:
// a library destructor on POSIX systems (lifecycle_posix.cpp), DllMain at
// DLL_PROCESS_DETACH on Windows (lifecycle_windows.cpp).
void RunUnloadHooks();

// Runs the unload hooks as RunUnloadHooks does, at a process exit where the
// system has already ended every other thread (the Windows DLL's unload entry
// at process exit).  While they run, OtherThreadsEnded() answers true.
void RunUnloadHooksAfterOtherThreadsEnded();

// True while the unload hooks run after the system ended the other threads.
// A lock that one of them held then stays held for good: a hook takes its
// locks only when they are free, and leaves what a held one guards to the
// process (waiting would hang the exit).
bool OtherThreadsEnded();

// A load hook and its unload counterpart, as an object at namespace scope:
//   const hc::platform::LoadHookRegistration kLockLifecycle(&ConstructLock, &DestroyLock);
// The constructor runs during the library's static initialisation: it calls
// the load hook, then registers the unload hook as above.  Either may be null.
struct LoadHookRegistration {
    LoadHookRegistration(LifecycleHook load, LifecycleHook unload);
};

}  // namespace hc::platform
