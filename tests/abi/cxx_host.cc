// SPDX-License-Identifier: Apache-2.0
// hostcrypt.h in a strict C++ translation unit (-pedantic -Werror), linked
// against the shared library: the declarations have C linkage from C++ too.
#include <hostcrypt/hostcrypt.h>

#include <cstdio>
#include <type_traits>

static_assert(std::is_same<CSP_RV, uint32_t>::value, "result codes are 32-bit");
static_assert(sizeof(CSP_HANDLE) == sizeof(void*), "a handle carries an address");
static_assert(std::is_standard_layout<CSP_CK_MECHANISM>::value, "C record");
static_assert(std::is_standard_layout<CSP_RSA_KEY_PAIR>::value, "C record");

int main() {
    CSP_CK_MECHANISM mechanism = {CKM_SHA_1, nullptr, 0};
    CSP_HANDLE hDigest = 0;
    if (Ex_DigestInit(&mechanism, &hDigest) != CKR_OK || Ex_DestroyDigest(hDigest) != CKR_OK) {
        std::fprintf(stderr, "c++ host: digest record create/delete failed\n");
        return 1;
    }
    return 0;
}
