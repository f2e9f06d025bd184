// SPDX-License-Identifier: Apache-2.0
// The digest entry points.  Ex_SignUpdate and Ex_VerifyUpdate are the digest
// update under two more names: a signature's digest step runs in the record.
#include "core/context.h"
#include "digest/digest_steps.h"
#include "hostcrypt/digest.h"

extern "C" HOSTCRYPT_API CSP_RV Ex_DigestInit(const CSP_CK_MECHANISM* pMechanism,
                                              CSP_HANDLE* phDigest) {
    if (pMechanism == nullptr || phDigest == nullptr) return CKR_ARGUMENTS_BAD;
    CContextObj* record = CreateContext();
    if (record == nullptr) return CKR_GENERAL_ERROR;
    const CSP_RV rv = StartDigest(record, pMechanism->mechanism);
    if (rv != CKR_OK) {
        RemoveContext(hc::HandleOf(record));
        return rv;
    }
    *phDigest = hc::HandleOf(record);
    return CKR_OK;
}

extern "C" HOSTCRYPT_API CSP_RV Ex_Digest(CSP_HANDLE hDigest, const uint8_t* pData,
                                          uint32_t ulDataLen, uint8_t* pDigest,
                                          uint32_t* pulDigestLen) {
    CContextObj* record = FindContext(hDigest);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return DigestSingle(record, pData, ulDataLen, pDigest, pulDigestLen);
}

extern "C" HOSTCRYPT_API CSP_RV Ex_DigestUpdate(CSP_HANDLE hDigest, const uint8_t* pPart,
                                                uint32_t ulPartLen) {
    CContextObj* record = FindContext(hDigest);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return DigestUpdate(record, pPart, ulPartLen);
}

extern "C" HOSTCRYPT_API CSP_RV Ex_SignUpdate(CSP_HANDLE hKey, const uint8_t* pPart,
                                              uint32_t ulPartLen)
    __attribute__((alias("Ex_DigestUpdate")));
extern "C" HOSTCRYPT_API CSP_RV Ex_VerifyUpdate(CSP_HANDLE hKey, const uint8_t* pPart,
                                                uint32_t ulPartLen)
    __attribute__((alias("Ex_DigestUpdate")));

extern "C" HOSTCRYPT_API CSP_RV Ex_DigestFinal(CSP_HANDLE hDigest, uint8_t* pDigest,
                                               uint32_t* pulDigestLen) {
    CContextObj* record = FindContext(hDigest);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return DigestFinal(record, pDigest, pulDigestLen);
}
