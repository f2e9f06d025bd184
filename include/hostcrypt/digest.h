/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: message digests (MD2, MD5, SHA-1, SHA-256, SHA-384, SHA-512).
 *
 * Output buffers follow PKCS#11: a NULL buffer asks for the length (CKR_OK,
 * length written, nothing absorbed); a capacity below the digest length gives
 * CKR_BUFFER_TOO_SMALL with the length written, nothing absorbed or ended.
 */
#ifndef HOSTCRYPT_DIGEST_H
#define HOSTCRYPT_DIGEST_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

/**
 * Creates a digest record for pMechanism->mechanism (CKM_MD2, CKM_MD5,
 * CKM_SHA_1, CKM_SHA256, CKM_SHA384, CKM_SHA512; the parameter is ignored) and
 * writes its handle to *phDigest.  CKR_MECHANISM_INVALID for any other
 * mechanism, CKR_GENERAL_ERROR when no record can be made, CKR_HOST_MEMORY;
 * on failure no record remains and *phDigest is not written.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_DigestInit(const CSP_CK_MECHANISM* pMechanism,
                                                  CSP_HANDLE* phDigest);

/**
 * Absorbs ulDataLen bytes and writes the digest to pDigest (*pulDigestLen:
 * capacity in, digest length out).  The digest keeps running afterwards: a
 * second call continues from the state the first one's padding left.
 * CKR_OPERATION_NOT_INITIALIZED when no digest runs on the record.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_Digest(CSP_HANDLE hDigest, const uint8_t* pData,
                                              uint32_t ulDataLen, uint8_t* pDigest,
                                              uint32_t* pulDigestLen);

/**
 * Absorbs ulPartLen bytes into the running digest (also the digest step of a
 * running signature or verification).  A length of 0 or with its top bit set
 * absorbs nothing.  CKR_OPERATION_NOT_INITIALIZED when no digest runs.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_DigestUpdate(CSP_HANDLE hDigest, const uint8_t* pPart,
                                                    uint32_t ulPartLen);
/** The same function as Ex_DigestUpdate. */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_SignUpdate(CSP_HANDLE hKey, const uint8_t* pPart,
                                                  uint32_t ulPartLen);
/** The same function as Ex_DigestUpdate. */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_VerifyUpdate(CSP_HANDLE hKey, const uint8_t* pPart,
                                                    uint32_t ulPartLen);

/**
 * Writes the digest and ends the digest (the record stays until
 * Ex_DestroyDigest).  A length query or CKR_BUFFER_TOO_SMALL keeps it running.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_DigestFinal(CSP_HANDLE hDigest, uint8_t* pDigest,
                                                   uint32_t* pulDigestLen);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_DIGEST_H */
