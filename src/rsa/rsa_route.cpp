// The RSA mechanisms inside the generic encrypt/decrypt engine.
#include "cipher/rsa_route.h"

#include "rsa/key_pair_record.h"
#include "rsa/rsa_keys.h"

// True for the two mechanisms that use the RSA key directly; the digest-and-sign mechanisms are
// not among them.
bool IsRsaCipherMechanism(uint32_t mechanism) {
    return mechanism == CKM_RSA_PKCS || mechanism == CKM_RSA_X_509;
}

// Writes *ppKey only after the load has succeeded, so a refusal leaves the caller's pointer as it
// was. What it hands out is the record's own key object, not a copy.
CSP_RV RsaLoadForEncrypt(CContextObj* record, const CSP_CK_MECHANISM* pMechanism,
                         CSecretKeyObj** ppKey) {
    if (record == nullptr || ppKey == nullptr) return CKR_ARGUMENTS_BAD;
    if (record->pRsaPubKey == nullptr) return CKR_KEY_TYPE_INCONSISTENT;  // no key pair
    const CSP_RV rv = hc::rsa::LoadPublicKeyObject(record, pMechanism);
    if (rv == CKR_OK) *ppKey = record->pRsaPubKey;
    return rv;
}

CSP_RV RsaLoadForDecrypt(CContextObj* record, const CSP_CK_MECHANISM* pMechanism,
                         CSecretKeyObj** ppKey) {
    // Both pointers are tested before the record is read; the private half is then checked
    // separately from the public one.
    if (record == nullptr || ppKey == nullptr) return CKR_ARGUMENTS_BAD;
    if (record->pRsaPriKey == nullptr) return CKR_KEY_TYPE_INCONSISTENT;  // no key pair
    const CSP_RV rv = hc::rsa::LoadPrivateKeyObject(record, pMechanism);
    if (rv == CKR_OK) *ppKey = record->pRsaPriKey;
    return rv;
}

CSP_RV RsaEncrypt(CSecretKeyObj* key, const uint8_t* pData, uint32_t ulDataLen, uint8_t* pOut,
                  uint32_t* pulOutLen, uint32_t mechanism) {
    // The cast turns a null key, or an object of another class, into null, so both end as
    // CKR_GENERAL_ERROR.
    auto* pub = dynamic_cast<CRSAPubKey*>(key);
    if (pub == nullptr) return CKR_GENERAL_ERROR;
    return pub->Encrypt(pData, ulDataLen, pOut, pulOutLen, mechanism);
}

CSP_RV RsaDecrypt(CSecretKeyObj* key, const uint8_t* pData, uint32_t ulDataLen, uint8_t* pOut,
                  uint32_t* pulOutLen, uint32_t mechanism) {
    auto* pri = dynamic_cast<CRSAPriKey*>(key);
    if (pri == nullptr) return CKR_GENERAL_ERROR;
    return pri->Decrypt(pData, ulDataLen, pOut, pulOutLen, mechanism);
}
