// SPDX-License-Identifier: Apache-2.0
// CRC2KeyObj: RC2 with the effective key bits taken from the mechanism
// parameter.  The backend (OpenSSL's low-level RC2) stays in rc2_key.cpp.
#pragma once

#include <memory>

#include "cipher/symmetric_key.h"

class CRC2KeyObj : public hc::cipher::SymmetricSlots<CSecretKeyObj> {
  public:
    CRC2KeyObj();
    ~CRC2KeyObj() override;

    // Every mechanism needs a parameter.  CKM_RC2_ECB: at least 4 bytes (the
    // effective bits); CKM_RC2_CBC, CKM_RC2_CBC_PAD: exactly 12 (effective
    // bits, 8-byte IV).  Keys of 1 to 128 bytes.
    CSP_RV InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                         const uint8_t* pKey) override;
    // 8 for any mechanism.
    CSP_RV GetLength(const CSP_CK_MECHANISM* pMechanism, uint32_t* pulLength) override;

    // `len` is a whole number of 8-byte blocks; `iv` is read and updated.
    void EncryptECB(const uint8_t* in, uint8_t* out, uint32_t len);
    void DecryptECB(const uint8_t* in, uint8_t* out, uint32_t len);
    void EncryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]);
    void DecryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]);

    // The engine's block transform: ECB and CBC through the four above.
    hc::BlockFamily Family() const override { return hc::BlockFamily::kRc2; }
    bool Transform(hc::BlockMode mode, hc::CipherDirection direction, const uint8_t* in,
                   uint8_t* out, uint32_t len, uint8_t* iv) override {
        return hc::cipher::RunEcbOrCbc(*this, mode, direction, in, out, len, iv);
    }

  private:
    struct Backend;
    std::unique_ptr<Backend> backend_;
};
