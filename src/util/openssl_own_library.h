// SPDX-License-Identifier: Apache-2.0
// The Windows DLL links libcrypto statically: that copy belongs to hostcrypt.dll
// alone (no host can reach it), so the DLL starts it and ends it itself,
// in step with its own load and unload.  Built only for Windows; elsewhere
// libcrypto is the process's shared library, which only its host may end.
#pragma once

namespace hc {

// Starts libcrypto without the exit handler it would otherwise register at its
// first use.  That handler would run its cleanup from the C runtime's exit list
// at every unload, also at process exit, when the other threads are already
// gone and may have held its locks.  Called at load, before any other call.
void StartOwnOpenSsl();

// Runs libcrypto's cleanup: frees its global state and its thread-local
// indexes.  No libcrypto call may follow in this instance of the module.
// Called at FreeLibrary, after the unload hooks have freed what the library
// made with libcrypto.
void EndOwnOpenSsl();

// Frees libcrypto's state of the calling thread (its error queue and what
// libcrypto keeps per thread), which the static libcrypto gets no thread-end
// notice for.  Called as each thread ends while the DLL stays loaded; a
// thread that never used libcrypto has nothing to free.
void EndOwnOpenSslOnThisThread();

}  // namespace hc
