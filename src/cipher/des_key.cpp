// SPDX-License-Identifier: Apache-2.0
// DES and triple DES on mbed TLS.
#include "cipher/des_key.h"

#include <mbedtls/des.h>

#include <new>

// Adapts mbed TLS single and triple DES to the common key interface. Each key object owns a
// backend with two key schedules, one per direction, which InitMechanism fills after judging the
// mechanism and then the key bytes. The transforms then only pick a schedule, so they depend on an
// earlier successful InitMechanism. They return nothing and do nothing without a backend. CBC
// chaining state stays outside the key object, in the caller's IV.
struct CDESKeyObj::Backend {
    mbedtls_des_context enc, dec;
    Backend() {
        mbedtls_des_init(&enc);
        mbedtls_des_init(&dec);
    }
    ~Backend() {
        mbedtls_des_free(&enc);  // wipes the schedule
        mbedtls_des_free(&dec);
    }
};

struct C3DESKeyObj::Backend {
    mbedtls_des3_context enc, dec;
    Backend() {
        mbedtls_des3_init(&enc);
        mbedtls_des3_init(&dec);
    }
    ~Backend() {
        mbedtls_des3_free(&enc);  // wipes the schedules
        mbedtls_des3_free(&dec);
    }
};

// A failed allocation leaves backend_ null instead of throwing; InitMechanism reports it as
// CKR_HOST_MEMORY.
CDESKeyObj::CDESKeyObj() : CDESKeyInterface(L"DES Object"), backend_(new (std::nothrow) Backend) {}

// Defaulted here and not in the header, because unique_ptr can delete a Backend only where the
// type is complete.
CDESKeyObj::~CDESKeyObj() = default;

CSP_RV CDESKeyObj::InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                                 const uint8_t* pKey) {
    if (pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
    if ((pMechanism->mechanism == CKM_DES_CBC || pMechanism->mechanism == CKM_DES_CBC_PAD) &&
        !HasParameterOf(pMechanism, 8))
        return CKR_MECHANISM_PARAM_INVALID;
    if (ulKeyLen < MBEDTLS_DES_KEY_SIZE || pKey == nullptr) return CKR_KEY_SIZE_RANGE;
    // A backend that could not be made with the object is made now.
    if (backend_ == nullptr) backend_.reset(new (std::nothrow) Backend);
    if (backend_ == nullptr) return CKR_HOST_MEMORY;
    mbedtls_des_setkey_enc(&backend_->enc, pKey);
    mbedtls_des_setkey_dec(&backend_->dec, pKey);
    return CKR_OK;
}

CSP_RV CDESKeyObj::GetLength(const CSP_CK_MECHANISM* pMechanism, uint32_t* pulLength) {
    if (pMechanism == nullptr || pulLength == nullptr) return CKR_ARGUMENTS_BAD;
    switch (pMechanism->mechanism) {
        case CKM_DES_ECB:
        case CKM_DES_CBC:
        case CKM_DES_CBC_PAD:
            *pulLength = 8;
            return CKR_OK;
        case CKM_DES_OFB64:
        case CKM_DES_OFB8:
        case CKM_DES_CFB64:
        case CKM_DES_CFB8:
            *pulLength = 1;
            // A unit of 1 lets data of any length pass the engine's whole-unit checks;
            // CheckTransform is what refuses these mechanisms.
            return CKR_OK;
        default:
            return CKR_MECHANISM_INVALID;
    }
}

void CDESKeyObj::EncryptECB(const uint8_t* in, uint8_t* out, uint32_t len) {
    if (backend_ == nullptr) return;
    // Blocks are independent, and a short tail is left untouched: for len 20 the loop handles
    // offsets 0 and 8, then stops because 16 + 8 exceeds 20.
    for (uint32_t i = 0; i + 8 <= len; i += 8)
        mbedtls_des_crypt_ecb(&backend_->enc, in + i, out + i);
}

void CDESKeyObj::DecryptECB(const uint8_t* in, uint8_t* out, uint32_t len) {
    if (backend_ == nullptr) return;
    for (uint32_t i = 0; i + 8 <= len; i += 8)
        mbedtls_des_crypt_ecb(&backend_->dec, in + i, out + i);
}

void CDESKeyObj::EncryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]) {
    if (backend_ == nullptr) return;
    // mbed TLS leaves the last ciphertext block in iv, so a following call with the same iv
    // continues the chain.
    mbedtls_des_crypt_cbc(&backend_->enc, MBEDTLS_DES_ENCRYPT, len, iv, in, out);
}

void CDESKeyObj::DecryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]) {
    if (backend_ == nullptr) return;
    // The schedule and the mode flag must agree: the flag selects only the order of the XOR with
    // iv, while the schedule decides whether blocks are decrypted.
    mbedtls_des_crypt_cbc(&backend_->dec, MBEDTLS_DES_DECRYPT, len, iv, in, out);
}

C3DESKeyObj::C3DESKeyObj()
    : CDESKeyInterface(L"3DES Object"), backend_(new (std::nothrow) Backend) {}

C3DESKeyObj::~C3DESKeyObj() = default;

CSP_RV C3DESKeyObj::InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                                  const uint8_t* pKey) {
    if (pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
    switch (pMechanism->mechanism) {
        case CKM_DES3_ECB:
            break;
        case CKM_DES3_CBC:
        case CKM_DES3_CBC_PAD:
            if (!HasParameterOf(pMechanism, 8)) return CKR_MECHANISM_PARAM_INVALID;
            break;
        default:
            return CKR_MECHANISM_INVALID;
    }
    if (ulKeyLen < 3 * MBEDTLS_DES_KEY_SIZE || pKey == nullptr) return CKR_KEY_SIZE_RANGE;
    // A backend that could not be made with the object is made now.
    if (backend_ == nullptr) backend_.reset(new (std::nothrow) Backend);
    if (backend_ == nullptr) return CKR_HOST_MEMORY;
    mbedtls_des3_set3key_enc(&backend_->enc, pKey);
    mbedtls_des3_set3key_dec(&backend_->dec, pKey);
    return CKR_OK;
}

// The mechanism can be ignored because InitMechanism accepts only ECB and CBC ones, which all work
// on 8-byte blocks.
CSP_RV C3DESKeyObj::GetLength(const CSP_CK_MECHANISM*, uint32_t* pulLength) {
    if (pulLength == nullptr) return CKR_ARGUMENTS_BAD;
    *pulLength = 8;
    return CKR_OK;
}

void C3DESKeyObj::EncryptECB(const uint8_t* in, uint8_t* out, uint32_t len) {
    if (backend_ == nullptr) return;
    for (uint32_t i = 0; i + 8 <= len; i += 8)
        mbedtls_des3_crypt_ecb(&backend_->enc, in + i, out + i);
}

void C3DESKeyObj::DecryptECB(const uint8_t* in, uint8_t* out, uint32_t len) {
    if (backend_ == nullptr) return;
    // The ECB call takes no mode flag; passing the dec schedule is what makes it decrypt.
    for (uint32_t i = 0; i + 8 <= len; i += 8)
        mbedtls_des3_crypt_ecb(&backend_->dec, in + i, out + i);
}

void C3DESKeyObj::EncryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]) {
    if (backend_ == nullptr) return;
    mbedtls_des3_crypt_cbc(&backend_->enc, MBEDTLS_DES_ENCRYPT, len, iv, in, out);
}

void C3DESKeyObj::DecryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]) {
    if (backend_ == nullptr) return;
    mbedtls_des3_crypt_cbc(&backend_->dec, MBEDTLS_DES_DECRYPT, len, iv, in, out);
}
