/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: random bytes.
 */
#ifndef HOSTCRYPT_RANDOM_H
#define HOSTCRYPT_RANDOM_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

/**
 * Fills `ulRandomLen` bytes at `pRandomData` with random bytes: 32-bit words
 * of a HAVEGE generator, least significant byte first, XORed with as many
 * bytes of the operating system's generator, each used for this call only:
 * fetched for it, or (requests under 1 KiB) taken from the thread's reserve,
 * fetched 1 KiB at a time in memory that a forked child receives zeroed, so
 * that a child never repeats its parent's bytes.  Each thread keeps its own
 * HAVEGE generator and reserve (started at its first call, wiped and released
 * when the thread ends or the library is unloaded); no state is shared
 * between threads, and any thread may call at any time.
 *
 * Results: CKR_OK; CKR_ARGUMENTS_BAD when `pRandomData` is NULL or
 * `ulRandomLen` is 0 (the buffer is not touched); CKR_GENERAL_ERROR when the
 * operating system's generator or the generator's memory is not available
 * (the buffer then holds zeros).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_GenRandomBytes(uint8_t* pRandomData, uint32_t ulRandomLen);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_RANDOM_H */
