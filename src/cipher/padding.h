// SPDX-License-Identifier: Apache-2.0
// PKCS#7 padding (which mechanisms pad is in the mechanism table).
#pragma once

#include <cstdint>

namespace hc {
namespace cipher {

// The pad for `count` bytes in units of `unit`: between 1 and `unit` bytes.
inline uint32_t PadLength(uint64_t count, uint32_t unit) {
    return unit - static_cast<uint32_t>(count % unit);
}

// Writes the pad of `padLen` bytes, each holding `padLen`.
void WritePad(uint8_t* out, uint32_t padLen);

// The largest unit the padded mechanisms use (AES).
constexpr uint32_t kMaxPadUnit = 16;

// The plaintext length of a decrypted run of `n` bytes: needs n >= unit, a
// last byte v with 1 <= v <= unit, and each of the last v bytes equal to v
// (PKCS#7, RFC 5652 6.3).  False when the padding is not valid.  Runs in time
// independent of the bytes: only the verdict and the length are declassified.
bool UnpaddedLength(const uint8_t* data, uint32_t n, uint32_t unit, uint32_t* pPlainLen);

}  // namespace cipher
}  // namespace hc
