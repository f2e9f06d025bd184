/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: RSA key pairs, signatures and the single-call RSA functions.
 *
 * k is the byte length of the modulus of the key pair in use.  Output
 * buffers follow PKCS#11 where a length variable is in/out: a NULL buffer
 * asks for the length (CKR_OK, length written, operation kept); a capacity
 * below the need gives CKR_BUFFER_TOO_SMALL with the need written.
 *
 * A key pair whose length fields exceed their fields (260 bytes, 4 for the
 * public exponent) or whose modulus is shorter than 12 bytes is refused when
 * an operation starts, with CKR_KEY_SIZE_RANGE.
 *
 * Private-key operations (signing, decryption, the private single calls) use
 * n and the Chinese-remainder components p, q, d mod (p-1), d mod (q-1) and
 * q^-1 mod p only: the public exponent of the record, whatever it says or
 * when absent, and d play no part.  Components that do not form one key make
 * every private operation fail with its documented code; no result computed
 * from them is released.
 *
 * PKCS#1 v1.5 decryption with the private key (CKM_RSA_PKCS through
 * Ex_Decrypt, Ex_RsaPriKeyDecry) accepts block type 2 only, with at least
 * eight nonzero padding bytes and the 00 separator (RFC 8017, 7.2.2); every
 * other block fails as documented (CKR_GENERAL_ERROR, or 0).  The block is
 * decoded in constant time.
 */
#ifndef HOSTCRYPT_RSA_H
#define HOSTCRYPT_RSA_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

/* ---------------------------------------------------------------- key pairs */

/**
 * Copies the record's whole 1860-byte key-pair area, private components
 * included, to *pKeyPair.  CKR_ARGUMENTS_BAD for an unregistered handle or a
 * NULL pKeyPair; CKR_GENERAL_ERROR when the record holds no key pair (bits 0).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_GetKeyPair(CSP_HANDLE hKey, CSP_RSA_KEY_PAIR* pKeyPair);

/**
 * Stores *pKeyPair (not validated) in the record *phKey names, or in a new
 * record when *phKey is not a registered handle (0 included), and writes that
 * record's handle to *phKey.  The components reach the key objects at the next
 * operation start.  CKR_ARGUMENTS_BAD for NULL arguments, CKR_GENERAL_ERROR
 * when no record can be made, CKR_HOST_MEMORY (a new record is then removed).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_SetKeyPair(const CSP_RSA_KEY_PAIR* pKeyPair,
                                                  CSP_HANDLE* phKey);

/* ---------------------------------------------------------------- signatures */

/**
 * Starts a signature with the record's private key: CKM_RSA_PKCS (type-1
 * padding of the data), CKM_RSA_X_509 (raw), or CKM_MD2_RSA_PKCS,
 * CKM_MD5_RSA_PKCS, CKM_SHA1_RSA_PKCS, CKM_SHA256_RSA_PKCS,
 * CKM_SHA384_RSA_PKCS, CKM_SHA512_RSA_PKCS (digest, DigestInfo, type-1
 * padding).  CKR_ARGUMENTS_BAD for an unregistered handle, a record without
 * a key pair, a NULL mechanism or a NULL pParameter with a nonzero
 * ulParameterLen; CKR_HOST_MEMORY; CKR_MECHANISM_INVALID for other mechanisms
 * (the next Ex_Sign/Ex_SignFinal then answers the same and ends it).  A start
 * ends an encryption or decryption running on the handle (its next call
 * answers CKR_OPERATION_NOT_INITIALIZED); while one runs, started after the
 * signature, the Ex_Sign and Ex_Verify family calls answer
 * CKR_MECHANISM_INVALID and leave it alone.  Any other failure leaves the
 * handle unchanged.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_SignInit(const CSP_CK_MECHANISM* pMechanism,
                                                CSP_HANDLE hKey);

/**
 * Signs pData in one call into pSignature (*pulSignatureLen: capacity in,
 * k out).  A length query or CKR_BUFFER_TOO_SMALL keeps the operation, and so
 * does CKR_DATA_LEN_RANGE (data longer than k under CKM_RSA_PKCS or
 * CKM_RSA_X_509); every other outcome ends it.  CKM_RSA_X_509 needs exactly k
 * bytes below the modulus (CKR_GENERAL_ERROR otherwise).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_Sign(CSP_HANDLE hKey, const uint8_t* pData,
                                            uint32_t ulDataLen, uint8_t* pSignature,
                                            uint32_t* pulSignatureLen);

/**
 * Ends a digest-with-RSA signature fed with Ex_SignUpdate, writing k bytes.
 * Length queries and CKR_BUFFER_TOO_SMALL keep it; CKR_MECHANISM_INVALID under
 * CKM_RSA_PKCS and CKM_RSA_X_509 (which take Ex_Sign only).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_SignFinal(CSP_HANDLE hKey, uint8_t* pSignature,
                                                 uint32_t* pulSignatureLen);

/**
 * Starts a verification with the record's public key; the mechanisms, results
 * and effect on a running encryption or decryption of Ex_SignInit.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_VerifyInit(const CSP_CK_MECHANISM* pMechanism,
                                                  CSP_HANDLE hKey);

/**
 * Verifies a k-byte signature of pData and ends the operation, whatever the
 * outcome.  CKR_OK, CKR_SIGNATURE_INVALID, CKR_KEY_HANDLE_INVALID when
 * ulSignatureLen is not k; under CKM_RSA_X_509 the leading zero bytes of the
 * data and of the recovered block are ignored (CKR_DATA_LEN_RANGE when the
 * remaining lengths differ); CKR_GENERAL_ERROR when padded data exceeds k - 3
 * bytes.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_Verify(CSP_HANDLE hKey, const uint8_t* pData,
                                              uint32_t ulDataLen, const uint8_t* pSignature,
                                              uint32_t ulSignatureLen);

/**
 * Ends a digest-with-RSA verification fed with Ex_VerifyUpdate; the results
 * of Ex_Verify.  CKR_ARGUMENTS_BAD under CKM_RSA_PKCS and CKM_RSA_X_509.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL Ex_VerifyFinal(CSP_HANDLE hKey, const uint8_t* pSignature,
                                                   uint32_t ulSignatureLen);

/* ---------------------------------------------------------------- single calls */
/*
 * These answer 1 for success and 0 for failure and are serialised among
 * themselves by one process-wide lock.  bits must be positive, a multiple of
 * 16 and at most 2048, else they answer 0 at once.  k = bits / 8 and
 * h = bits / 16: the modulus and the private exponent are k bytes, the primes
 * and the CRT values (d mod (p-1), d mod (q-1), q^-1 mod p) h bytes each,
 * big-endian with leading zeros; the public exponent is 3 bytes.  *outLen is
 * capacity in and length out; a NULL out reports the needed length and
 * answers 1, a short capacity answers 0 with the need in *outLen.
 */

/** Generates a 1024- or 2048-bit pair (e = 65537) into *out; other sizes answer 0, out untouched.
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL Ex_GenRsaKeyPair(int32_t bits, CSP_RSA_KEY_PAIR* out);

/**
 * Signs a fixed 35-byte block with the private half of *keyPair and recovers
 * it with the public half: 1 when both halves belong together, else 0.
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL Ex_RsaCheckKeyPair(const CSP_RSA_KEY_PAIR* keyPair);

/**
 * Private-key operation on one k-byte block: dataLen = k takes the data as the
 * block; dataLen < k - 4 pads it as 00 01 FF.. 00 data; other lengths answer 0.
 * Writes k bytes.  The modulus is required.
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL
Ex_RsaPriKeyEncry(int32_t bits, const uint8_t* modulus, const uint8_t* privateExponent,
                  const uint8_t* prime1, const uint8_t* prime2, const uint8_t* exponent1,
                  const uint8_t* exponent2, const uint8_t* coefficient, const uint8_t* data,
                  uint32_t dataLen, uint8_t* out, uint32_t* outLen);

/** PKCS#1 v1.5 decryption of one or more k-byte blocks (block type 2 only, see above). */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL
Ex_RsaPriKeyDecry(int32_t bits, const uint8_t* modulus, const uint8_t* privateExponent,
                  const uint8_t* prime1, const uint8_t* prime2, const uint8_t* exponent1,
                  const uint8_t* exponent2, const uint8_t* coefficient, const uint8_t* data,
                  uint32_t dataLen, uint8_t* out, uint32_t* outLen);

/** Raw private-key operation on exactly k bytes. */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL
Ex_RsaPriKeyDecryEx(int32_t bits, const uint8_t* modulus, const uint8_t* privateExponent,
                    const uint8_t* prime1, const uint8_t* prime2, const uint8_t* exponent1,
                    const uint8_t* exponent2, const uint8_t* coefficient, const uint8_t* data,
                    uint32_t dataLen, uint8_t* out, uint32_t* outLen);

/**
 * Public-key encryption: raw when dataLen = k, else PKCS#1 v1.5 in
 * (k - 11)-byte pieces of k output bytes each.
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL Ex_RsaPubKeyEncry(int32_t bits, const uint8_t* modulus,
                                                       const uint8_t* publicExponent,
                                                       const uint8_t* data, uint32_t dataLen,
                                                       uint8_t* out, uint32_t* outLen);

/**
 * Public-key operation on a k-byte signature followed by type-1 unpadding
 * (at least 8 FF bytes).  signatureLen is not used.  out must hold k - 11
 * bytes (there is no capacity: *outLen is written only); a NULL out answers 0.
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL Ex_RsaPubKeyDecry(int32_t bits, const uint8_t* modulus,
                                                       const uint8_t* publicExponent,
                                                       const uint8_t* signature,
                                                       uint32_t signatureLen, uint8_t* out,
                                                       uint32_t* outLen);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_RSA_H */
