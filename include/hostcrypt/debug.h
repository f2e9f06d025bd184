/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: the debug-output channel.
 *
 * A few fixed lines (encryption start, the triple-DES encrypt export) go to a
 * process-wide channel.  By default nobody listens and writing a line costs one
 * check.  This listener hook is an addition of the Linux port.
 */
#ifndef HOSTCRYPT_DEBUG_H
#define HOSTCRYPT_DEBUG_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

/** Receives one debug line (no trailing newline); `user` is the pointer given at install. */
typedef void(HOSTCRYPT_CALL* hostcrypt_debug_listener)(const char* line, void* user);

/**
 * Installs `listener` (NULL removes it).  Lines written after the call go to the
 * new listener; the listener runs on the thread that writes the line, holding
 * no lock of the library.  A listener may call any function of the library:
 * it may remove or replace itself (lines written after that go to the new
 * listener) and may run work that writes further lines (they reach the
 * listener installed then, re-entrantly on the same thread).  Called outside a
 * listener, this function returns only when no call to a previous listener is
 * under way on any thread, so that the previous `user` data may then be freed;
 * called from inside a listener it does not wait.
 */
HOSTCRYPT_API void HOSTCRYPT_CALL hostcrypt_set_debug_listener(hostcrypt_debug_listener listener,
                                                               void* user);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_DEBUG_H */
