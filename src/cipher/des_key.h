// SPDX-License-Identifier: Apache-2.0
// DES and three-key triple DES behind one transform interface.  The backend
// (mbed TLS, measured faster here than OpenSSL for these ciphers) stays in
// des_key.cpp.
#pragma once

#include <memory>

#include "cipher/symmetric_key.h"

class CDESKeyInterface : public hc::cipher::SymmetricSlots<CSecretKeyObj> {
  public:
    using hc::cipher::SymmetricSlots<CSecretKeyObj>::SymmetricSlots;

    // `len` is a whole number of 8-byte blocks; `iv` is read and updated.
    virtual void EncryptECB(const uint8_t* in, uint8_t* out, uint32_t len) = 0;
    virtual void DecryptECB(const uint8_t* in, uint8_t* out, uint32_t len) = 0;
    virtual void EncryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]) = 0;
    virtual void DecryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]) = 0;

    // The engine's block transform: ECB and CBC through the four above.
    hc::BlockFamily Family() const override { return hc::BlockFamily::kDes; }
    bool Transform(hc::BlockMode mode, hc::CipherDirection direction, const uint8_t* in,
                   uint8_t* out, uint32_t len, uint8_t* iv) override {
        return hc::cipher::RunEcbOrCbc(*this, mode, direction, in, out, len, iv);
    }
};

class CDESKeyObj : public CDESKeyInterface {
  public:
    CDESKeyObj();
    ~CDESKeyObj() override;

    // CKM_DES_CBC and CKM_DES_CBC_PAD need an 8-byte IV; every other mechanism
    // is accepted here and refused by GetLength unless it is a DES one.  Uses
    // the first 8 key bytes; shorter keys are refused.
    CSP_RV InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                         const uint8_t* pKey) override;
    // 8 for ECB and CBC, 1 for the OFB and CFB mechanisms.
    CSP_RV GetLength(const CSP_CK_MECHANISM* pMechanism, uint32_t* pulLength) override;

    void EncryptECB(const uint8_t* in, uint8_t* out, uint32_t len) override;
    void DecryptECB(const uint8_t* in, uint8_t* out, uint32_t len) override;
    void EncryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]) override;
    void DecryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]) override;

  private:
    struct Backend;
    std::unique_ptr<Backend> backend_;
};

class C3DESKeyObj : public CDESKeyInterface {
  public:
    C3DESKeyObj();
    ~C3DESKeyObj() override;

    // CKM_DES3_ECB (no parameter), CKM_DES3_CBC and CKM_DES3_CBC_PAD (8-byte
    // IV).  Three-key triple DES from the first 24 key bytes.
    CSP_RV InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                         const uint8_t* pKey) override;
    // 8 for any mechanism.
    CSP_RV GetLength(const CSP_CK_MECHANISM* pMechanism, uint32_t* pulLength) override;

    void EncryptECB(const uint8_t* in, uint8_t* out, uint32_t len) override;
    void DecryptECB(const uint8_t* in, uint8_t* out, uint32_t len) override;
    void EncryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]) override;
    void DecryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]) override;

  private:
    struct Backend;
    std::unique_ptr<Backend> backend_;
};
