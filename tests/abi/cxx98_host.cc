// SPDX-License-Identifier: Apache-2.0
// hostcrypt.h in a strict C++98 translation unit (-std=c++98 -pedantic
// -Werror), as an older project sees it, and as MSVC's default mode reports
// its level (__cplusplus 199711L): the static assertions take their
// pre-C++11 form, and a listener declared with HOSTCRYPT_CALL converts to the
// listener type.  Linked against the shared library; SHA-256("abc") from
// FIPS 180-2 appendix B.1.
#include <hostcrypt/hostcrypt.h>

#include <cstdio>
#include <cstring>

namespace {

const uint8_t kSha256Abc[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};

void HOSTCRYPT_CALL CountLine(const char* line, void* user) {
    (void)line;
    ++*static_cast<int*>(user);
}

}  // namespace

int main() {
    CSP_CK_MECHANISM mechanism = {CKM_SHA256, NULL, 0};
    CSP_HANDLE hDigest = 0;
    uint8_t digest[32];
    uint32_t digestLen = sizeof digest;
    int lines = 0;
    hostcrypt_set_debug_listener(CountLine, &lines);
    hostcrypt_set_debug_listener(NULL, NULL);
    if (Ex_DigestInit(&mechanism, &hDigest) != CKR_OK ||
        Ex_Digest(hDigest, reinterpret_cast<const uint8_t*>("abc"), 3, digest, &digestLen) !=
            CKR_OK ||
        Ex_DestroyDigest(hDigest) != CKR_OK) {
        std::fprintf(stderr, "c++98 host: SHA-256 through the digest record failed\n");
        return 1;
    }
    if (digestLen != 32 || std::memcmp(digest, kSha256Abc, 32) != 0) {
        std::fprintf(stderr, "c++98 host: SHA-256(\"abc\") differs from FIPS 180-2\n");
        return 1;
    }
    return 0;
}
