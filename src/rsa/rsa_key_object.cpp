// SPDX-License-Identifier: Apache-2.0
// The slots both RSA key objects share, and their whole-message interface.
#include "rsa/key_pair_record.h"
#include "rsa/rsa_keys.h"

CSP_RV hc::rsa::RsaKeyObject::InitMechanism(const CSP_CK_MECHANISM*, uint32_t, const uint8_t*) {
    return CKR_OK;
}

CSP_RV hc::rsa::RsaKeyObject::GetLength(const CSP_CK_MECHANISM*, uint32_t* pulLength) {
    if (pulLength == nullptr) return CKR_ARGUMENTS_BAD;
    *pulLength = key_.ModulusLength();
    return CKR_OK;
}

CSP_RV hc::rsa::RsaKeyObject::SetPublicKey(const CSP_CK_MECHANISM* pMechanism,
                                           uint32_t ulModulusLen, const uint8_t* pModulus,
                                           uint32_t ulExponentLen, const uint8_t* pExponent) {
    if (pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
    return key_.LoadPublic(pModulus, ulModulusLen, pExponent, ulExponentLen);
}

CSP_RV CRSAPubKey::LoadFromRecord(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) {
    if (record == nullptr || record->pRsaPubKey != this) return CKR_ARGUMENTS_BAD;
    return hc::rsa::LoadPublicKeyObject(record, pMechanism);
}

CSP_RV CRSAPubKey::CryptMessage(const uint8_t* pIn, uint32_t ulInLen, uint8_t* pOut,
                                uint32_t* pulOutLen, uint32_t mechanism) {
    return Encrypt(pIn, ulInLen, pOut, pulOutLen, mechanism);
}

CSP_RV CRSAPriKey::LoadFromRecord(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) {
    if (record == nullptr || record->pRsaPriKey != this) return CKR_ARGUMENTS_BAD;
    return hc::rsa::LoadPrivateKeyObject(record, pMechanism);
}

CSP_RV CRSAPriKey::CryptMessage(const uint8_t* pIn, uint32_t ulInLen, uint8_t* pOut,
                                uint32_t* pulOutLen, uint32_t mechanism) {
    return Decrypt(pIn, ulInLen, pOut, pulOutLen, mechanism);
}
