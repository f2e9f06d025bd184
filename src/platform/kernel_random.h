// The operating system's random generator: getrandom on Linux
// (kernel_random.cpp), BCryptGenRandom on Windows (kernel_random_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace hc::platform {

// Fills `len` bytes at `out` from the kernel's generator; false when it cannot
// deliver all of them (the bytes written so far are then not to be used).
bool KernelRandomBytes(uint8_t* out, std::size_t len);

}  // namespace hc::platform
