// SPDX-License-Identifier: Apache-2.0
#include "rsa/key_pair_record.h"

#include <cstring>
#include <new>

#include "rsa/rsa_keys.h"
#include "util/wipe.h"

namespace hc {
namespace rsa {

CSP_RV StoreKeyPair(CContextObj* record, const CSP_RSA_KEY_PAIR& in) {
    if (record->pRsaPubKey == nullptr) {
        record->pRsaPubKey = new (std::nothrow) CRSAPubKey;
        if (record->pRsaPubKey == nullptr) return CKR_HOST_MEMORY;
    }
    if (record->pRsaPriKey == nullptr) {
        record->pRsaPriKey = new (std::nothrow) CRSAPriKey;
        if (record->pRsaPriKey == nullptr) return CKR_HOST_MEMORY;
    }
    hc::SecureWipe(&record->keyPair, sizeof record->keyPair);
    std::memcpy(&record->keyPair, &in, sizeof record->keyPair);
    return CKR_OK;
}

CRSAPubKey* PublicKeyOf(CContextObj* record) {
    return dynamic_cast<CRSAPubKey*>(record->pRsaPubKey);
}

CRSAPriKey* PrivateKeyOf(CContextObj* record) {
    return dynamic_cast<CRSAPriKey*>(record->pRsaPriKey);
}

CSP_RV LoadPublicKeyObject(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) {
    if (record->pRsaPubKey == nullptr) return CKR_ARGUMENTS_BAD;
    const CSP_RSA_KEY_PAIR& kp = record->keyPair;
    return record->pRsaPubKey->SetPublicKey(pMechanism, kp.modulusLen, kp.modulus,
                                            kp.publicExponentLen, kp.publicExponent);
}

CSP_RV LoadPrivateKeyObject(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) {
    if (record->pRsaPriKey == nullptr) return CKR_ARGUMENTS_BAD;
    const CSP_RSA_KEY_PAIR& kp = record->keyPair;
    // The public half's result is not the init's result: a public half that
    // does not load makes the private load refuse the key.  Running out of
    // memory is the exception: it is reported as such, not as a key that does
    // not fit.
    const CSP_RV publicHalf = record->pRsaPriKey->SetPublicKey(
        pMechanism, kp.modulusLen, kp.modulus, kp.publicExponentLen, kp.publicExponent);
    if (publicHalf == CKR_HOST_MEMORY) return publicHalf;
    return record->pRsaPriKey->SetPrivateKey(pMechanism, kp.privateExponentLen, kp.privateExponent,
                                             kp.prime1Len, kp.prime1, kp.prime2Len, kp.prime2,
                                             kp.exponent1Len, kp.exponent1, kp.exponent2Len,
                                             kp.exponent2, kp.coefficientLen, kp.coefficient);
}

}  // namespace rsa
}  // namespace hc
