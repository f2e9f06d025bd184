// SPDX-License-Identifier: Apache-2.0
#include "rsa/sign_verify.h"

#include <cstring>
#include <utility>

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

// The operations that share the record's mechanism copy, current key and
// pending bytes.
constexpr uint32_t kCipherOps = OP_ENCRYPT | OP_DECRYPT;
constexpr uint32_t kSharedStateOps = kCipherOps | OP_SIGN | OP_VERIFY;

// The start of a signature (`flag` OP_SIGN) or verification (OP_VERIFY) with
// the key object `key`, whose load is step one.  Every check this library adds
// and everything that can fail (the parameter copy, the digest object) comes
// before the record changes, so that a refused start leaves it exactly as it
// was.  A start ends whichever operation ran on the shared state, an
// encryption or decryption included: it cannot serve both.  The one refusal
// that changes the record is the documented one: a mechanism of another type
// is stored with its flag, and the next sign or verify call ends it with
// CKR_MECHANISM_INVALID.
CSP_RV StartSignatureOperation(CContextObj* record, const CSP_CK_MECHANISM* pMechanism,
                               CSecretKeyObj* key, uint32_t flag) {
    if (key == nullptr || pMechanism == nullptr || ParameterMissing(pMechanism))
        return CKR_ARGUMENTS_BAD;
    CSP_RV rv = flag == OP_SIGN ? LoadPrivateKeyObject(record, pMechanism)
                                : LoadPublicKeyObject(record, pMechanism);
    if (rv != CKR_OK) return rv;
    CSP_CK_MECHANISM copy;
    rv = CopyMechanism(pMechanism, &copy);
    if (rv != CKR_OK) return rv;
    const uint32_t type = pMechanism->mechanism;
    const DigestSignMechanism* entry = FindDigestSignMechanism(type);
    CDigestObj* digest = nullptr;
    if (entry != nullptr) {
        bool known = false;
        digest = NewStartedDigest(entry->digestMechanism, &known);
        if (digest == nullptr) {
            ReleaseMechanism(&copy);
            return CKR_HOST_MEMORY;
        }
    }

    std::swap(record->mechanism, copy);
    ReleaseMechanism(&copy);
    record->pCurrentKey = key;
    record->ulFlags = (record->ulFlags & ~kSharedStateOps) | flag;
    record->pending.Reset();
    if (IsRawOrPadded(type)) return CKR_OK;
    if (entry == nullptr) return CKR_MECHANISM_INVALID;
    InstallDigest(record, digest);
    return CKR_OK;
}

void EndSignatureOperation(CContextObj* record, uint32_t flag) {
    record->ulFlags &= ~flag;
    record->pCurrentKey = nullptr;
    AssignMechanism(&record->mechanism, nullptr);
}

// What the four sign and verify calls share: the key object, its length k and
// the record's mechanism.  A record without the key object gives
// CKR_ARGUMENTS_BAD.  While an encryption or decryption owns the shared state
// (its start ended any signature), the calls answer CKR_MECHANISM_INVALID, as
// after any ended operation, and leave that operation alone.
template <typename Key>
struct SignatureCall {
    Key* key = nullptr;
    uint32_t k = 0;
    uint32_t mechanism = 0;
    const DigestSignMechanism* entry = nullptr;
    CSP_RV refusal = CKR_OK;

    explicit SignatureCall(CContextObj* record, Key* keyObject) : key(keyObject) {
        if (key == nullptr) {
            refusal = CKR_ARGUMENTS_BAD;
            return;
        }
        if ((record->ulFlags & kCipherOps) != 0) {
            refusal = CKR_MECHANISM_INVALID;
            return;
        }
        key->GetLength(&record->mechanism, &k);
        mechanism = record->mechanism.mechanism;
        entry = FindDigestSignMechanism(mechanism);
    }
};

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
    return StartSignatureOperation(record, pMechanism, PrivateKeyOf(record), OP_SIGN);
}

CSP_RV VerifyInit(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) {
    return StartSignatureOperation(record, pMechanism, PublicKeyOf(record), OP_VERIFY);
}

CSP_RV Sign(CContextObj* record, const uint8_t* pData, uint32_t ulDataLen, uint8_t* pSignature,
            uint32_t* pulSignatureLen) {
    SignatureCall<CRSAPriKey> call(record, PrivateKeyOf(record));
    if (call.refusal == CKR_OK && pulSignatureLen == nullptr) call.refusal = CKR_ARGUMENTS_BAD;
    if (call.refusal != CKR_OK) return call.refusal;

    CSP_RV rv;
    if (IsRawOrPadded(call.mechanism)) {
        if (AnswerLength(pSignature, pulSignatureLen, call.k, &rv)) return rv;
        if (ulDataLen > call.k) return CKR_DATA_LEN_RANGE;  // the operation stays
        rv = call.key->Sign(pData, ulDataLen, pSignature, pulSignatureLen, call.mechanism);
    } else if (call.entry != nullptr) {
        if (AnswerLength(pSignature, pulSignatureLen, call.k, &rv)) return rv;
        DigestInfo info;
        rv = DigestUpdate(record, pData, ulDataLen);
        if (rv == CKR_OK) rv = FinishDigestInfo(record, *call.entry, info);
        if (rv == CKR_OK)
            rv = call.key->Sign(info.bytes, info.len, pSignature, pulSignatureLen, call.mechanism);
    } else {
        rv = CKR_MECHANISM_INVALID;
    }
    EndSignatureOperation(record, OP_SIGN);
    return rv;
}

CSP_RV SignFinal(CContextObj* record, uint8_t* pSignature, uint32_t* pulSignatureLen) {
    SignatureCall<CRSAPriKey> call(record, PrivateKeyOf(record));
    if (call.refusal == CKR_OK && pulSignatureLen == nullptr) call.refusal = CKR_ARGUMENTS_BAD;
    if (call.refusal != CKR_OK) return call.refusal;

    CSP_RV rv;
    if (call.entry != nullptr) {
        if (AnswerLength(pSignature, pulSignatureLen, call.k, &rv)) return rv;
        DigestInfo info;
        rv = FinishDigestInfo(record, *call.entry, info);
        if (rv == CKR_OK)
            rv = call.key->Sign(info.bytes, info.len, pSignature, pulSignatureLen, call.mechanism);
    } else {
        rv = CKR_MECHANISM_INVALID;  // CKM_RSA_PKCS and CKM_RSA_X_509 sign in one call only
    }
    EndSignatureOperation(record, OP_SIGN);
    return rv;
}

CSP_RV Verify(CContextObj* record, const uint8_t* pData, uint32_t ulDataLen,
              const uint8_t* pSignature, uint32_t ulSignatureLen) {
    SignatureCall<CRSAPubKey> call(record, PublicKeyOf(record));
    if (call.refusal != CKR_OK) return call.refusal;

    CSP_RV rv;
    if ((IsRawOrPadded(call.mechanism) || call.entry != nullptr) && ulSignatureLen != call.k) {
        rv = CKR_KEY_HANDLE_INVALID;
    } else if (IsRawOrPadded(call.mechanism)) {
        rv = call.key->Verify(pSignature, ulSignatureLen, pData, ulDataLen, call.mechanism);
    } else if (call.entry != nullptr) {
        DigestInfo info;
        rv = DigestUpdate(record, pData, ulDataLen);
        if (rv == CKR_OK) rv = FinishDigestInfo(record, *call.entry, info);
        if (rv == CKR_OK)
            rv = call.key->Verify(pSignature, ulSignatureLen, info.bytes, info.len, call.mechanism);
    } else {
        rv = CKR_MECHANISM_INVALID;
    }
    EndSignatureOperation(record, OP_VERIFY);  // every outcome ends a verification
    return rv;
}

CSP_RV VerifyFinal(CContextObj* record, const uint8_t* pSignature, uint32_t ulSignatureLen) {
    SignatureCall<CRSAPubKey> call(record, PublicKeyOf(record));
    if (call.refusal != CKR_OK) return call.refusal;

    CSP_RV rv;
    if ((IsRawOrPadded(call.mechanism) || call.entry != nullptr) && ulSignatureLen != call.k) {
        rv = CKR_KEY_HANDLE_INVALID;
    } else if (call.entry != nullptr) {
        DigestInfo info;
        rv = FinishDigestInfo(record, *call.entry, info);
        if (rv == CKR_OK)
            rv = call.key->Verify(pSignature, ulSignatureLen, info.bytes, info.len, call.mechanism);
    } else if (IsRawOrPadded(call.mechanism)) {
        rv = CKR_ARGUMENTS_BAD;  // nothing was fed to compare with
    } else {
        rv = CKR_MECHANISM_INVALID;
    }
    EndSignatureOperation(record, OP_VERIFY);
    return rv;
}

}  // namespace rsa
}  // namespace hc
