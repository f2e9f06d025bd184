#include "cipher/aes_key.h"

#include <cstring>

CAESKeyObj::CAESKeyObj() : CSymmetricSlots<CSecretKeyObj>(L"AES Object") {
    mbedtls_aes_init(&m_enc);
    mbedtls_aes_init(&m_dec);
}

CAESKeyObj::~CAESKeyObj() {
    mbedtls_aes_free(&m_enc);  // wipes the schedule
    mbedtls_aes_free(&m_dec);
}

CSP_RV CAESKeyObj::InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                                 const uint8_t* pKey) {
    if (pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
    switch (pMechanism->mechanism) {
        case CKM_AES_ECB:
            break;
        case CKM_AES_CBC:
        case CKM_AES_CBC_PAD:
            // Intended: AES answers CKR_MECHANISM_INVALID for a bad IV where DES answers
            // CKR_MECHANISM_PARAM_INVALID; callers depend on the documented codes.
            if (!HasParameterOf(pMechanism, 16)) return CKR_MECHANISM_INVALID;
            break;
        default:
            return CKR_MECHANISM_INVALID;
    }
    // Checked before keying, so that a refused start leaves the schedules alone.
    if ((ulKeyLen != 16 && ulKeyLen != 24 && ulKeyLen != 32) || pKey == nullptr)
        return CKR_KEY_SIZE_RANGE;
    mbedtls_aes_setkey_enc(&m_enc, pKey, ulKeyLen * 8);
    mbedtls_aes_setkey_dec(&m_dec, pKey, ulKeyLen * 8);
    return CKR_OK;
}

CSP_RV CAESKeyObj::GetLength(const CSP_CK_MECHANISM*, uint32_t* pulLength) {
    if (pulLength == nullptr) return CKR_ARGUMENTS_BAD;
    *pulLength = 16;
    return CKR_OK;
}

void CAESKeyObj::EncryptECB(const uint8_t* in, uint8_t* out, uint32_t len) {
    for (uint32_t i = 0; i + 16 <= len; i += 16)
        mbedtls_aes_crypt_ecb(&m_enc, MBEDTLS_AES_ENCRYPT, in + i, out + i);
}

void CAESKeyObj::DecryptECB(const uint8_t* in, uint8_t* out, uint32_t len) {
    for (uint32_t i = 0; i + 16 <= len; i += 16)
        mbedtls_aes_crypt_ecb(&m_dec, MBEDTLS_AES_DECRYPT, in + i, out + i);
}

void CAESKeyObj::EncryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[16]) {
    mbedtls_aes_crypt_cbc(&m_enc, MBEDTLS_AES_ENCRYPT, len, iv, in, out);
}

void CAESKeyObj::DecryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[16]) {
    mbedtls_aes_crypt_cbc(&m_dec, MBEDTLS_AES_DECRYPT, len, iv, in, out);
}
