// SPDX-License-Identifier: Apache-2.0
// The random bytes of the RSA secrets: the PKCS#1 v1.5 encryption padding and
// the blinding values of the private operation.  A block's padding needs some
// 150 to 250 bytes, fresh blinding two draws of some 136; drawing each byte
// from the library's generator costs more than the public-key operation itself
// (the generator's HAVEGE words are the price).  So each request draws
// kSecretSeedLen bytes from that generator (FillRandom: HAVEGE words XORed
// with the kernel's bytes) and expands them with SHA-256 in counter mode,
// SHA-256(seed || 32-bit block number).  The seed is drawn afresh for every
// request and wiped after it: nothing survives a call, a forked child (whose
// draws differ from its parent's) never repeats its parent's values, and
// nothing here goes through OpenSSL's random functions, which honour whatever
// random method or engine the host process installed.
#pragma once

#include <cstdint>

namespace hc {
namespace rsa {

constexpr uint32_t kSecretSeedLen = 32;

// Fills `len` bytes (len > 0); false when the generator fails.
bool SecretRandomBytes(uint8_t* out, uint32_t len);

}  // namespace rsa
}  // namespace hc
