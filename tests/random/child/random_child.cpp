// SPDX-License-Identifier: Apache-2.0
// The child process of Random.ChildProcessDrawsOtherBytes on Windows (where
// there is no fork): writes 32 bytes of Ex_GenRandomBytes to the file named
// by the first argument.
#include <cstdint>
#include <cstdio>

#include "hostcrypt/random.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    uint8_t bytes[32];
    if (Ex_GenRandomBytes(bytes, sizeof bytes) != CKR_OK) return 3;
    FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) return 4;
    const bool written = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    return std::fclose(f) == 0 && written ? 0 : 5;
}
