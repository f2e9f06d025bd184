/* SPDX-License-Identifier: Apache-2.0 */
/*
 * A middleware translation unit: its PKCS#11 header first, then hostcrypt.h.
 * It must compile with -Werror, and hostcrypt's answers must compare equal to
 * the host's own constants.
 */
#include "pkcs11_prelude.h"

#include <hostcrypt/hostcrypt.h>

#include <stdio.h>

static int Check(int ok, const char* what) {
    if (!ok) fprintf(stderr, "pkcs11 host: %s\n", what);
    return ok ? 0 : 1;
}

int main(void) {
    CK_MECHANISM host_mechanism = {CKM_SHA256, NULL, 0};
    CSP_CK_MECHANISM mechanism;
    CSP_HANDLE hDigest = 0;
    CK_RV rv;
    uint8_t digest[32];
    uint32_t digestLen = 0;
    int failures = 0;

    /* What a middleware does: carry its CK_MECHANISM over into the 32-bit record. */
    mechanism.mechanism = (uint32_t)host_mechanism.mechanism;
    mechanism.pParameter = host_mechanism.pParameter;
    mechanism.ulParameterLen = (uint32_t)host_mechanism.ulParameterLen;

    rv = Ex_DigestInit(&mechanism, &hDigest);
    failures += Check(rv == CKR_OK && hDigest != 0, "Ex_DigestInit(CKM_SHA256) != CKR_OK");
    rv = Ex_Digest(hDigest, (const uint8_t*)"abc", 3, NULL, &digestLen);
    failures += Check(rv == CKR_OK && digestLen == sizeof digest, "length query");
    digestLen = sizeof digest - 1;
    rv = Ex_Digest(hDigest, (const uint8_t*)"abc", 3, digest, &digestLen);
    failures += Check(rv == CKR_BUFFER_TOO_SMALL, "one byte short != CKR_BUFFER_TOO_SMALL");
    failures += Check(Ex_DestroyDigest(hDigest) == CKR_OK, "Ex_DestroyDigest");
    failures +=
        Check(Ex_DelKey(hDigest) == CKR_ARGUMENTS_BAD, "second delete != CKR_ARGUMENTS_BAD");

    mechanism.mechanism = 0x230; /* between CKM_SHA_1 and CKM_SHA256: no digest */
    hDigest = 0;
    rv = Ex_DigestInit(&mechanism, &hDigest);
    failures +=
        Check(rv == CKR_MECHANISM_INVALID && hDigest == 0, "0x230 != CKR_MECHANISM_INVALID");

    if (failures == 0) printf("pkcs11 host: ok\n");
    return failures == 0 ? 0 : 1;
}
