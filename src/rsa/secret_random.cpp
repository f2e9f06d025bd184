// SPDX-License-Identifier: Apache-2.0
#include "rsa/secret_random.h"

#include <cstring>

#include "digest/hash_backend.h"
#include "random/random.h"
#include "util/wipe.h"

namespace hc {
namespace rsa {

bool SecretRandomBytes(uint8_t* out, uint32_t len) {
    const digest::HashBackend& sha256 = digest::kSha256Backend;
    uint8_t seed[kSecretSeedLen];
    if (len == 0 || FillRandom(seed, sizeof seed) != sizeof seed) {
        SecureWipe(seed, sizeof seed);
        return false;
    }
    alignas(8) uint8_t state[digest::kHashStateBytes];
    uint8_t block[32];
    for (uint32_t offset = 0, counter = 0; offset < len; offset += sizeof block, ++counter) {
        const uint8_t number[4] = {
            static_cast<uint8_t>(counter >> 24), static_cast<uint8_t>(counter >> 16),
            static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter)};
        sha256.init(state);
        sha256.update(state, seed, sizeof seed);
        sha256.update(state, number, sizeof number);
        sha256.final(state, block);
        const uint32_t n = len - offset < sizeof block ? len - offset : sizeof block;
        std::memcpy(out + offset, block, n);
    }
    SecureWipe(seed, sizeof seed);
    SecureWipe(state, sizeof state);
    SecureWipe(block, sizeof block);
    return true;
}

}  // namespace rsa
}  // namespace hc
