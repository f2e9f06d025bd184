/* SPDX-License-Identifier: Apache-2.0 */
/*
 * hostcrypt.h in a strict C99 translation unit (-std=c99 -pedantic -Werror),
 * linked against the shared library: the exports resolve with C linkage, and
 * the records have the same sizes in C as in the library's C++.
 */
#include <hostcrypt/hostcrypt.h>

#include <stdio.h>

static int CheckSize(const char* name, size_t actual, size_t expected) {
    printf("sizeof(%s) = %u\n", name, (unsigned)actual);
    if (actual == expected) return 0;
    fprintf(stderr, "c99 host: sizeof(%s) is %u, expected %u\n", name, (unsigned)actual,
            (unsigned)expected);
    return 1;
}

int main(void) {
    const int narrow = sizeof(void*) == 4;
    int failures = 0;
    CSP_CK_MECHANISM mechanism = {CKM_MD5, NULL, 0};
    CSP_HANDLE hDigest = 0;

    failures += CheckSize("CSP_RSA_KEY_PAIR", sizeof(CSP_RSA_KEY_PAIR), 1860);
    failures += CheckSize("CSP_CK_MECHANISM", sizeof(CSP_CK_MECHANISM), narrow ? 12 : 24);
    failures += CheckSize("CSP_KEY_VALUE", sizeof(CSP_KEY_VALUE), narrow ? 8 : 16);
    failures += CheckSize("CSP_RC2_CBC_PARAMS", sizeof(CSP_RC2_CBC_PARAMS), 12);
    failures += CheckSize("CSP_HANDLE", sizeof(CSP_HANDLE), sizeof(void*));
    failures += CheckSize("CSP_RV", sizeof(CSP_RV), 4);

    /* A call through the shared library from C. */
    if (Ex_DigestInit(&mechanism, &hDigest) != CKR_OK || hDigest == 0 ||
        Ex_DelKey(hDigest) != CKR_OK || Ex_DelKey(hDigest) != CKR_ARGUMENTS_BAD) {
        fprintf(stderr,
                "c99 host: digest record create/delete through the shared library failed\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
