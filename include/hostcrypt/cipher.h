/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: symmetric encryption and decryption on key handles, and the
 * single-call triple-DES exports.
 *
 * An operation is started with Ex_EncryptInit / Ex_DecryptInit, then either
 * one single-part call (Ex_Encrypt / Ex_Decrypt) or any number of update
 * calls and one final call.  Mechanisms: CKM_AES_ECB, CKM_AES_CBC,
 * CKM_AES_CBC_PAD (16-byte IV); CKM_DES_ECB, CKM_DES_CBC, CKM_DES_CBC_PAD,
 * CKM_DES3_ECB, CKM_DES3_CBC, CKM_DES3_CBC_PAD (8-byte IV); CKM_RC2_ECB
 * (CSP_RC2_PARAMS), CKM_RC2_CBC, CKM_RC2_CBC_PAD (CSP_RC2_CBC_PARAMS); CKM_RC4;
 * CKM_RSA_PKCS and CKM_RSA_X_509 on key-pair handles (single part only).  The
 * *_PAD mechanisms add and remove PKCS#7 padding; the others need whole blocks.
 * The mechanism's IV is copied at Init: CBC chaining runs in the library's
 * copy, the caller's parameter bytes are never written.
 *
 * Output convention of every call that produces output: with a NULL output
 * pointer the needed length is written to the length variable and CKR_OK
 * returned; with a capacity (the length variable's value on entry) below the
 * need, the need is written and CKR_BUFFER_TOO_SMALL returned.  Neither
 * consumes input or ends the operation.  Decryption answers an upper bound
 * before it has decrypted (Ex_Decrypt: the input length; Ex_DecryptFinal with
 * padding: one block).
 *
 * Results common to the calls: CKR_ARGUMENTS_BAD (handle not registered, NULL
 * length pointer, NULL input with a nonzero length);
 * CKR_OPERATION_NOT_INITIALIZED (no such operation running on the handle);
 * CKR_HOST_MEMORY.  Apart from the cases that write 0 or a needed length, a
 * failing call leaves the operation running exactly as it was.
 */
#ifndef HOSTCRYPT_CIPHER_H
#define HOSTCRYPT_CIPHER_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

/**
 * Starts an encryption on `hKey` with `pMechanism` (restarting one that runs),
 * keying the handle's cipher from its current key value.  A successful start
 * also ends a signature or verification running on the handle (the next
 * Ex_Sign/Ex_Verify family call answers CKR_MECHANISM_INVALID).  Writes five
 * lines to the debug channel on success, two ("EncryptInit 1", "EncryptInit
 * 2") on a refusal of a found handle and a non-NULL mechanism, none
 * otherwise.
 * Results: CKR_OK; CKR_ARGUMENTS_BAD (NULL mechanism); CKR_MECHANISM_INVALID
 * (not a mechanism of the handle's cipher; AES CBC IV missing or not 16
 * bytes); CKR_MECHANISM_PARAM_INVALID (DES/triple-DES IV not 8 bytes, RC2
 * parameter missing or of the wrong length); CKR_KEY_SIZE_RANGE (the key value
 * does not suit the cipher: AES 16/24/32 bytes, DES >= 8, triple DES >= 24,
 * RC2 1..128, RC4 >= 1); CKR_KEY_TYPE_INCONSISTENT (the handle has no key of
 * the mechanism's kind); CKR_ARGUMENTS_BAD also for a NULL pParameter with a
 * nonzero ulParameterLen that the key would otherwise accept; CKR_HOST_MEMORY.
 * The key judges the mechanism before any parameter byte is read.  On failure
 * the handle is unchanged: an operation running on it goes on.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_EncryptInit(const CSP_CK_MECHANISM* pMechanism,
                                                   CSP_HANDLE hKey);

/**
 * Encrypts `ulDataLen` bytes at `pData` in one piece into `pEncryptedData`;
 * success with an output buffer ends the encryption.  Results: CKR_OK;
 * CKR_ARGUMENTS_BAD (NULL or empty input); CKR_DATA_LEN_RANGE (unpadded input
 * not a whole number of blocks; 0 written; the encryption keeps running);
 * CKR_MECHANISM_INVALID (the DES OFB/CFB mechanisms, which have no cipher);
 * RSA results end the RSA encryption unless a length query or
 * CKR_BUFFER_TOO_SMALL.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_Encrypt(CSP_HANDLE hKey, const uint8_t* pData,
                                               uint32_t ulDataLen, uint8_t* pEncryptedData,
                                               uint32_t* pulEncryptedDataLen);

/**
 * Encrypts every whole block of the held-back bytes followed by the part;
 * the rest is held back for the next call.  Results: CKR_OK;
 * CKR_FUNCTION_NOT_SUPPORTED (RSA); CKR_MECHANISM_INVALID (DES OFB/CFB).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_EncryptUpdate(CSP_HANDLE hKey, const uint8_t* pPart,
                                                     uint32_t ulPartLen, uint8_t* pEncryptedPart,
                                                     uint32_t* pulEncryptedPartLen);

/**
 * Ends the encryption: the padded last block (*_PAD mechanisms) or nothing.
 * Results: CKR_OK; CKR_DATA_LEN_RANGE (unpadded, bytes still held back; keeps
 * running); CKR_MECHANISM_INVALID (RSA).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_EncryptFinal(CSP_HANDLE hKey, uint8_t* pLastEncryptedPart,
                                                    uint32_t* pulLastEncryptedPartLen);

/**
 * Starts a decryption, as Ex_EncryptInit without debug lines.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_DecryptInit(const CSP_CK_MECHANISM* pMechanism,
                                                   CSP_HANDLE hKey);

/**
 * Decrypts `ulEncryptedDataLen` bytes in one piece; success with an output
 * buffer ends the decryption.  Results: CKR_OK; CKR_ARGUMENTS_BAD (NULL or
 * empty input); CKR_DATA_LEN_RANGE (not whole blocks; 0 written);
 * CKR_ENCRYPTED_DATA_LEN_RANGE (bad padding: last byte 0 or above the block
 * size, or one of the last that many bytes different from it; checked in
 * constant time); CKR_MECHANISM_INVALID (DES OFB/CFB, before the capacity is
 * looked at); CKR_BUFFER_TOO_SMALL with the exact plaintext length.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_Decrypt(CSP_HANDLE hKey, const uint8_t* pEncryptedData,
                                               uint32_t ulEncryptedDataLen, uint8_t* pData,
                                               uint32_t* pulDataLen);

/**
 * Decrypts every whole block of the held-back bytes followed by the part,
 * keeping the last whole block back for padded mechanisms.  Results: CKR_OK;
 * CKR_MECHANISM_INVALID (RSA, DES OFB/CFB).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_DecryptUpdate(CSP_HANDLE hKey, const uint8_t* pEncryptedPart,
                                                     uint32_t ulEncryptedPartLen, uint8_t* pPart,
                                                     uint32_t* pulPartLen);

/**
 * Ends the decryption: the unpadded last block (*_PAD) or nothing.  Results:
 * CKR_OK; CKR_ENCRYPTED_DATA_LEN_RANGE (unpadded with bytes held back, or bad
 * padding; keeps running); CKR_DATA_LEN_RANGE (padded without a whole number
 * of held-back blocks; 0 written; keeps running); CKR_MECHANISM_INVALID (RSA).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_DecryptFinal(CSP_HANDLE hKey, uint8_t* pLastPart,
                                                    uint32_t* pulLastPartLen);

/**
 * Encrypts `ulDataLen` bytes (a multiple of 8) at `pData` with three-key
 * triple DES in ECB mode, key = the 24 bytes at `pKey`, no padding.
 * `*pulOutputLen` holds the capacity of `pOutput` on entry and receives the
 * output length.  With `pOutput` NULL: returns 1 and reports `ulDataLen`.
 * Returns 1 on success, 0 on failure (NULL key, data or length pointer, empty
 * input, length not a multiple of 8 — 0 reported —, capacity too small —
 * `ulDataLen` reported).  Serialised with the other single-call exports.
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL Ex_3DES_ECB_Encry(const uint8_t* pKey, const uint8_t* pData,
                                                       uint32_t ulDataLen, uint8_t* pOutput,
                                                       uint32_t* pulOutputLen);

/**
 * Decrypts `ulDataLen` bytes (a multiple of 8) with three-key triple DES ECB,
 * key = the 24 bytes at `pKey`.  The capacity is not read: `pOutput`, if not
 * NULL, must have room for `ulDataLen` bytes.  `pulOutputLen`, if not NULL,
 * receives the output length.  Returns 1 on success, 0 on failure (NULL key or
 * data, empty input, length not a multiple of 8).
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL Ex_3DES_ECB_Decry(const uint8_t* pKey, const uint8_t* pData,
                                                       uint32_t ulDataLen, uint8_t* pOutput,
                                                       uint32_t* pulOutputLen);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_CIPHER_H */
