#include "cipher/rc4_key.h"

CRC4KeyObj::CRC4KeyObj() : CSymmetricSlots<CSecretKeyObj>(L"RC4 Object") {
    mbedtls_arc4_init(&m_stream);
}

CRC4KeyObj::~CRC4KeyObj() { mbedtls_arc4_free(&m_stream); }  // wipes the state

CSP_RV CRC4KeyObj::InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                                 const uint8_t* pKey) {
    if (pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
    if (pMechanism->mechanism != CKM_RC4) return CKR_MECHANISM_INVALID;
    if (ulKeyLen == 0 || pKey == nullptr) return CKR_KEY_SIZE_RANGE;
    mbedtls_arc4_setup(&m_stream, pKey, ulKeyLen);
    return CKR_OK;
}

CSP_RV CRC4KeyObj::GetLength(const CSP_CK_MECHANISM*, uint32_t* pulLength) {
    if (pulLength == nullptr) return CKR_ARGUMENTS_BAD;
    *pulLength = 1;
    return CKR_OK;
}

void CRC4KeyObj::Crypt(const uint8_t* in, uint8_t* out, uint32_t len) {
    mbedtls_arc4_crypt(&m_stream, len, in, out);
}
