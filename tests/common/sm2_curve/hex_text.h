// SPDX-License-Identifier: Apache-2.0
// Hex text of a 32-byte number, the form in which keys enter the curve
// model's key record (sm2_ec_key_set_private).  Not for secrets on a
// timing-sensitive path: the digit table is indexed by the bytes.
#pragma once

#include <cstdint>

namespace hc {

// Writes the 32 bytes at `src` as 64 uppercase hex digits and a NUL (65 bytes).
void bytes_to_hex(char dest[65], const uint8_t src[32]);

}  // namespace hc
