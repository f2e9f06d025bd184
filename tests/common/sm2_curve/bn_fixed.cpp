// SPDX-License-Identifier: Apache-2.0
#include "common/sm2_curve/bn_fixed.h"

namespace hc {

int bn_to_fixed(int width, const BIGNUM* number, uint8_t* dest) {
    if (width < 0 || width > 64) return 0;
    const int bytes = BN_num_bytes(number);
    if (bytes > width) return 0;
    // BN_bn2binpad writes leading zeros itself and does not branch on the value.
    if (BN_bn2binpad(number, dest, width) != width) return 0;
    return bytes;
}

bool bn_write_fixed32(const BIGNUM* number, uint8_t dest[32]) {
    return BN_bn2binpad(number, dest, 32) == 32;
}

}  // namespace hc
