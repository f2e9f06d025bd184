// SPDX-License-Identifier: Apache-2.0
/*
 * A stand-in for a host's PKCS#11 header, as middleware includes it before
 * hostcrypt.h: the common (0UL)-style spellings of the result, mechanism and
 * key-type constants, with unsigned long as CK_ULONG, and the usual typedefs.
 * Only what a host would plausibly have in scope alongside hostcrypt is here.
 */
#ifndef HC_TEST_PKCS11_PRELUDE_H
#define HC_TEST_PKCS11_PRELUDE_H

typedef unsigned char CK_BYTE;
typedef CK_BYTE CK_BBOOL;
typedef unsigned long CK_ULONG;
typedef long CK_LONG;
typedef CK_ULONG CK_RV;
typedef CK_ULONG CK_FLAGS;
typedef CK_ULONG CK_MECHANISM_TYPE;
typedef CK_ULONG CK_KEY_TYPE;
typedef CK_ULONG CK_OBJECT_HANDLE;
typedef CK_ULONG CK_SESSION_HANDLE;
typedef void* CK_VOID_PTR;
typedef CK_BYTE* CK_BYTE_PTR;
typedef CK_ULONG* CK_ULONG_PTR;

typedef struct CK_MECHANISM {
    CK_MECHANISM_TYPE mechanism;
    CK_VOID_PTR pParameter;
    CK_ULONG ulParameterLen;
} CK_MECHANISM;
typedef CK_MECHANISM* CK_MECHANISM_PTR;

typedef CK_ULONG CK_RC2_PARAMS;
typedef struct CK_RC2_CBC_PARAMS {
    CK_ULONG ulEffectiveBits;
    CK_BYTE iv[8];
} CK_RC2_CBC_PARAMS;

#define CK_TRUE           1
#define CK_FALSE          0
#define CK_INVALID_HANDLE (0UL)

#define CKR_OK                        (0UL)
#define CKR_CANCEL                    (1UL)
#define CKR_HOST_MEMORY               (2UL)
#define CKR_SLOT_ID_INVALID           (3UL)
#define CKR_GENERAL_ERROR             (5UL)
#define CKR_FUNCTION_FAILED           (6UL)
#define CKR_ARGUMENTS_BAD             (7UL)
#define CKR_ATTRIBUTE_TYPE_INVALID    (0x12UL)
#define CKR_DATA_INVALID              (0x20UL)
#define CKR_DATA_LEN_RANGE            (0x21UL)
#define CKR_ENCRYPTED_DATA_INVALID    (0x40UL)
#define CKR_ENCRYPTED_DATA_LEN_RANGE  (0x41UL)
#define CKR_FUNCTION_NOT_SUPPORTED    (0x54UL)
#define CKR_KEY_HANDLE_INVALID        (0x60UL)
#define CKR_KEY_SIZE_RANGE            (0x62UL)
#define CKR_KEY_TYPE_INCONSISTENT     (0x63UL)
#define CKR_MECHANISM_INVALID         (0x70UL)
#define CKR_MECHANISM_PARAM_INVALID   (0x71UL)
#define CKR_OPERATION_ACTIVE          (0x90UL)
#define CKR_OPERATION_NOT_INITIALIZED (0x91UL)
#define CKR_SIGNATURE_INVALID         (0xc0UL)
#define CKR_SIGNATURE_LEN_RANGE       (0xc1UL)
#define CKR_BUFFER_TOO_SMALL          (0x150UL)
#define CKR_VENDOR_DEFINED            ((unsigned long)(1UL << 31))

#define CKK_RSA            (0UL)
#define CKK_RC2            (0x11UL)
#define CKK_RC4            (0x12UL)
#define CKK_DES            (0x13UL)
#define CKK_DES2           (0x14UL)
#define CKK_DES3           (0x15UL)
#define CKK_GENERIC_SECRET (0x10UL)
#define CKK_AES            (0x1fUL)
#define CKK_VENDOR_DEFINED ((unsigned long)(1UL << 31))

#define CKM_RSA_PKCS_KEY_PAIR_GEN  (0UL)
#define CKM_RSA_PKCS               (1UL)
#define CKM_RSA_9796               (2UL)
#define CKM_RSA_X_509              (3UL)
#define CKM_MD2_RSA_PKCS           (4UL)
#define CKM_MD5_RSA_PKCS           (5UL)
#define CKM_SHA1_RSA_PKCS          (6UL)
#define CKM_SHA256_RSA_PKCS        (0x40UL)
#define CKM_SHA384_RSA_PKCS        (0x41UL)
#define CKM_SHA512_RSA_PKCS        (0x42UL)
#define CKM_RC2_KEY_GEN            (0x100UL)
#define CKM_RC2_ECB                (0x101UL)
#define CKM_RC2_CBC                (0x102UL)
#define CKM_RC2_CBC_PAD            (0x105UL)
#define CKM_RC4_KEY_GEN            (0x110UL)
#define CKM_RC4                    (0x111UL)
#define CKM_DES_KEY_GEN            (0x120UL)
#define CKM_DES_ECB                (0x121UL)
#define CKM_DES_CBC                (0x122UL)
#define CKM_DES_CBC_PAD            (0x125UL)
#define CKM_DES2_KEY_GEN           (0x130UL)
#define CKM_DES3_KEY_GEN           (0x131UL)
#define CKM_DES3_ECB               (0x132UL)
#define CKM_DES3_CBC               (0x133UL)
#define CKM_DES3_CBC_PAD           (0x136UL)
#define CKM_DES_OFB64              (0x150UL)
#define CKM_DES_OFB8               (0x151UL)
#define CKM_DES_CFB64              (0x152UL)
#define CKM_DES_CFB8               (0x153UL)
#define CKM_MD2                    (0x200UL)
#define CKM_MD5                    (0x210UL)
#define CKM_SHA_1                  (0x220UL)
#define CKM_SHA256                 (0x250UL)
#define CKM_SHA384                 (0x260UL)
#define CKM_SHA512                 (0x270UL)
#define CKM_GENERIC_SECRET_KEY_GEN (0x350UL)
#define CKM_AES_KEY_GEN            (0x1080UL)
#define CKM_AES_ECB                (0x1081UL)
#define CKM_AES_CBC                (0x1082UL)
#define CKM_AES_CBC_PAD            (0x1085UL)
#define CKM_VENDOR_DEFINED         ((unsigned long)(1UL << 31))

#endif /* HC_TEST_PKCS11_PRELUDE_H */
