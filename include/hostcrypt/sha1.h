/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: SHA-1 (FIPS 180) under the names and with the context record that
 * hosts of the linked crypto library's 0.x generation call directly.
 *
 * The caller allocates the context; it holds the whole running state, so a
 * context may be copied to fork a hash.  Lengths are signed 32-bit: zero or a
 * negative length absorbs nothing.  A null context or a null output makes a
 * call do nothing; a null input with a positive length absorbs nothing.
 */
#ifndef HOSTCRYPT_SHA1_H
#define HOSTCRYPT_SHA1_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

/** SHA-1 context: 220 bytes, no padding, the same on every platform. */
typedef struct sha1_context {
    uint32_t total[2];        /**< bytes absorbed: low word, then its overflow count */
    uint32_t state[5];        /**< chaining value */
    unsigned char buffer[64]; /**< partial block: the first total[0] % 64 bytes are in use */
    unsigned char ipad[64];   /**< HMAC inner pad: never read or written by these functions */
    unsigned char opad[64];   /**< HMAC outer pad: likewise */
} sha1_context;

HOSTCRYPT_STATIC_ASSERT(sizeof(sha1_context) == 220, "sha1_context is 220 bytes");
HOSTCRYPT_STATIC_ASSERT(offsetof(sha1_context, buffer) == 28, "sha1_context.buffer at 28");
HOSTCRYPT_STATIC_ASSERT(offsetof(sha1_context, ipad) == 92, "sha1_context.ipad at 92");

/** Starts a hash: total = 0, state = the SHA-1 initial value.  buffer, ipad, opad untouched. */
HOSTCRYPT_API void HOSTCRYPT_CALL sha1_starts(sha1_context* ctx);

/** Absorbs ilen bytes of input (nothing when ilen <= 0). */
HOSTCRYPT_API void HOSTCRYPT_CALL sha1_update(sha1_context* ctx, const unsigned char* input,
                                              int32_t ilen);

/**
 * Pads, and writes the 20-byte digest to output.  The context is not
 * restarted: the padding and the length field count as absorbed bytes, so
 * later updates continue from there (call sha1_starts to hash a new message).
 */
HOSTCRYPT_API void HOSTCRYPT_CALL sha1_finish(sha1_context* ctx, unsigned char output[20]);

/** Writes the SHA-1 digest of ilen bytes (none when ilen <= 0) to output, on a context of its own.
 */
HOSTCRYPT_API void HOSTCRYPT_CALL sha1(const unsigned char* input, int32_t ilen,
                                       unsigned char output[20]);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_SHA1_H */
