/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: MD5 (RFC 1321) under the names and with the context record that
 * hosts of the linked crypto library's 0.x generation call directly.
 *
 * The caller allocates the context; it holds the whole running state, so a
 * context may be copied to fork a hash.  Lengths are signed 32-bit: zero or a
 * negative length absorbs nothing.  A null context or a null output makes a
 * call do nothing; a null input with a positive length absorbs nothing.
 */
#ifndef HOSTCRYPT_MD5_H
#define HOSTCRYPT_MD5_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

/** MD5 context: 216 bytes, no padding, the same on every platform. */
typedef struct md5_context {
    uint32_t total[2];        /**< bytes absorbed: low word, then its overflow count */
    uint32_t state[4];        /**< chaining value */
    unsigned char buffer[64]; /**< partial block: the first total[0] % 64 bytes are in use */
    unsigned char ipad[64];   /**< HMAC inner pad: never read or written by these functions */
    unsigned char opad[64];   /**< HMAC outer pad: likewise */
} md5_context;

HOSTCRYPT_STATIC_ASSERT(sizeof(md5_context) == 216, "md5_context is 216 bytes");
HOSTCRYPT_STATIC_ASSERT(offsetof(md5_context, buffer) == 24, "md5_context.buffer at 24");
HOSTCRYPT_STATIC_ASSERT(offsetof(md5_context, ipad) == 88, "md5_context.ipad at 88");

/** Starts a hash: total = 0, state = the MD5 initial value.  buffer, ipad, opad untouched. */
HOSTCRYPT_API void HOSTCRYPT_CALL md5_starts(md5_context* ctx);

/** Absorbs ilen bytes of input (nothing when ilen <= 0). */
HOSTCRYPT_API void HOSTCRYPT_CALL md5_update(md5_context* ctx, const unsigned char* input,
                                             int32_t ilen);

/**
 * Pads, and writes the 16-byte digest to output.  The context is not
 * restarted: the padding and the length field count as absorbed bytes, so
 * later updates continue from there (call md5_starts to hash a new message).
 */
HOSTCRYPT_API void HOSTCRYPT_CALL md5_finish(md5_context* ctx, unsigned char output[16]);

/** Writes the MD5 digest of ilen bytes (none when ilen <= 0) to output, on a context of its own. */
HOSTCRYPT_API void HOSTCRYPT_CALL md5(const unsigned char* input, int32_t ilen,
                                      unsigned char output[16]);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_MD5_H */
