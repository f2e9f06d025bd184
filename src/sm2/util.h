// Byte and number helpers of the SM2 layer: hex text, fixed-width big-endian
// fields, the SM2 key derivation function and the random scalar draw.
#pragma once

#include <openssl/bn.h>

#include <cstddef>
#include <cstdint>

#include "hostcrypt/sm3.h"

namespace hc {

// Writes the 32 bytes at `src` as 64 uppercase hex digits and a NUL (65 bytes).
void bytes_to_hex(char dest[65], const uint8_t src[32]);

// Writes `number` big-endian right-aligned in `width` bytes (leading bytes
// zero).  Returns the count of number bytes written; 0 and nothing written
// when width > 64 or the number does not fit.
int bn_to_fixed(int width, const BIGNUM* number, uint8_t* dest);

// Writes `number` (below 2^256) into a 32-byte field; false if it does not fit.
bool bn_write_fixed32(const BIGNUM* number, uint8_t dest[32]);

// The key derivation function of GM/T 0003.4 with SM3, produced one 32-byte
// block at a time: block ct = SM3(Z || ct) for ct = 1, 2, ...  Z is absorbed
// once; when Z is exactly one block long (x2 || y2) its compression is shared
// by every block.
class Sm2Kdf {
  public:
    Sm2Kdf(const uint8_t* z, uint32_t zLength);
    ~Sm2Kdf();
    Sm2Kdf(const Sm2Kdf&) = delete;
    Sm2Kdf& operator=(const Sm2Kdf&) = delete;
    // Writes the next 32 key bytes.
    void NextBlock(uint8_t out[32]);

  private:
    sm3_context base_;
    uint32_t counter_ = 1;
};

// The whole KDF output for klen bits: a new buffer of ceil(klen / 256) * 32
// bytes (release with CRYPTO_free) of which the caller uses klen / 8; null for
// klen = 0 or when allocation fails.  Z needs no spare bytes after it.
uint8_t* sm2_kdf(const uint8_t* z, uint32_t zLength, uint32_t klenBits);

// Draws k uniformly from [1, n - 1] (by rejection) into 32 bytes, big-endian.
// False when the random generator fails.
bool random_scalar(uint8_t dest[32]);

// The order n of the recommended curve, big-endian.
extern const uint8_t kSm2OrderBytes[32];

}  // namespace hc
