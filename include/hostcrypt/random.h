/**
 * @file
 * hostcrypt: random bytes.
 */
#ifndef HOSTCRYPT_RANDOM_H
#define HOSTCRYPT_RANDOM_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

/**
 * Fills `ulRandomLen` bytes at `pRandomData` with random bytes.  Each call
 * starts its own HAVEGE generator and writes its 32-bit words least
 * significant byte first; the words are XORed with as many bytes from the
 * operating system's generator.  No state is shared between calls; any thread
 * may call at any time.
 *
 * Results: CKR_OK; CKR_ARGUMENTS_BAD when `pRandomData` is NULL or
 * `ulRandomLen` is 0 (the buffer is not touched); CKR_GENERAL_ERROR when the
 * operating system's generator or the generator's memory is not available
 * (the buffer then holds zeros).
 */
HOSTCRYPT_API CSP_RV Ex_GenRandomBytes(uint8_t* pRandomData, uint32_t ulRandomLen);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_RANDOM_H */
