// SPDX-License-Identifier: Apache-2.0
// The key derivation function of GM/T 0003.4 with SM3.
#pragma once

#include <cstdint>

#include "hostcrypt/sm3.h"

namespace hc {

// The KDF produced one 32-byte block at a time: block ct = SM3(Z || ct) for
// ct = 1, 2, ...  Z is absorbed once; when Z is exactly one block long
// (x2 || y2) its compression is shared by every block.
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
// bytes (release with OPENSSL_free) of which the caller uses klen / 8; null
// for klen = 0 or when allocation fails.  Z needs no spare bytes after it.
uint8_t* sm2_kdf(const uint8_t* z, uint32_t zLength, uint32_t klenBits);

}  // namespace hc
