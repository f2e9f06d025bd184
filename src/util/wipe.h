// SPDX-License-Identifier: Apache-2.0
// Wiping secrets before their memory is released or reused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hc {

// Overwrites `len` bytes at `p` with zeros in a way the compiler may not drop.
void SecureWipe(void* p, std::size_t len);

// Wipes and frees a byte array made with new[] (null is fine).
void WipeAndDeleteBytes(uint8_t* p, std::size_t len);

}  // namespace hc
