// SPDX-License-Identifier: Apache-2.0
// CAESKeyObj: AES with 128-, 192- or 256-bit keys.  The backend (OpenSSL's
// EVP, in hostcrypt's own library context) stays in aes_key.cpp.
#pragma once

#include <memory>

#include "cipher/symmetric_key.h"

class CAESKeyObj : public hc::cipher::SymmetricSlots<CSecretKeyObj> {
  public:
    CAESKeyObj();
    ~CAESKeyObj() override;

    // CKM_AES_ECB (no parameter), CKM_AES_CBC and CKM_AES_CBC_PAD (16-byte IV);
    // keys of 16, 24 or 32 bytes.  Keys the object for the mechanism's mode;
    // each direction's schedule is built at its first transform and kept, so
    // that later transforms only set their IV.
    CSP_RV InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                         const uint8_t* pKey) override;
    // 16 for any mechanism.
    CSP_RV GetLength(const CSP_CK_MECHANISM* pMechanism, uint32_t* pulLength) override;

    // `len` is a whole number of 16-byte blocks; `iv` is read and updated.
    // False when the object was never keyed or the backend fails; nothing is
    // then promised about `out`.
    bool EncryptECB(const uint8_t* in, uint8_t* out, uint32_t len);
    bool DecryptECB(const uint8_t* in, uint8_t* out, uint32_t len);
    bool EncryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[16]);
    bool DecryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[16]);

    // The engine's block transform: ECB and CBC through the four above.
    hc::BlockFamily Family() const override { return hc::BlockFamily::kAes; }
    bool Transform(hc::BlockMode mode, hc::CipherDirection direction, const uint8_t* in,
                   uint8_t* out, uint32_t len, uint8_t* iv) override {
        return hc::cipher::RunEcbOrCbc(*this, mode, direction, in, out, len, iv);
    }

  private:
    struct Backend;
    std::unique_ptr<Backend> backend_;
};
