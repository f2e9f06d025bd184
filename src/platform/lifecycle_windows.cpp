// The unload entry on Windows: DllMain at DLL_PROCESS_DETACH, which comes at
// FreeLibrary of hostcrypt.dll and at process exit.  The load entry does
// nothing else; the load hooks run from static initialisation.
//
// Programs that link the library's objects directly (the tests, the static
// library) have no DllMain call; for them a destructor runs the hooks at
// process exit.  In the DLL, DllMain comes first and the destructor then finds
// no hook left.
#include <windows.h>

#include "platform/lifecycle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_DETACH) hc::platform::RunUnloadHooks();
    return TRUE;
}

namespace hc::platform {
namespace {

__attribute__((destructor)) void RunUnloadHooksAtProcessExit() { RunUnloadHooks(); }

}  // namespace
}  // namespace hc::platform
