// SPDX-License-Identifier: Apache-2.0
// Ex_SignInit, Ex_Sign, Ex_SignFinal, Ex_VerifyInit, Ex_Verify, Ex_VerifyFinal:
// the registry frame around the sign and verify work.  (Ex_SignUpdate and
// Ex_VerifyUpdate are the digest update.)
#include "core/context.h"
#include "hostcrypt/rsa.h"
#include "rsa/sign_verify.h"

extern "C" HOSTCRYPT_API CSP_RV Ex_SignInit(const CSP_CK_MECHANISM* pMechanism, CSP_HANDLE hKey) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return hc::rsa::SignInit(record, pMechanism);
}

extern "C" HOSTCRYPT_API CSP_RV Ex_Sign(CSP_HANDLE hKey, const uint8_t* pData, uint32_t ulDataLen,
                                        uint8_t* pSignature, uint32_t* pulSignatureLen) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return hc::rsa::Sign(record, pData, ulDataLen, pSignature, pulSignatureLen);
}

extern "C" HOSTCRYPT_API CSP_RV Ex_SignFinal(CSP_HANDLE hKey, uint8_t* pSignature,
                                             uint32_t* pulSignatureLen) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return hc::rsa::SignFinal(record, pSignature, pulSignatureLen);
}

extern "C" HOSTCRYPT_API CSP_RV Ex_VerifyInit(const CSP_CK_MECHANISM* pMechanism, CSP_HANDLE hKey) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return hc::rsa::VerifyInit(record, pMechanism);
}

extern "C" HOSTCRYPT_API CSP_RV Ex_Verify(CSP_HANDLE hKey, const uint8_t* pData, uint32_t ulDataLen,
                                          const uint8_t* pSignature, uint32_t ulSignatureLen) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return hc::rsa::Verify(record, pData, ulDataLen, pSignature, ulSignatureLen);
}

extern "C" HOSTCRYPT_API CSP_RV Ex_VerifyFinal(CSP_HANDLE hKey, const uint8_t* pSignature,
                                               uint32_t ulSignatureLen) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return hc::rsa::VerifyFinal(record, pSignature, ulSignatureLen);
}
