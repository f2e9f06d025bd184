// The unload entry on Windows: DllMain at DLL_PROCESS_DETACH, which comes at
// FreeLibrary of hostcrypt.dll and at process exit.  The load hooks run from
// static initialisation; the load entry only starts the DLL's own libcrypto
// without an exit handler, and the unload entry ends it after the unload hooks,
// at FreeLibrary only: at process exit (a non-null `reserved`) the other
// threads are gone, possibly holding its locks, and Windows asks a DLL not to
// clean up then.
//
// Programs that link the library's objects directly (the tests, the static
// library) have no DllMain call; for them a destructor runs the hooks at
// process exit.  In the DLL, DllMain comes first and the destructor then finds
// no hook left.
#include <windows.h>

#include "platform/lifecycle.h"
#include "util/openssl_own_library.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    if (reason == DLL_PROCESS_ATTACH) hc::StartOwnOpenSsl();
    if (reason == DLL_PROCESS_DETACH) {
        hc::platform::RunUnloadHooks();
        if (reserved == nullptr) hc::EndOwnOpenSsl();
    }
    return TRUE;
}

namespace hc::platform {
namespace {

__attribute__((destructor)) void RunUnloadHooksAtProcessExit() { RunUnloadHooks(); }

}  // namespace
}  // namespace hc::platform
