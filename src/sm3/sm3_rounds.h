// SPDX-License-Identifier: Apache-2.0
// The pieces that the compiled forms of the SM3 compression share: the
// rotations, the permutations P0 and P1, the big-endian word load and the
// table of round constants T(j) <<< (j mod 32).
#pragma once

#include <cstdint>

#include "sm3/sm3_constants.h"

namespace hc::sm3 {

#define HC_SM3_INLINE inline __attribute__((always_inline))

HC_SM3_INLINE uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> ((32 - n) & 31)); }
HC_SM3_INLINE uint32_t P0(uint32_t x) { return x ^ Rotl(x, 9) ^ Rotl(x, 17); }
HC_SM3_INLINE uint32_t P1(uint32_t x) { return x ^ Rotl(x, 15) ^ Rotl(x, 23); }
HC_SM3_INLINE uint32_t LoadBigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

struct RoundConstants {
    uint32_t t[64];
    constexpr RoundConstants() : t() {
        for (unsigned j = 0; j < 64; ++j) t[j] = sm3::RoundConstant(j);
    }
};
inline constexpr RoundConstants kT;

}  // namespace hc::sm3
