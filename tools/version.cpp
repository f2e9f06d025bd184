// SPDX-License-Identifier: Apache-2.0
// hostcrypt --version: the library's version and the versions of the
// backends it was built with.
#include <mbedtls/version.h>
#include <openssl/opensslv.h>

#include <cstdio>

#include "tool.h"

namespace tool {

int PrintVersion() {
    // HC_VERSION is the project version the tool and the library were built
    // as (CMakeLists.txt); they are built and shipped together.
#ifdef _WIN32
    std::printf("hostcrypt %s, library hostcrypt.dll\n", HC_VERSION);
#else
    std::printf("hostcrypt %s, library libhostcrypt.so.%s\n", HC_VERSION, HC_VERSION_MAJOR);
#endif
    std::printf("built with %s and %s\n", MBEDTLS_VERSION_STRING_FULL, OPENSSL_VERSION_TEXT);
    return 0;
}

}  // namespace tool
