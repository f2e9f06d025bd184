// SPDX-License-Identifier: Apache-2.0
#include "common/sm2_curve/hex_text.h"

#include <cstddef>

namespace hc {

// Writes each byte as its high digit, then its low one: 0xA7 at index 1 fills dest[2] and dest[3].
void bytes_to_hex(char dest[65], const uint8_t src[32]) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < 32; ++i) {
        dest[2 * i] = kDigits[src[i] >> 4];
        dest[2 * i + 1] = kDigits[src[i] & 15];
    }
    dest[64] = '\0';
}

}  // namespace hc
