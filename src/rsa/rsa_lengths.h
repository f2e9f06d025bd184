// SPDX-License-Identifier: Apache-2.0
// Output lengths of the RSA operations, computed without overflow.
#pragma once

#include <cstdint>

namespace hc {
namespace rsa {

// k bytes for every (k - 11)-byte piece of dataLen bytes (the last piece
// holds the rest).  Requires k >= 12.
inline uint64_t PiecewiseLength(uint32_t dataLen, uint32_t k) {
    const uint64_t piece = k - 11;
    return (static_cast<uint64_t>(dataLen) + piece - 1) / piece * k;
}

// True when `length` can be reported through a 32-bit length variable.
inline bool FitsLength(uint64_t length) { return length <= 0xFFFFFFFFu; }

}  // namespace rsa
}  // namespace hc
