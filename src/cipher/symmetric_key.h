// The slots that every symmetric key class shares: a symmetric key has no RSA
// components, so loading them is accepted and ignored.
#pragma once

#include "core/secret_key.h"

template <typename Base>
class SymmetricSlots : public Base {
  public:
    using Base::Base;

    CSP_RV SetPublicKey(const CSP_CK_MECHANISM*, uint32_t, const uint8_t*, uint32_t,
                        const uint8_t*) override {
        return CKR_OK;
    }
    CSP_RV SetPrivateKey(const CSP_CK_MECHANISM*, uint32_t, const uint8_t*, uint32_t,
                         const uint8_t*, uint32_t, const uint8_t*, uint32_t, const uint8_t*,
                         uint32_t, const uint8_t*, uint32_t, const uint8_t*) override {
        return CKR_OK;
    }
};

// True when a parameter of exactly `len` bytes is present.
inline bool HasParameterOf(const CSP_CK_MECHANISM* pMechanism, uint32_t len) {
    return pMechanism->pParameter != nullptr && pMechanism->ulParameterLen == len;
}
