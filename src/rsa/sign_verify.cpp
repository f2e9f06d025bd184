#include "rsa/sign_verify.h"

#include <cstring>

#include "core/mechanism_copy.h"
#include "core/output_convention.h"
#include "digest/digest_steps.h"
#include "rsa/digest_info.h"
#include "rsa/key_pair_record.h"
#include "rsa/rsa_keys.h"
#include "util/wipe.h"

namespace hc {
namespace rsa {
namespace {

bool IsRawOrPadded(uint32_t mechanism) {
    return mechanism == CKM_RSA_PKCS || mechanism == CKM_RSA_X_509;
}

// The steps shared by both inits after the key object has loaded.  Encryption,
// decryption, signing and verification share the record's mechanism, current
// key and pending bytes, so a new start replaces whichever of them ran.
CSP_RV StartOperation(CContextObj* record, const CSP_CK_MECHANISM* pMechanism, CSecretKeyObj* key,
                      uint32_t flag) {
    record->pCurrentKey = key;
    const CSP_RV rv = AssignMechanism(&record->mechanism, pMechanism);
    if (rv != CKR_OK) return rv;
    record->ulFlags &= ~(OP_ENCRYPT | OP_DECRYPT | OP_SIGN | OP_VERIFY);
    record->ulFlags |= flag;
    record->pending.Reset();

    if (IsRawOrPadded(pMechanism->mechanism)) return CKR_OK;
    const DigestSignMechanism* entry = FindDigestSignMechanism(pMechanism->mechanism);
    // An unknown mechanism stays stored: the next call ends it with the same code.
    if (entry == nullptr) return CKR_MECHANISM_INVALID;
    return StartDigest(record, entry->digestMechanism);
}

void EndOperation(CContextObj* record, uint32_t flag) {
    record->ulFlags &= ~flag;
    record->pCurrentKey = nullptr;
    AssignMechanism(&record->mechanism, nullptr);
}

// Finishes the record's digest into a DigestInfo: prefix then digest bytes.
struct DigestInfo {
    uint8_t bytes[kMaxDigestInfoLen];
    uint32_t len = 0;
    ~DigestInfo() { hc::SecureWipe(bytes, sizeof bytes); }
};

CSP_RV FinishDigestInfo(CContextObj* record, const DigestSignMechanism& entry, DigestInfo& out) {
    std::memcpy(out.bytes, entry.prefix, entry.prefixLen);
    uint32_t digestLen = entry.digestLen;
    const CSP_RV rv = DigestFinal(record, out.bytes + entry.prefixLen, &digestLen);
    if (rv != CKR_OK) return rv;
    out.len = entry.prefixLen + digestLen;
    return CKR_OK;
}

}  // namespace

CSP_RV SignInit(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) {
    CRSAPriKey* key = PrivateKeyOf(record);
    if (key == nullptr || pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
    const CSP_RV rv = LoadPrivateKeyObject(record, pMechanism);
    if (rv != CKR_OK) return rv;
    return StartOperation(record, pMechanism, key, OP_SIGN);
}

CSP_RV VerifyInit(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) {
    CRSAPubKey* key = PublicKeyOf(record);
    if (key == nullptr || pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
    const CSP_RV rv = LoadPublicKeyObject(record, pMechanism);
    if (rv != CKR_OK) return rv;
    return StartOperation(record, pMechanism, key, OP_VERIFY);
}

CSP_RV Sign(CContextObj* record, const uint8_t* pData, uint32_t ulDataLen, uint8_t* pSignature,
            uint32_t* pulSignatureLen) {
    CRSAPriKey* key = PrivateKeyOf(record);
    if (key == nullptr || pulSignatureLen == nullptr) return CKR_ARGUMENTS_BAD;
    uint32_t k = 0;
    key->GetLength(&record->mechanism, &k);
    const uint32_t mechanism = record->mechanism.mechanism;

    CSP_RV rv;
    const DigestSignMechanism* entry = FindDigestSignMechanism(mechanism);
    if (IsRawOrPadded(mechanism)) {
        if (AnswerLength(pSignature, pulSignatureLen, k, &rv)) return rv;
        if (ulDataLen > k) return CKR_DATA_LEN_RANGE;  // the operation stays
        rv = key->Sign(pData, ulDataLen, pSignature, pulSignatureLen, mechanism);
    } else if (entry != nullptr) {
        if (AnswerLength(pSignature, pulSignatureLen, k, &rv)) return rv;
        DigestInfo info;
        rv = DigestUpdate(record, pData, ulDataLen);
        if (rv == CKR_OK) rv = FinishDigestInfo(record, *entry, info);
        if (rv == CKR_OK)
            rv = key->Sign(info.bytes, info.len, pSignature, pulSignatureLen, mechanism);
    } else {
        rv = CKR_MECHANISM_INVALID;
    }
    EndOperation(record, OP_SIGN);
    return rv;
}

CSP_RV SignFinal(CContextObj* record, uint8_t* pSignature, uint32_t* pulSignatureLen) {
    CRSAPriKey* key = PrivateKeyOf(record);
    if (key == nullptr || pulSignatureLen == nullptr) return CKR_ARGUMENTS_BAD;
    uint32_t k = 0;
    key->GetLength(&record->mechanism, &k);
    const uint32_t mechanism = record->mechanism.mechanism;

    CSP_RV rv;
    const DigestSignMechanism* entry = FindDigestSignMechanism(mechanism);
    if (entry != nullptr) {
        if (AnswerLength(pSignature, pulSignatureLen, k, &rv)) return rv;
        DigestInfo info;
        rv = FinishDigestInfo(record, *entry, info);
        if (rv == CKR_OK)
            rv = key->Sign(info.bytes, info.len, pSignature, pulSignatureLen, mechanism);
    } else {
        rv = CKR_MECHANISM_INVALID;  // CKM_RSA_PKCS and CKM_RSA_X_509 sign in one call only
    }
    EndOperation(record, OP_SIGN);
    return rv;
}

CSP_RV Verify(CContextObj* record, const uint8_t* pData, uint32_t ulDataLen,
              const uint8_t* pSignature, uint32_t ulSignatureLen) {
    CRSAPubKey* key = PublicKeyOf(record);
    if (key == nullptr) return CKR_ARGUMENTS_BAD;
    uint32_t k = 0;
    key->GetLength(&record->mechanism, &k);
    const uint32_t mechanism = record->mechanism.mechanism;

    CSP_RV rv;
    const DigestSignMechanism* entry = FindDigestSignMechanism(mechanism);
    if ((IsRawOrPadded(mechanism) || entry != nullptr) && ulSignatureLen != k) {
        rv = CKR_KEY_HANDLE_INVALID;
    } else if (IsRawOrPadded(mechanism)) {
        rv = key->Verify(pSignature, ulSignatureLen, pData, ulDataLen, mechanism);
    } else if (entry != nullptr) {
        DigestInfo info;
        rv = DigestUpdate(record, pData, ulDataLen);
        if (rv == CKR_OK) rv = FinishDigestInfo(record, *entry, info);
        if (rv == CKR_OK)
            rv = key->Verify(pSignature, ulSignatureLen, info.bytes, info.len, mechanism);
    } else {
        rv = CKR_MECHANISM_INVALID;
    }
    EndOperation(record, OP_VERIFY);  // every outcome ends a verification
    return rv;
}

CSP_RV VerifyFinal(CContextObj* record, const uint8_t* pSignature, uint32_t ulSignatureLen) {
    CRSAPubKey* key = PublicKeyOf(record);
    if (key == nullptr) return CKR_ARGUMENTS_BAD;
    uint32_t k = 0;
    key->GetLength(&record->mechanism, &k);
    const uint32_t mechanism = record->mechanism.mechanism;

    CSP_RV rv;
    const DigestSignMechanism* entry = FindDigestSignMechanism(mechanism);
    if ((IsRawOrPadded(mechanism) || entry != nullptr) && ulSignatureLen != k) {
        rv = CKR_KEY_HANDLE_INVALID;
    } else if (entry != nullptr) {
        DigestInfo info;
        rv = FinishDigestInfo(record, *entry, info);
        if (rv == CKR_OK)
            rv = key->Verify(pSignature, ulSignatureLen, info.bytes, info.len, mechanism);
    } else if (IsRawOrPadded(mechanism)) {
        rv = CKR_ARGUMENTS_BAD;  // nothing was fed to compare with
    } else {
        rv = CKR_MECHANISM_INVALID;
    }
    EndOperation(record, OP_VERIFY);
    return rv;
}

}  // namespace rsa
}  // namespace hc
