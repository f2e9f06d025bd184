/* SPDX-License-Identifier: Apache-2.0 */
/*
 * A minimal program built against an installed hostcrypt: SHA-256 of "abc"
 * through the handle-based digest calls, checked against the FIPS 180-2
 * example (Appendix B.1).  Exits 0 when the digest is right.
 */
#include <stdio.h>
#include <string.h>

#include <hostcrypt/hostcrypt.h>

static const uint8_t kExpected[32] = {
    0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
    0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad,
};

int main(void) {
    CSP_CK_MECHANISM mechanism = {CKM_SHA256, NULL, 0};
    CSP_HANDLE hDigest = 0;
    uint8_t digest[64];
    uint32_t digestLen = sizeof digest;
    CSP_RV rv;

    rv = Ex_DigestInit(&mechanism, &hDigest);
    if (rv != CKR_OK) {
        fprintf(stderr, "consumer: Ex_DigestInit failed: 0x%lx\n", (unsigned long)rv);
        return 1;
    }
    rv = Ex_Digest(hDigest, (const uint8_t*)"abc", 3, digest, &digestLen);
    Ex_DestroyDigest(hDigest);
    if (rv != CKR_OK) {
        fprintf(stderr, "consumer: Ex_Digest failed: 0x%lx\n", (unsigned long)rv);
        return 1;
    }
    if (digestLen != sizeof kExpected || memcmp(digest, kExpected, sizeof kExpected) != 0) {
        fprintf(stderr, "consumer: SHA-256(\"abc\") is wrong\n");
        return 1;
    }
    printf("consumer: SHA-256(\"abc\") ok\n");
    return 0;
}
