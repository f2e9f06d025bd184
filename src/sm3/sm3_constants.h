// SPDX-License-Identifier: Apache-2.0
// The SM3 round constants, shared by the forms of the compression function.
#pragma once

#include <cstdint>

namespace hc::sm3 {

// T(j) <<< (j mod 32), the constant that round j adds inside SS1 (GM/T 0004):
// T(j) = 79CC4519 for rounds 0..15 and 7A879D8A for rounds 16..63.
constexpr uint32_t RoundConstant(unsigned j) {
    const uint32_t t = j < 16 ? 0x79CC4519u : 0x7A879D8Au;
    const unsigned n = j % 32;
    return n == 0 ? t : (t << n) | (t >> (32 - n));
}

}  // namespace hc::sm3
