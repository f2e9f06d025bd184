// SPDX-License-Identifier: Apache-2.0
#include "rsa/pkcs1_blocks.h"

#include <cstring>

#include "rsa/rsa_key_context.h"
#include "rsa/secret_random.h"
#include "util/declassify.h"
#include "util/wipe.h"

namespace hc {
namespace rsa {

void BuildType1Block(const uint8_t* data, uint32_t dataLen, uint8_t* block, uint32_t k) {
    const uint32_t ffCount = k - dataLen - 3;
    block[0] = 0x00;
    block[1] = 0x01;
    std::memset(block + 2, 0xFF, ffCount);
    block[2 + ffCount] = 0x00;
    if (dataLen != 0) std::memcpy(block + 3 + ffCount, data, dataLen);
}

bool BuildType2Block(const uint8_t* data, uint32_t dataLen, uint8_t* block, uint32_t k) {
    const uint32_t padLen = k - dataLen - 3;
    // One draw of the padding and a reserve that replaces its zero bytes; a
    // zero byte has chance 1/256, so the reserve runs out with a chance far
    // below 2^-100 and a further draw is almost never made.  The bytes come
    // from a seed drawn for this block (secret_random.h).
    uint8_t draw[kMaxComponentLen + 64];
    const uint32_t drawLen = padLen + 64;
    uint32_t filled = 0;
    while (filled < padLen) {
        if (!SecretRandomBytes(draw, drawLen)) {
            SecureWipe(draw, sizeof draw);
            return false;
        }
        for (uint32_t i = 0; i < drawLen && filled < padLen; ++i)
            if (draw[i] != 0) block[2 + filled++] = draw[i];
    }
    SecureWipe(draw, sizeof draw);
    block[0] = 0x00;
    block[1] = 0x02;
    block[2 + padLen] = 0x00;
    if (dataLen != 0) std::memcpy(block + 3 + padLen, data, dataLen);
    return true;
}

namespace {

// Masks of all ones or all zeros, computed without branches.
uint32_t MaskIfZero(uint32_t x) { return 0u - (((x | (0u - x)) >> 31) ^ 1u); }
// a < b for a, b below 2^31.
uint32_t MaskIfLess(uint32_t a, uint32_t b) { return 0u - ((a - b) >> 31); }
uint32_t Select(uint32_t mask, uint32_t a, uint32_t b) { return (mask & a) | (~mask & b); }

// The separator may stand at index 10 at the earliest: 00 02 and eight
// nonzero padding bytes before it.
constexpr uint32_t kFirstSeparatorIndex = 10;

}  // namespace

bool UnpadDecryptedBlock(const uint8_t* m, uint32_t k, uint8_t* out, uint32_t capacity,
                         uint32_t* pulMessageLen) {
    // A message never exceeds k bytes, so a larger capacity changes nothing;
    // clamping keeps every quantity below 2^31 for the mask arithmetic.
    if (capacity > k) capacity = k;
    uint32_t good = MaskIfZero(m[0]) & MaskIfZero(m[1] ^ 0x02u);
    // The index of the first 00 from index 2 on, found by a full scan.
    uint32_t searching = ~0u, separator = 0;
    for (uint32_t i = 2; i < k; ++i) {
        const uint32_t isZero = MaskIfZero(m[i]);
        separator = Select(searching & isZero, i, separator);
        searching &= ~isZero;
    }
    good &= ~searching;
    good &= ~MaskIfLess(separator, kFirstSeparatorIndex);
    const uint32_t messageLen = k - separator - 1;
    good &= ~MaskIfLess(capacity, messageLen);
    if (DeclassifyValue(good) == 0) return false;
    const uint32_t len = DeclassifyValue(messageLen);
    if (len != 0) std::memcpy(out, m + (k - len), len);
    *pulMessageLen = len;
    return true;
}

uint32_t FindType1Message(const uint8_t* m, uint32_t k) {
    if (k < 3 || m[0] != 0x00 || m[1] != 0x01) return 0;
    uint32_t i = 2;
    while (i < k - 1 && m[i] == 0xFF) ++i;
    if (m[i] != 0x00) return 0;
    return i + 1;
}

bool EqualBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
    uint8_t diff = 0;
    for (uint32_t i = 0; i < n; ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace rsa
}  // namespace hc
