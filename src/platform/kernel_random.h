// SPDX-License-Identifier: Apache-2.0
// The operating system's random generator: getrandom on Linux
// (kernel_random.cpp), BCryptGenRandom on Windows (kernel_random_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace hc::platform {

// Fills `len` bytes at `out` from the kernel's generator; false when it cannot
// deliver all of them (the bytes written so far are then not to be used).
bool KernelRandomBytes(uint8_t* out, std::size_t len);

// Zeroed memory of `size` bytes that no child process can read: on Linux the
// kernel hands every child made by fork (or clone without a shared address
// space) a zeroed copy of it (MADV_WIPEONFORK); Windows has no fork.  For a
// buffer of kernel bytes kept between draws.  Null when the system cannot
// promise this (an older kernel) or the memory cannot be had.
void* AllocateForkWipedMemory(std::size_t size);
// Gives it back (null is fine); `size` as allocated.  The caller wipes first.
void FreeForkWipedMemory(void* memory, std::size_t size);

}  // namespace hc::platform
