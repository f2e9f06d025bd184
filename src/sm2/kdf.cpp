// SPDX-License-Identifier: Apache-2.0
#include "sm2/kdf.h"

#include <openssl/crypto.h>

#include <cstddef>

#include "sm3/sm3.h"
#include "util/wipe.h"

namespace hc {

Sm2Kdf::Sm2Kdf(const uint8_t* z, uint32_t zLength) {
    sm3_start(&base_);
    sm3_absorb(&base_, z, zLength);
}

Sm2Kdf::~Sm2Kdf() { SecureWipe(&base_, sizeof(base_)); }

void Sm2Kdf::NextBlock(uint8_t out[32]) {
    sm3_context ctx = base_;
    const uint8_t ct[4] = {static_cast<uint8_t>(counter_ >> 24),
                           static_cast<uint8_t>(counter_ >> 16),
                           static_cast<uint8_t>(counter_ >> 8), static_cast<uint8_t>(counter_)};
    ++counter_;
    sm3_absorb(&ctx, ct, 4);
    sm3_finish(&ctx, out);
    SecureWipe(&ctx, sizeof(ctx));
}

uint8_t* sm2_kdf(const uint8_t* z, uint32_t zLength, uint32_t klenBits) {
    if (klenBits == 0) return nullptr;
    const std::size_t blocks = (std::size_t{klenBits} + 255) / 256;
    auto* out = static_cast<uint8_t*>(OPENSSL_malloc(blocks * 32));
    if (out == nullptr) return nullptr;
    Sm2Kdf kdf(z, zLength);
    for (std::size_t i = 0; i < blocks; ++i) kdf.NextBlock(out + 32 * i);
    return out;
}

}  // namespace hc
