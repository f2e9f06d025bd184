// SPDX-License-Identifier: Apache-2.0
#include "cipher/padding.h"

#include <cstring>

#include "util/declassify.h"

namespace hc {
namespace cipher {

void WritePad(uint8_t* out, uint32_t padLen) { std::memset(out, static_cast<int>(padLen), padLen); }

namespace {

// All ones when a < b, else 0 (both below 2^31).
uint32_t MaskLess(uint32_t a, uint32_t b) { return 0u - ((a - b) >> 31); }

}  // namespace

bool UnpaddedLength(const uint8_t* data, uint32_t n, uint32_t unit, uint32_t* pPlainLen) {
    // The lengths are public; the bytes are secret.
    if (unit == 0 || unit > kMaxPadUnit || n < unit) return false;
    const uint8_t* last = data + (n - unit);
    const uint32_t v = last[unit - 1];
    // 1 <= v <= unit, and every one of the last v bytes holds v: the loop
    // visits every byte of the last unit whatever v is, and folds each
    // difference into one word without a branch or an index on the bytes.
    uint32_t bad = MaskLess(v, 1) | MaskLess(unit, v);
    for (uint32_t i = 0; i < unit; ++i) {
        const uint32_t inPad = MaskLess(i, v);
        bad |= inPad & (last[unit - 1 - i] ^ v);
    }
    // Only the verdict and, when it is good, the plaintext length become
    // public.
    const uint32_t good = hc::DeclassifyValue(1u & ((bad - 1) >> 31) & ~(bad >> 31));
    if (good == 0) return false;
    *pPlainLen = n - hc::DeclassifyValue(v);
    return true;
}

}  // namespace cipher
}  // namespace hc
