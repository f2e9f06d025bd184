// The final padding of the 64-byte-block hashes (MD5, SHA-1), computed from the
// byte counter of a caller's context.  The finish functions absorb these bytes
// like message bytes, so that the counter includes them and the partial block
// is empty afterwards: a later update continues the hash of
// message || padding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hc::legacy {

enum class LengthOrder { kLittleEndian, kBigEndian };

// Writes 0x80, zeros up to 56 mod 64, then the message length in bits as eight
// bytes, to `out`; returns how many bytes were written (9 to 72).
inline std::size_t MakeFinalPadding(const uint32_t total[2], LengthOrder order, uint8_t out[72]) {
    const uint32_t used = total[0] & 0x3F;
    const std::size_t zeros_and_marker = used < 56 ? 56 - used : 120 - used;
    out[0] = 0x80;
    for (std::size_t i = 1; i < zeros_and_marker; ++i) out[i] = 0;
    const uint32_t high = (total[0] >> 29) | (total[1] << 3);
    const uint32_t low = total[0] << 3;
    uint8_t* len = out + zeros_and_marker;
    for (int i = 0; i < 4; ++i) {
        const uint8_t lo = static_cast<uint8_t>(low >> (8 * i));
        const uint8_t hi = static_cast<uint8_t>(high >> (8 * i));
        if (order == LengthOrder::kLittleEndian) {
            len[i] = lo;
            len[4 + i] = hi;
        } else {
            len[7 - i] = lo;
            len[3 - i] = hi;
        }
    }
    return zeros_and_marker + 8;
}

}  // namespace hc::legacy
