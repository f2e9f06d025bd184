// SPDX-License-Identifier: Apache-2.0
// OpenSSL big numbers written into fixed big-endian fields, for the curve
// model (ec_param) and its point records.
#pragma once

#include <openssl/bn.h>

#include <cstdint>

namespace hc {

// Writes `number` big-endian right-aligned in `width` bytes (leading bytes
// zero).  Returns the count of number bytes written; 0 and nothing written
// when width > 64 or the number does not fit.
int bn_to_fixed(int width, const BIGNUM* number, uint8_t* dest);

// Writes `number` (below 2^256) into a 32-byte field; false if it does not fit.
bool bn_write_fixed32(const BIGNUM* number, uint8_t dest[32]);

}  // namespace hc
