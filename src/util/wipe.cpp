// SPDX-License-Identifier: Apache-2.0
#include "util/wipe.h"

#include <mbedtls/platform_util.h>

namespace hc {

void SecureWipe(void* p, std::size_t len) {
    if (p != nullptr && len != 0) mbedtls_platform_zeroize(p, len);
}

void WipeAndDeleteBytes(uint8_t* p, std::size_t len) {
    SecureWipe(p, len);
    delete[] p;
}

}  // namespace hc
