// CAESKeyObj: AES with 128-, 192- or 256-bit keys (mbed TLS).
#pragma once

#include <mbedtls/aes.h>

#include "cipher/symmetric_key.h"

class CAESKeyObj : public CSymmetricSlots<CSecretKeyObj> {
  public:
    CAESKeyObj();
    ~CAESKeyObj() override;

    // CKM_AES_ECB (no parameter), CKM_AES_CBC and CKM_AES_CBC_PAD (16-byte IV);
    // keys of 16, 24 or 32 bytes.
    CSP_RV InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                         const uint8_t* pKey) override;
    // 16 for any mechanism.
    CSP_RV GetLength(const CSP_CK_MECHANISM* pMechanism, uint32_t* pulLength) override;

    // `len` is a whole number of 16-byte blocks; `iv` is read and updated.
    void EncryptECB(const uint8_t* in, uint8_t* out, uint32_t len);
    void DecryptECB(const uint8_t* in, uint8_t* out, uint32_t len);
    void EncryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[16]);
    void DecryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[16]);

  private:
    mbedtls_aes_context m_enc;
    mbedtls_aes_context m_dec;
};
