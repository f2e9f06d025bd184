// SPDX-License-Identifier: Apache-2.0
#include "digest/digest_steps.h"

#include "core/output_convention.h"
#include "digest/digest_classes.h"

namespace {

bool DigestRunning(const CContextObj* record) {
    return (record->ulFlags & OP_DIGEST) != 0 && record->pDigest != nullptr;
}

}  // namespace

CSP_RV StartDigest(CContextObj* record, uint32_t mechanism) {
    // The old object goes first, so a refused start leaves no digest object.
    delete record->pDigest;
    record->pDigest = nullptr;
    bool known = false;
    CDigestObj* digest = hc::NewStartedDigest(mechanism, &known);
    if (!known) return CKR_MECHANISM_INVALID;
    if (digest == nullptr) return CKR_HOST_MEMORY;
    hc::InstallDigest(record, digest);
    return CKR_OK;
}

CDigestObj* hc::NewStartedDigest(uint32_t mechanism, bool* pKnown) {
    CDigestObj* digest = hc::digest::CreateDigestObject(mechanism, pKnown);
    if (digest != nullptr) digest->Init();
    return digest;
}

void hc::InstallDigest(CContextObj* record, CDigestObj* digest) {
    delete record->pDigest;
    record->pDigest = digest;
    record->ulFlags |= OP_DIGEST;
}

CSP_RV DigestSingle(CContextObj* record, const uint8_t* pData, uint32_t ulDataLen, uint8_t* pDigest,
                    uint32_t* pulDigestLen) {
    if (!DigestRunning(record)) return CKR_OPERATION_NOT_INITIALIZED;
    if (pulDigestLen == nullptr) return CKR_ARGUMENTS_BAD;
    const uint32_t n = record->pDigest->GetLength();
    CSP_RV rv;
    if (hc::AnswerLength(pDigest, pulDigestLen, n, &rv)) return rv;
    const auto len = static_cast<int32_t>(ulDataLen);
    if (pData == nullptr && len > 0) return CKR_ARGUMENTS_BAD;
    record->pDigest->Update(pData, len);
    record->pDigest->Final(pDigest);
    *pulDigestLen = n;
    return CKR_OK;
}

CSP_RV DigestUpdate(CContextObj* record, const uint8_t* pPart, uint32_t ulPartLen) {
    if (!DigestRunning(record)) return CKR_OPERATION_NOT_INITIALIZED;
    // The length is a signed count: zero or a value with its top bit set absorbs nothing.
    const auto len = static_cast<int32_t>(ulPartLen);
    if (pPart == nullptr && len > 0) return CKR_ARGUMENTS_BAD;
    record->pDigest->Update(pPart, len);
    return CKR_OK;
}

CSP_RV DigestFinal(CContextObj* record, uint8_t* pDigest, uint32_t* pulDigestLen) {
    if (!DigestRunning(record)) return CKR_OPERATION_NOT_INITIALIZED;
    if (pulDigestLen == nullptr) return CKR_ARGUMENTS_BAD;
    const uint32_t n = record->pDigest->GetLength();
    CSP_RV rv;
    if (hc::AnswerLength(pDigest, pulDigestLen, n, &rv)) return rv;
    record->pDigest->Final(pDigest);
    *pulDigestLen = n;
    record->ulFlags &= ~OP_DIGEST;
    delete record->pDigest;
    record->pDigest = nullptr;
    return CKR_OK;
}
