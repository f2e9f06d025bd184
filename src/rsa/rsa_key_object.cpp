// The slots both RSA key objects share.
#include "rsa/rsa_keys.h"

CSP_RV RsaKeyObject::InitMechanism(const CSP_CK_MECHANISM*, uint32_t, const uint8_t*) {
    return CKR_OK;
}

CSP_RV RsaKeyObject::GetLength(const CSP_CK_MECHANISM*, uint32_t* pulLength) {
    if (pulLength == nullptr) return CKR_ARGUMENTS_BAD;
    *pulLength = key_.ModulusLength();
    return CKR_OK;
}

CSP_RV RsaKeyObject::SetPublicKey(const CSP_CK_MECHANISM* pMechanism, uint32_t ulModulusLen,
                                  const uint8_t* pModulus, uint32_t ulExponentLen,
                                  const uint8_t* pExponent) {
    if (pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
    return key_.LoadPublic(pModulus, ulModulusLen, pExponent, ulExponentLen);
}
