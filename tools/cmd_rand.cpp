// SPDX-License-Identifier: Apache-2.0
// hostcrypt rand N: random bytes from the library's generator.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostcrypt/hostcrypt.h"
#include "tool.h"

namespace tool {
namespace {

const char kRandUsage[] =
    "usage: hostcrypt rand [--raw] N\n"
    "Draws N random bytes (1 to 16777216) with Ex_GenRandomBytes and prints\n"
    "them in hex on one line, or writes them unchanged with --raw.\n";

int RunRand(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kRandUsage, stdout);
        return 0;
    }
    bool raw = false;
    std::string count;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--raw") {
            raw = true;
        } else if (count.empty() && !a.empty() && a[0] != '-') {
            count = a;
        } else {
            return Fail("unknown argument '" + a + "' (see hostcrypt rand --help)");
        }
    }
    if (count.empty()) return Fail("rand needs a byte count (see hostcrypt rand --help)");
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(count.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < 1 || n > (1L << 24))
        return Fail("the byte count must be a number from 1 to 16777216");
    std::vector<uint8_t> bytes(static_cast<std::size_t>(n));
    const CSP_RV rv = Ex_GenRandomBytes(bytes.data(), static_cast<uint32_t>(n));
    if (rv != CKR_OK) return Fail("the random generator failed");
    if (raw) {
        std::string error;
        if (!WriteFile("-", bytes, error)) return Fail(error);
        return 0;
    }
    std::printf("%s\n", ToHex(bytes).c_str());
    return std::fflush(stdout) == 0 ? 0 : Fail("write error");
}

const CommandRegistration kRand({"rand", "print random bytes", kRandUsage, RunRand});

}  // namespace
}  // namespace tool
