// SPDX-License-Identifier: Apache-2.0
// BCryptGenRandom with the system-preferred generator: no algorithm handle to
// open or keep, usable from any thread and from the first call.
#include <windows.h>
// <bcrypt.h> needs the types of <windows.h>.
#include <bcrypt.h>

#include <climits>
#include <cstring>
#include <new>

#include "platform/kernel_random.h"

namespace hc::platform {

bool KernelRandomBytes(uint8_t* out, std::size_t len) {
    while (len > 0) {
        // The length argument is a ULONG (32 bits, also on x86_64).
        const ULONG chunk = len > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(len);
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        out += chunk;
        len -= chunk;
    }
    return true;
}

// No process inherits another's memory on Windows: any zeroed memory will do.
void* AllocateForkWipedMemory(std::size_t size) {
    void* memory = ::operator new(size, std::nothrow);
    if (memory != nullptr) std::memset(memory, 0, size);
    return memory;
}

void FreeForkWipedMemory(void* memory, std::size_t size) {
    (void)size;
    ::operator delete(memory);
}

}  // namespace hc::platform
