// SPDX-License-Identifier: Apache-2.0
// CRC4KeyObj: the ARC4 stream cipher.  The key stream restarts at every init
// and runs on across calls.  The backend (OpenSSL's RC4) stays in rc4_key.cpp.
#pragma once

#include <memory>

#include "cipher/symmetric_key.h"

class CRC4KeyObj : public hc::cipher::SymmetricSlots<CSecretKeyObj> {
  public:
    CRC4KeyObj();
    ~CRC4KeyObj() override;

    // CKM_RC4 only; keys of at least 1 byte.
    CSP_RV InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                         const uint8_t* pKey) override;
    // 1 for any mechanism.
    CSP_RV GetLength(const CSP_CK_MECHANISM* pMechanism, uint32_t* pulLength) override;

    // Encrypts and decrypts alike; the stream position carries on.  A stream
    // that was never keyed leaves `out` alone.
    void Crypt(const uint8_t* in, uint8_t* out, uint32_t len);

    // The engine's block transform: the stream, in either direction.
    hc::BlockFamily Family() const override { return hc::BlockFamily::kRc4; }
    bool Transform(hc::BlockMode mode, hc::CipherDirection, const uint8_t* in, uint8_t* out,
                   uint32_t len, uint8_t*) override {
        if (mode != hc::BlockMode::kStream) return false;
        Crypt(in, out, len);
        return true;
    }

  private:
    struct Backend;
    std::unique_ptr<Backend> backend_;
};
