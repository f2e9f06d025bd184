/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: base types, records and constants shared by every part of the ABI.
 *
 * Every length that crosses the interface is a 32-bit unsigned integer on every
 * platform; a handle is the address of a library record carried as uintptr_t.
 * The constants carry their PKCS#11 names and values.  Each is defined only if
 * the host has not defined it already, so that a standard PKCS#11 header may be
 * included before this one.
 */
#ifndef HOSTCRYPT_TYPES_H
#define HOSTCRYPT_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/** C linkage for a single declaration in C++; empty in C. */
#define HOSTCRYPT_EXTERN_C extern "C"
/** Opens a block of C-linkage declarations in C++; empty in C. */
#define HOSTCRYPT_BEGIN_DECLS extern "C" {
/** Closes the block HOSTCRYPT_BEGIN_DECLS opened. */
#define HOSTCRYPT_END_DECLS }
#else
/** C linkage for a single declaration in C++; empty in C. */
#define HOSTCRYPT_EXTERN_C
/** Opens a block of C-linkage declarations in C++; empty in C. */
#define HOSTCRYPT_BEGIN_DECLS
/** Closes the block HOSTCRYPT_BEGIN_DECLS opened. */
#define HOSTCRYPT_END_DECLS
#endif

/* Exported functions are the only symbols with default visibility.  On Windows
 * the DLL exports exactly the names of its .def file instead. */
#if defined(__GNUC__) && !defined(_WIN32)
/** Marks an exported function (default visibility). */
#define HOSTCRYPT_API __attribute__((visibility("default")))
#else
/** Marks an exported function (default visibility). */
#define HOSTCRYPT_API
#endif

/* The exports use the caller-cleans-stack convention (cdecl).  On 32-bit
 * Windows the headers name it on every export and on the listener type, so that
 * a caller built with another default convention (MSVC /Gz /Gr /Gv, GCC -mrtd)
 * still calls them correctly; elsewhere there is one C convention. */
#if defined(_WIN32) && !defined(_WIN64)
/** The calling convention of every export and callback: __cdecl on 32-bit Windows. */
#define HOSTCRYPT_CALL __cdecl
#else
/** The calling convention of every export and callback: the platform's C one. */
#define HOSTCRYPT_CALL
#endif

/* static_assert is there from C++11 on; MSVC has had it since Visual C++ 2010
 * but reports __cplusplus as 199711L unless /Zc:__cplusplus is given, so its
 * real language level (_MSVC_LANG) and version count as well. */
#if defined(__cplusplus) &&                                                      \
    (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L) || \
     (defined(_MSC_VER) && _MSC_VER >= 1600))
/** A compile-time check of a record size or offset. */
#define HOSTCRYPT_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
/** A compile-time check of a record size or offset. */
#define HOSTCRYPT_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
/** A compile-time check of a record size or offset.  C99 and C++98 have no
 * static assertion (glibc supplies a C one, MinGW does not): a false condition
 * declares an array of negative size, which both languages refuse; the
 * declaration may repeat, as every true one declares the same array. */
#define HOSTCRYPT_STATIC_ASSERT(cond, msg) extern char hostcrypt_static_assert[(cond) ? 1 : -1]
#endif

HOSTCRYPT_BEGIN_DECLS

/** A PKCS#11 result code (CKR_...). */
typedef uint32_t CSP_RV;
/** The address of a library context record; 0 is never valid. */
typedef uintptr_t CSP_HANDLE;

/**
 * The caller's mechanism record, field for field PKCS#11 CK_MECHANISM with
 * 32-bit numbers.  12 bytes in the i386 build.
 */
typedef struct CSP_CK_MECHANISM {
    uint32_t mechanism;      /**< mechanism number (CKM_...) */
    void* pParameter;        /**< parameter bytes, or NULL */
    uint32_t ulParameterLen; /**< number of parameter bytes */
} CSP_CK_MECHANISM;

/** The key value record of Ex_SetKey (read) and Ex_GetKey (written).  8 bytes in i386. */
typedef struct CSP_KEY_VALUE {
    uint8_t* pValue;     /**< the key bytes */
    uint32_t ulValueLen; /**< number of key bytes at pValue */
} CSP_KEY_VALUE;

/** CKM_RC2_ECB parameter: the effective key bits, host byte order. */
typedef uint32_t CSP_RC2_PARAMS;

/** CKM_RC2_CBC and CKM_RC2_CBC_PAD parameter: exactly 12 bytes. */
typedef struct CSP_RC2_CBC_PARAMS {
    uint32_t ulEffectiveBits; /**< effective key bits, host byte order */
    uint8_t iv[8];            /**< the 8-byte IV */
} CSP_RC2_CBC_PARAMS;

/** Bytes of each component field of CSP_RSA_KEY_PAIR (2080 bits). */
#define CSP_RSA_COMPONENT_MAX 260

/**
 * The RSA key-pair record: 1860 bytes, no padding.  Lengths are 32-bit
 * little-endian; components are big-endian byte strings at the start of their
 * fields.  bits == 0 means that the record holds no key pair.
 */
typedef struct CSP_RSA_KEY_PAIR {
    uint32_t bits; /**< modulus bits; 0 when the record holds no key pair */
    uint8_t modulus[CSP_RSA_COMPONENT_MAX];         /**< n */
    uint32_t modulusLen;                            /**< bytes of n */
    uint8_t publicExponent[4];                      /**< e */
    uint32_t publicExponentLen;                     /**< bytes of e */
    uint8_t privateExponent[CSP_RSA_COMPONENT_MAX]; /**< d */
    uint32_t privateExponentLen;                    /**< bytes of d */
    uint8_t prime1[CSP_RSA_COMPONENT_MAX];          /**< p */
    uint32_t prime1Len;                             /**< bytes of p */
    uint8_t prime2[CSP_RSA_COMPONENT_MAX];          /**< q */
    uint32_t prime2Len;                             /**< bytes of q */
    uint8_t exponent1[CSP_RSA_COMPONENT_MAX];       /**< d mod (p - 1) */
    uint32_t exponent1Len;                          /**< bytes of exponent1 */
    uint8_t exponent2[CSP_RSA_COMPONENT_MAX];       /**< d mod (q - 1) */
    uint32_t exponent2Len;                          /**< bytes of exponent2 */
    uint8_t coefficient[CSP_RSA_COMPONENT_MAX];     /**< q^-1 mod p */
    uint32_t coefficientLen;                        /**< bytes of coefficient */
} CSP_RSA_KEY_PAIR;

HOSTCRYPT_STATIC_ASSERT(sizeof(CSP_RSA_KEY_PAIR) == 1860, "CSP_RSA_KEY_PAIR is 1860 bytes");
HOSTCRYPT_STATIC_ASSERT(offsetof(CSP_RSA_KEY_PAIR, modulusLen) == 264, "modulusLen at 264");
HOSTCRYPT_STATIC_ASSERT(offsetof(CSP_RSA_KEY_PAIR, publicExponent) == 268, "publicExponent at 268");
HOSTCRYPT_STATIC_ASSERT(offsetof(CSP_RSA_KEY_PAIR, privateExponent) == 276,
                        "privateExponent at 276");
HOSTCRYPT_STATIC_ASSERT(offsetof(CSP_RSA_KEY_PAIR, prime1) == 540, "prime1 at 540");
HOSTCRYPT_STATIC_ASSERT(offsetof(CSP_RSA_KEY_PAIR, prime2) == 804, "prime2 at 804");
HOSTCRYPT_STATIC_ASSERT(offsetof(CSP_RSA_KEY_PAIR, exponent1) == 1068, "exponent1 at 1068");
HOSTCRYPT_STATIC_ASSERT(offsetof(CSP_RSA_KEY_PAIR, exponent2) == 1332, "exponent2 at 1332");
HOSTCRYPT_STATIC_ASSERT(offsetof(CSP_RSA_KEY_PAIR, coefficient) == 1596, "coefficient at 1596");
HOSTCRYPT_STATIC_ASSERT(offsetof(CSP_RSA_KEY_PAIR, coefficientLen) == 1856,
                        "coefficientLen at 1856");
HOSTCRYPT_STATIC_ASSERT(sizeof(CSP_RC2_CBC_PARAMS) == 12, "CSP_RC2_CBC_PARAMS is 12 bytes");
/* The sizes of the records with pointers are fixed for the 32-bit build. */
HOSTCRYPT_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(CSP_CK_MECHANISM) == 12,
                        "CSP_CK_MECHANISM is 12 bytes in i386");
HOSTCRYPT_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(CSP_KEY_VALUE) == 8,
                        "CSP_KEY_VALUE is 8 bytes in i386");

HOSTCRYPT_END_DECLS

/* ---------------------------------------------------------------- results */
#ifndef CKR_OK
/** Success. */
#define CKR_OK 0x00000000UL
#endif
#ifndef CKR_HOST_MEMORY
/** Memory could not be allocated. */
#define CKR_HOST_MEMORY 0x00000002UL
#endif
#ifndef CKR_GENERAL_ERROR
/** A failure no other code describes (for example a failed computation in a backend). */
#define CKR_GENERAL_ERROR 0x00000005UL
#endif
#ifndef CKR_ARGUMENTS_BAD
/** A null pointer, an unregistered handle or an argument out of range. */
#define CKR_ARGUMENTS_BAD 0x00000007UL
#endif
#ifndef CKR_ATTRIBUTE_TYPE_INVALID
/** The key-generation mechanism has no key class. */
#define CKR_ATTRIBUTE_TYPE_INVALID 0x00000012UL
#endif
#ifndef CKR_DATA_LEN_RANGE
/** The input length does not suit the operation. */
#define CKR_DATA_LEN_RANGE 0x00000021UL
#endif
#ifndef CKR_ENCRYPTED_DATA_INVALID
/** The encrypted input is not valid. */
#define CKR_ENCRYPTED_DATA_INVALID 0x00000040UL
#endif
#ifndef CKR_ENCRYPTED_DATA_LEN_RANGE
/** The encrypted input length does not suit the operation (or its padding is bad). */
#define CKR_ENCRYPTED_DATA_LEN_RANGE 0x00000041UL
#endif
#ifndef CKR_FUNCTION_NOT_SUPPORTED
/** The function is not supported. */
#define CKR_FUNCTION_NOT_SUPPORTED 0x00000054UL
#endif
#ifndef CKR_KEY_HANDLE_INVALID
/** The key handle (or a length tied to the key) is not valid for the call. */
#define CKR_KEY_HANDLE_INVALID 0x00000060UL
#endif
#ifndef CKR_KEY_SIZE_RANGE
/** The key length does not suit the cipher. */
#define CKR_KEY_SIZE_RANGE 0x00000062UL
#endif
#ifndef CKR_KEY_TYPE_INCONSISTENT
/** The key does not suit the mechanism. */
#define CKR_KEY_TYPE_INCONSISTENT 0x00000063UL
#endif
#ifndef CKR_MECHANISM_INVALID
/** The mechanism is not one the call takes. */
#define CKR_MECHANISM_INVALID 0x00000070UL
#endif
#ifndef CKR_MECHANISM_PARAM_INVALID
/** The mechanism parameter (IV, RC2 bits) is not valid. */
#define CKR_MECHANISM_PARAM_INVALID 0x00000071UL
#endif
#ifndef CKR_OPERATION_NOT_INITIALIZED
/** No operation of this kind runs on the record. */
#define CKR_OPERATION_NOT_INITIALIZED 0x00000091UL
#endif
#ifndef CKR_SIGNATURE_INVALID
/** The signature does not verify. */
#define CKR_SIGNATURE_INVALID 0x000000C0UL
#endif
#ifndef CKR_BUFFER_TOO_SMALL
/** The output buffer is too small; the needed length is written. */
#define CKR_BUFFER_TOO_SMALL 0x00000150UL
#endif

/* ---------------------------------------------------------------- mechanisms */
#ifndef CKM_RSA_PKCS_KEY_PAIR_GEN
/** RSA key-pair generation. */
#define CKM_RSA_PKCS_KEY_PAIR_GEN 0x00000000UL
#endif
#ifndef CKM_RSA_PKCS
/** RSA with PKCS#1 v1.5 padding (type 1 for signatures, type 2 for encryption). */
#define CKM_RSA_PKCS 0x00000001UL
#endif
#ifndef CKM_RSA_X_509
/** Raw RSA, no padding. */
#define CKM_RSA_X_509 0x00000003UL
#endif
#ifndef CKM_MD2_RSA_PKCS
/** MD2 digest, DigestInfo, PKCS#1 v1.5 RSA signature. */
#define CKM_MD2_RSA_PKCS 0x00000004UL
#endif
#ifndef CKM_MD5_RSA_PKCS
/** MD5 digest, DigestInfo, PKCS#1 v1.5 RSA signature. */
#define CKM_MD5_RSA_PKCS 0x00000005UL
#endif
#ifndef CKM_SHA1_RSA_PKCS
/** SHA-1 digest, DigestInfo, PKCS#1 v1.5 RSA signature. */
#define CKM_SHA1_RSA_PKCS 0x00000006UL
#endif
#ifndef CKM_SHA256_RSA_PKCS
/** SHA-256 digest, DigestInfo, PKCS#1 v1.5 RSA signature. */
#define CKM_SHA256_RSA_PKCS 0x00000040UL
#endif
#ifndef CKM_SHA384_RSA_PKCS
/** SHA-384 digest, DigestInfo, PKCS#1 v1.5 RSA signature. */
#define CKM_SHA384_RSA_PKCS 0x00000041UL
#endif
#ifndef CKM_SHA512_RSA_PKCS
/** SHA-512 digest, DigestInfo, PKCS#1 v1.5 RSA signature. */
#define CKM_SHA512_RSA_PKCS 0x00000042UL
#endif
#ifndef CKM_RC2_KEY_GEN
/** RC2 key generation. */
#define CKM_RC2_KEY_GEN 0x00000100UL
#endif
#ifndef CKM_RC2_ECB
/** RC2 in ECB mode (parameter: CSP_RC2_PARAMS). */
#define CKM_RC2_ECB 0x00000101UL
#endif
#ifndef CKM_RC2_CBC
/** RC2 in CBC mode (parameter: CSP_RC2_CBC_PARAMS). */
#define CKM_RC2_CBC 0x00000102UL
#endif
#ifndef CKM_RC2_CBC_PAD
/** RC2 in CBC mode with PKCS#7 padding (parameter: CSP_RC2_CBC_PARAMS). */
#define CKM_RC2_CBC_PAD 0x00000105UL
#endif
#ifndef CKM_RC4_KEY_GEN
/** RC4 key generation. */
#define CKM_RC4_KEY_GEN 0x00000110UL
#endif
#ifndef CKM_RC4
/** The RC4 stream cipher. */
#define CKM_RC4 0x00000111UL
#endif
#ifndef CKM_DES_KEY_GEN
/** DES key generation. */
#define CKM_DES_KEY_GEN 0x00000120UL
#endif
#ifndef CKM_DES_ECB
/** DES in ECB mode. */
#define CKM_DES_ECB 0x00000121UL
#endif
#ifndef CKM_DES_CBC
/** DES in CBC mode (parameter: the 8-byte IV). */
#define CKM_DES_CBC 0x00000122UL
#endif
#ifndef CKM_DES_CBC_PAD
/** DES in CBC mode with PKCS#7 padding (parameter: the 8-byte IV). */
#define CKM_DES_CBC_PAD 0x00000125UL
#endif
#ifndef CKM_DES2_KEY_GEN
/** Two-key triple-DES key generation (no key class here). */
#define CKM_DES2_KEY_GEN 0x00000130UL
#endif
#ifndef CKM_DES3_KEY_GEN
/** Three-key triple-DES key generation. */
#define CKM_DES3_KEY_GEN 0x00000131UL
#endif
#ifndef CKM_DES3_ECB
/** Triple DES in ECB mode. */
#define CKM_DES3_ECB 0x00000132UL
#endif
#ifndef CKM_DES3_CBC
/** Triple DES in CBC mode (parameter: the 8-byte IV). */
#define CKM_DES3_CBC 0x00000133UL
#endif
#ifndef CKM_DES3_CBC_PAD
/** Triple DES in CBC mode with PKCS#7 padding (parameter: the 8-byte IV). */
#define CKM_DES3_CBC_PAD 0x00000136UL
#endif
#ifndef CKM_DES_OFB64
/** DES in OFB mode, 64-bit feedback (the PKCS#11 number). */
#define CKM_DES_OFB64 0x00000150UL
#endif
#ifndef CKM_DES_OFB8
/** DES in OFB mode, 8-bit feedback (the PKCS#11 number). */
#define CKM_DES_OFB8 0x00000151UL
#endif
#ifndef CKM_DES_CFB64
/** DES in CFB mode, 64-bit feedback (the PKCS#11 number). */
#define CKM_DES_CFB64 0x00000152UL
#endif
#ifndef CKM_DES_CFB8
/** DES in CFB mode, 8-bit feedback (the PKCS#11 number). */
#define CKM_DES_CFB8 0x00000153UL
#endif
#ifndef CKM_MD2
/** The MD2 digest. */
#define CKM_MD2 0x00000200UL
#endif
#ifndef CKM_MD5
/** The MD5 digest. */
#define CKM_MD5 0x00000210UL
#endif
#ifndef CKM_SHA_1
/** The SHA-1 digest. */
#define CKM_SHA_1 0x00000220UL
#endif
#ifndef CKM_SHA256
/** The SHA-256 digest. */
#define CKM_SHA256 0x00000250UL
#endif
#ifndef CKM_SHA384
/** The SHA-384 digest. */
#define CKM_SHA384 0x00000260UL
#endif
#ifndef CKM_SHA512
/** The SHA-512 digest. */
#define CKM_SHA512 0x00000270UL
#endif
#ifndef CKM_GENERIC_SECRET_KEY_GEN
/** Generic secret key generation (here: a 16-byte AES key). */
#define CKM_GENERIC_SECRET_KEY_GEN 0x00000350UL
#endif
#ifndef CKM_AES_KEY_GEN
/** AES key generation. */
#define CKM_AES_KEY_GEN 0x00001080UL
#endif
#ifndef CKM_AES_ECB
/** AES in ECB mode. */
#define CKM_AES_ECB 0x00001081UL
#endif
#ifndef CKM_AES_CBC
/** AES in CBC mode (parameter: the 16-byte IV). */
#define CKM_AES_CBC 0x00001082UL
#endif
#ifndef CKM_AES_CBC_PAD
/** AES in CBC mode with PKCS#7 padding (parameter: the 16-byte IV). */
#define CKM_AES_CBC_PAD 0x00001085UL
#endif
/* Vendor mechanisms: recognised by key generation, without a key class. */
/** Vendor key generation A: recognised by key generation, without a key class. */
#define CKM_VENDOR_A_KEY_GEN 0x80000021UL
/** Vendor key generation B: recognised by key generation, without a key class. */
#define CKM_VENDOR_B_KEY_GEN 0x80000029UL

/* ---------------------------------------------------------------- key types */
#ifndef CKK_RC2
/** Key type RC2. */
#define CKK_RC2 0x00000011UL
#endif
#ifndef CKK_RC4
/** Key type RC4. */
#define CKK_RC4 0x00000012UL
#endif
#ifndef CKK_DES
/** Key type DES. */
#define CKK_DES 0x00000013UL
#endif
#ifndef CKK_DES2
/** Key type two-key triple DES. */
#define CKK_DES2 0x00000014UL
#endif
#ifndef CKK_DES3
/** Key type three-key triple DES. */
#define CKK_DES3 0x00000015UL
#endif
#ifndef CKK_AES
/** Key type AES. */
#define CKK_AES 0x0000001FUL
#endif
/** Vendor key type A. */
#define CKK_VENDOR_A 0x80000021UL
/** Vendor key type B. */
#define CKK_VENDOR_B 0x80000028UL

#endif /* HOSTCRYPT_TYPES_H */
