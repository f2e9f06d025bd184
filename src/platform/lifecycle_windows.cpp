// SPDX-License-Identifier: Apache-2.0
// The unload entry on Windows: DllMain at DLL_PROCESS_DETACH, which comes at
// FreeLibrary of hostcrypt.dll and at process exit.  The load hooks run from
// static initialisation; the load entry only starts the DLL's own libcrypto
// without an exit handler, and the unload entry ends it after the unload hooks,
// at FreeLibrary only: at process exit (a non-null `reserved`) the other
// threads are gone, possibly holding its locks, and Windows asks a DLL not to
// clean up then.  For the same reason the library's OpenSSL context is left
// to the process then; the unload hooks still destroy the records, taking
// only locks that are free.  Each thread that ends while the DLL is loaded
// (DLL_THREAD_DETACH) has its libcrypto thread state freed, which the static
// libcrypto cannot do itself.
// Last at FreeLibrary, the DLL's own copy of the C++ runtime frees its
// emergency exception pool (about 19 KB), which it keeps for the life of the
// process otherwise: once per load, so a host that loads and unloads the DLL
// per session would grow by it.
//
// Programs that link the library's objects directly (the tests, the static
// library) have no DllMain call; for them a destructor runs the hooks at
// process exit.  In the DLL, DllMain comes first and the destructor then finds
// no hook left.
#include <windows.h>

#include "platform/lifecycle.h"
#include "util/openssl_context.h"
#include "util/openssl_own_library.h"

// The C++ runtime's release of what it keeps for the life of the process (the
// emergency exception pool), the call that memory checkers make at exit.
// Declared by no header; linked statically into the DLL.
namespace __gnu_cxx {
void __freeres();
}  // namespace __gnu_cxx

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    if (reason == DLL_PROCESS_ATTACH) hc::StartOwnOpenSsl();
    if (reason == DLL_THREAD_DETACH) hc::EndOwnOpenSslOnThisThread();
    if (reason == DLL_PROCESS_DETACH) {
        if (reserved != nullptr) {
            hc::LeaveOpenSslContextToTheProcess();
            hc::platform::RunUnloadHooksAfterOtherThreadsEnded();
        } else {
            hc::platform::RunUnloadHooks();
            hc::EndOwnOpenSsl();
            __gnu_cxx::__freeres();
        }
    }
    return TRUE;
}

namespace hc::platform {
namespace {

__attribute__((destructor)) void RunUnloadHooksAtProcessExit() { RunUnloadHooks(); }

}  // namespace
}  // namespace hc::platform
