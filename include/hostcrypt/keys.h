/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: key generation and key values.
 *
 * A key handle's cipher is fixed by the mechanism it was generated with; its
 * value can be replaced any number of times.  To use a caller's own key,
 * generate a key of that kind and overwrite its value with Ex_SetKey.
 */
#ifndef HOSTCRYPT_KEYS_H
#define HOSTCRYPT_KEYS_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

/**
 * Creates a key record and writes its handle to `*phKey` (only on CKR_OK).
 *
 * `pMechanism->mechanism` selects the key: CKM_DES_KEY_GEN, CKM_RC2_KEY_GEN,
 * CKM_RC4_KEY_GEN (8 random bytes), CKM_DES3_KEY_GEN (24), CKM_AES_KEY_GEN and
 * CKM_GENERIC_SECRET_KEY_GEN (16 bytes, an AES key), or
 * CKM_RSA_PKCS_KEY_PAIR_GEN (a key pair of `ulModulusBits`, 1024 or 2048; the
 * bit count is not read otherwise).  The parameter is not read.
 *
 * Results: CKR_OK; CKR_ARGUMENTS_BAD (null `pMechanism` or `phKey`);
 * CKR_MECHANISM_INVALID (not a key-generation mechanism);
 * CKR_ATTRIBUTE_TYPE_INVALID (CKM_DES2_KEY_GEN and the vendor mechanisms,
 * which have no key class); CKR_HOST_MEMORY; CKR_GENERAL_ERROR (no record,
 * random bytes unavailable, RSA size other than 1024/2048 or generation
 * failure).  On failure no record is left behind.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_GenKey(const CSP_CK_MECHANISM* pMechanism, CSP_HANDLE* phKey,
                                              uint32_t ulModulusBits);

/**
 * Replaces the key value of `hKey` by a copy of `pKeyValueRecord->ulValueLen`
 * bytes at `pKeyValueRecord->pValue` (the old value is wiped).  The key's
 * cipher does not change; a running operation keeps the key it started with,
 * the next Ex_EncryptInit / Ex_DecryptInit uses the new value.  Lengths that
 * the cipher cannot use are refused there (CKR_KEY_SIZE_RANGE).
 *
 * Results: CKR_OK; CKR_ARGUMENTS_BAD (handle not registered, null record, or
 * null `pValue` with a nonzero length; nothing changes); CKR_HOST_MEMORY (the
 * old value is kept).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_SetKey(CSP_HANDLE hKey,
                                              const CSP_KEY_VALUE* pKeyValueRecord);

/**
 * Writes the key value of `hKey` to `*pKeyValueRecord`: the record's own
 * bytes, valid until the next Ex_SetKey on the handle or its deletion; do not
 * free or write them.  A record without a value gives {NULL, 0}.
 *
 * Results: CKR_OK; CKR_ARGUMENTS_BAD (handle not registered or null record).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_GetKey(CSP_HANDLE hKey, CSP_KEY_VALUE* pKeyValueRecord);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_KEYS_H */
