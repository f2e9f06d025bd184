// SPDX-License-Identifier: Apache-2.0
// A key object whose four slots accept everything, for tests that need a key
// object on a record without a real cipher.  Subclasses override what they watch.
#pragma once

#include "core/secret_key.h"

namespace hctest {

class StubKeyObj : public CSecretKeyObj {
  public:
    explicit StubKeyObj(uint32_t unit = 1) : CSecretKeyObj(L"Stub Key Object"), unit_(unit) {}
    CSP_RV InitMechanism(const CSP_CK_MECHANISM*, uint32_t, const uint8_t*) override {
        return CKR_OK;
    }
    CSP_RV GetLength(const CSP_CK_MECHANISM*, uint32_t* pulLength) override {
        *pulLength = unit_;
        return CKR_OK;
    }
    CSP_RV SetPublicKey(const CSP_CK_MECHANISM*, uint32_t, const uint8_t*, uint32_t,
                        const uint8_t*) override {
        return CKR_OK;
    }
    CSP_RV SetPrivateKey(const CSP_CK_MECHANISM*, uint32_t, const uint8_t*, uint32_t,
                         const uint8_t*, uint32_t, const uint8_t*, uint32_t, const uint8_t*,
                         uint32_t, const uint8_t*, uint32_t, const uint8_t*) override {
        return CKR_OK;
    }

  private:
    uint32_t unit_;
};

}  // namespace hctest
