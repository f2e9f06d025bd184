/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: the SM3 hash (GM/T 0004-2012), streamed through a caller-owned
 * context record.
 *
 * A digest is started with _sm3_digestinit (declared in hostcrypt/sm2.h: it
 * leaves the SM2 identity digest Z already absorbed), fed with
 * _sm3_digestupdate and finished with _sm3_digestfinal, or with _sm3_digest,
 * which feeds a last piece and finishes in one call.  Results are PKCS#11
 * result codes.
 *
 * One context takes at most 536,870,911 bytes in all (the bit counter is 32
 * bits wide, and the 32 bytes of Z count too): an update that would go past
 * that is refused with CKR_GENERAL_ERROR and absorbs nothing.  A context
 * whose block_used is 64 or more (never started, or overwritten) is refused
 * by the three calls below with CKR_GENERAL_ERROR; nothing is changed or
 * written.
 */
#ifndef HOSTCRYPT_SM3_H
#define HOSTCRYPT_SM3_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

/** Length of an SM3 digest in bytes. */
#define SM3_DIGEST_LENGTH 32

/**
 * The SM3 context record, 104 bytes, owned by the caller.  32-bit fields are in
 * the platform's byte order (little-endian on every supported target).
 */
typedef struct sm3_context {
    uint32_t state[8];   /**< chaining value, words A..H */
    uint8_t block[64];   /**< bytes of the block not yet compressed, in message order */
    uint32_t bit_count;  /**< message bits absorbed in compressed blocks */
    uint32_t block_used; /**< valid bytes in block, 0..63 between calls */
} sm3_context;

HOSTCRYPT_STATIC_ASSERT(sizeof(sm3_context) == 104, "sm3_context is 104 bytes");
HOSTCRYPT_STATIC_ASSERT(offsetof(sm3_context, block) == 32, "sm3_context.block at 32");
HOSTCRYPT_STATIC_ASSERT(offsetof(sm3_context, bit_count) == 96, "sm3_context.bit_count at 96");
HOSTCRYPT_STATIC_ASSERT(offsetof(sm3_context, block_used) == 100, "sm3_context.block_used at 100");

/**
 * Absorbs `length` bytes at `data` into `ctx`.
 * CKR_OK: absorbed.  CKR_GENERAL_ERROR: `ctx` or `data` is NULL, or the bytes
 * would take the context past its length limit; nothing is absorbed then.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL _sm3_digestupdate(sm3_context* ctx, const uint8_t* data,
                                                      uint32_t length);

/**
 * Finishes the digest.  Writes 32 to *outLen; when `out` is not NULL, writes
 * the 32-byte digest to `out` and leaves `ctx` spent.  With `out` NULL the call
 * only reports the length and leaves `ctx` untouched.
 * CKR_OK, or CKR_GENERAL_ERROR when `ctx` or `outLen` is NULL (nothing done).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL _sm3_digestfinal(sm3_context* ctx, uint8_t* out,
                                                     int32_t* outLen);

/**
 * Absorbs a last piece and finishes: writes 32 to *outLen and, when `out` is
 * not NULL, absorbs `length` bytes at `data` and writes the digest to `out`.
 * With `out` NULL only the length is reported (data is ignored, `ctx` untouched).
 * CKR_OK; CKR_GENERAL_ERROR when `ctx` or `data` is NULL or the piece would
 * pass the length limit (nothing absorbed, nothing finished);
 * CKR_ARGUMENTS_BAD when `outLen` is NULL.
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL _sm3_digest(sm3_context* ctx, const uint8_t* data,
                                                uint32_t length, uint8_t* out, int32_t* outLen);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_SM3_H */
