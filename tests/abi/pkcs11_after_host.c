/* SPDX-License-Identifier: Apache-2.0 */
/*
 * hostcrypt.h first, then a PKCS#11 header that spells its constants the way
 * the OASIS pkcs11t.h does (0x%08XUL).  hostcrypt spells its own definitions
 * identically, so the second definition is a benign redefinition and this unit
 * compiles with -Werror.  (A header with other spellings, such as (0UL), has to
 * come first, as in pkcs11_host.c.)
 */
#include <hostcrypt/hostcrypt.h>

#define CKR_OK                        0x00000000UL
#define CKR_HOST_MEMORY               0x00000002UL
#define CKR_GENERAL_ERROR             0x00000005UL
#define CKR_ARGUMENTS_BAD             0x00000007UL
#define CKR_ATTRIBUTE_TYPE_INVALID    0x00000012UL
#define CKR_DATA_LEN_RANGE            0x00000021UL
#define CKR_ENCRYPTED_DATA_INVALID    0x00000040UL
#define CKR_ENCRYPTED_DATA_LEN_RANGE  0x00000041UL
#define CKR_FUNCTION_NOT_SUPPORTED    0x00000054UL
#define CKR_KEY_HANDLE_INVALID        0x00000060UL
#define CKR_KEY_SIZE_RANGE            0x00000062UL
#define CKR_KEY_TYPE_INCONSISTENT     0x00000063UL
#define CKR_MECHANISM_INVALID         0x00000070UL
#define CKR_MECHANISM_PARAM_INVALID   0x00000071UL
#define CKR_OPERATION_NOT_INITIALIZED 0x00000091UL
#define CKR_SIGNATURE_INVALID         0x000000C0UL
#define CKR_BUFFER_TOO_SMALL          0x00000150UL

#define CKK_RC2  0x00000011UL
#define CKK_RC4  0x00000012UL
#define CKK_DES  0x00000013UL
#define CKK_DES2 0x00000014UL
#define CKK_DES3 0x00000015UL
#define CKK_AES  0x0000001FUL

#define CKM_RSA_PKCS_KEY_PAIR_GEN  0x00000000UL
#define CKM_RSA_PKCS               0x00000001UL
#define CKM_RSA_X_509              0x00000003UL
#define CKM_MD2_RSA_PKCS           0x00000004UL
#define CKM_MD5_RSA_PKCS           0x00000005UL
#define CKM_SHA1_RSA_PKCS          0x00000006UL
#define CKM_SHA256_RSA_PKCS        0x00000040UL
#define CKM_SHA384_RSA_PKCS        0x00000041UL
#define CKM_SHA512_RSA_PKCS        0x00000042UL
#define CKM_RC2_KEY_GEN            0x00000100UL
#define CKM_RC2_ECB                0x00000101UL
#define CKM_RC2_CBC                0x00000102UL
#define CKM_RC2_CBC_PAD            0x00000105UL
#define CKM_RC4_KEY_GEN            0x00000110UL
#define CKM_RC4                    0x00000111UL
#define CKM_DES_KEY_GEN            0x00000120UL
#define CKM_DES_ECB                0x00000121UL
#define CKM_DES_CBC                0x00000122UL
#define CKM_DES_CBC_PAD            0x00000125UL
#define CKM_DES2_KEY_GEN           0x00000130UL
#define CKM_DES3_KEY_GEN           0x00000131UL
#define CKM_DES3_ECB               0x00000132UL
#define CKM_DES3_CBC               0x00000133UL
#define CKM_DES3_CBC_PAD           0x00000136UL
#define CKM_DES_OFB64              0x00000150UL
#define CKM_DES_OFB8               0x00000151UL
#define CKM_DES_CFB64              0x00000152UL
#define CKM_DES_CFB8               0x00000153UL
#define CKM_MD2                    0x00000200UL
#define CKM_MD5                    0x00000210UL
#define CKM_SHA_1                  0x00000220UL
#define CKM_SHA256                 0x00000250UL
#define CKM_SHA384                 0x00000260UL
#define CKM_SHA512                 0x00000270UL
#define CKM_GENERIC_SECRET_KEY_GEN 0x00000350UL
#define CKM_AES_KEY_GEN            0x00001080UL
#define CKM_AES_ECB                0x00001081UL
#define CKM_AES_CBC                0x00001082UL
#define CKM_AES_CBC_PAD            0x00001085UL

int main(void) { return Ex_DelKey(0) == CKR_ARGUMENTS_BAD ? 0 : 1; }
