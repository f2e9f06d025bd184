// SPDX-License-Identifier: Apache-2.0
// getrandom(2): blocks only until the kernel pool is first initialised, never
// afterwards; a request is served in as few system calls as the kernel allows.
#include "platform/kernel_random.h"

#include <sys/mman.h>
#include <sys/random.h>

#include <cerrno>

namespace hc::platform {

bool KernelRandomBytes(uint8_t* out, std::size_t len) {
    while (len > 0) {
        const ssize_t got = getrandom(out, len, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return false;
        out += got;
        len -= static_cast<std::size_t>(got);
    }
    return true;
}

void* AllocateForkWipedMemory(std::size_t size) {
#if defined(MADV_WIPEONFORK)
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    if (madvise(memory, size, MADV_WIPEONFORK) == 0) return memory;  // Linux 4.14 and later
    munmap(memory, size);
#else
    (void)size;
#endif
    return nullptr;
}

void FreeForkWipedMemory(void* memory, std::size_t size) {
    if (memory != nullptr) munmap(memory, size);
}

}  // namespace hc::platform
