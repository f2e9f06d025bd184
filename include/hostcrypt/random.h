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
 * bytes fetched from the operating system's generator for this call.  Each
 * thread keeps its own HAVEGE generator (started at its first call, released
 * when the thread ends); no state is shared between threads, and any thread
 * may call at any time.
 *
 * Results: CKR_OK; CKR_ARGUMENTS_BAD when `pRandomData` is NULL or
 * `ulRandomLen` is 0 (the buffer is not touched); CKR_GENERAL_ERROR when the
 * operating system's generator or the generator's memory is not available
 * (the buffer then holds zeros).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_GenRandomBytes(uint8_t* pRandomData, uint32_t ulRandomLen);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_RANDOM_H */
