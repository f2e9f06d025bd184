// SPDX-License-Identifier: Apache-2.0
// A uniform draw below a public bound: rejection, not reduction, so that no
// value of the range is more likely than another.
#include "random/random.h"
#include "util/declassify.h"
#include "util/wipe.h"

namespace hc {

uint8_t InRangeMask(const uint8_t* value, const uint8_t* bound, uint32_t len) {
    // value - bound, from the least significant byte: a borrow out of the top
    // byte means value < bound.
    unsigned borrow = 0;
    unsigned any = 0;
    for (uint32_t i = len; i-- > 0;) {
        borrow = ((static_cast<unsigned>(value[i]) - bound[i] - borrow) >> 8) & 1u;
        any |= value[i];
    }
    const unsigned nonzero = ((any - 1u) >> 8 & 1u) ^ 1u;  // any is at most 0xFF
    return static_cast<uint8_t>(0u - (borrow & nonzero));
}

bool FillRandomBelow(uint8_t* out, const uint8_t* bound, uint32_t len) {
    if (out == nullptr || bound == nullptr || len == 0) return false;
    // The bound's leading zero bytes and the unused high bits of its first
    // nonzero byte are zero in every draw (the bound is public).
    uint32_t top = 0;
    while (top < len && bound[top] == 0) ++top;
    const bool empty = top == len || (top == len - 1 && bound[top] < 2);
    uint8_t topMask = 0xFF;
    if (!empty)
        while ((topMask >> 1) >= bound[top]) topMask = static_cast<uint8_t>(topMask >> 1);
    // Each draw is accepted with probability above 1/2: 128 rejections in a
    // row mean a broken generator, not bad luck.
    for (int attempt = 0; !empty && attempt < 128; ++attempt) {
        SecureWipe(out, top);
        if (FillRandom(out + top, len - top) != len - top) break;
        out[top] &= topMask;
        if (DeclassifyValue(InRangeMask(out, bound, len)) != 0) return true;
    }
    SecureWipe(out, len);
    return false;
}

}  // namespace hc
