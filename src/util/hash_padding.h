// SPDX-License-Identifier: Apache-2.0
// The final padding of the Merkle-Damgard hashes (MD5, SHA-1, SHA-2): 0x80,
// zeros, and the message length in bits.  hostcrypt finishes a hash by
// absorbing these bytes like message bytes, so that the running state after
// a finish is the standard hash of message || padding, on any backend: later
// updates continue from there, as the digest objects and the md5*/sha1*
// exports promise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hc {

enum class LengthOrder { kLittleEndian, kBigEndian };

// The longest padding: a full block plus the length field (SHA-384/512).
constexpr std::size_t kMaxHashPadding = 128 + 16;

// Writes the padding of a message of bitsHigh:bitsLow bits for a hash with
// `block`-byte blocks (64 or 128) and a `lengthField`-byte length (8 or 16,
// its upper 8 bytes taken from bitsHigh) to `out`; returns its size.
inline std::size_t MakeHashPadding(uint64_t bitsLow, uint64_t bitsHigh, std::size_t block,
                                   std::size_t lengthField, LengthOrder order,
                                   uint8_t out[kMaxHashPadding]) {
    const std::size_t used = static_cast<std::size_t>((bitsLow >> 3) % block);
    const std::size_t room = block - lengthField;
    const std::size_t markerAndZeros = used < room ? room - used : block + room - used;
    out[0] = 0x80;
    for (std::size_t i = 1; i < markerAndZeros; ++i) out[i] = 0;
    uint8_t* len = out + markerAndZeros;
    for (std::size_t i = 0; i < lengthField; ++i) {
        // Byte i of the length counted from the least significant end.
        const uint64_t word = i < 8 ? bitsLow : bitsHigh;
        const auto byte = static_cast<uint8_t>(word >> (8 * (i % 8)));
        len[order == LengthOrder::kLittleEndian ? i : lengthField - 1 - i] = byte;
    }
    return markerAndZeros + lengthField;
}

}  // namespace hc
