// Placeholder until the RSA key objects exist: RSA mechanisms are refused.
#include "cipher/rsa_route.h"

bool IsRsaCipherMechanism(uint32_t mechanism) {
    return mechanism == CKM_RSA_PKCS || mechanism == CKM_RSA_X_509;
}
CSP_RV RsaLoadForEncrypt(CContextObj*, const CSP_CK_MECHANISM*, CSecretKeyObj**) {
    return CKR_KEY_TYPE_INCONSISTENT;
}
CSP_RV RsaLoadForDecrypt(CContextObj*, const CSP_CK_MECHANISM*, CSecretKeyObj**) {
    return CKR_KEY_TYPE_INCONSISTENT;
}
CSP_RV RsaEncrypt(CSecretKeyObj*, const uint8_t*, uint32_t, uint8_t*, uint32_t*, uint32_t) {
    return CKR_GENERAL_ERROR;
}
CSP_RV RsaDecrypt(CSecretKeyObj*, const uint8_t*, uint32_t, uint8_t*, uint32_t*, uint32_t) {
    return CKR_GENERAL_ERROR;
}
CSP_RV GenerateRsaKeyPairOnRecord(CContextObj*, uint32_t) { return CKR_GENERAL_ERROR; }
