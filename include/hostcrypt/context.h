/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: context records.
 *
 * A handle (CSP_HANDLE) names one library record: a key, a key pair or a
 * digest, with the state of the operation running on it.  A handle is valid
 * while its record is registered; every handle-taking call answers
 * CKR_ARGUMENTS_BAD for a handle that is not (0, never issued, deleted).
 */
#ifndef HOSTCRYPT_CONTEXT_H
#define HOSTCRYPT_CONTEXT_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

/**
 * Deletes the record `hKey`, whatever it holds (key, key pair, digest, or a
 * running operation); secrets are wiped before the memory is released.
 * CKR_OK, or CKR_ARGUMENTS_BAD when `hKey` is not registered.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_DelKey(CSP_HANDLE hKey);

/** The same function as Ex_DelKey under a second name. */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_DestroyDigest(CSP_HANDLE hDigest);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_CONTEXT_H */
