// SPDX-License-Identifier: Apache-2.0
// What every symmetric key class shares: a symmetric key has no RSA
// components, so loading them is accepted and ignored; and the engine runs it
// through its block transform (core/key_operations.h), which each class
// forwards to its named transforms.
#pragma once

#include <type_traits>

#include "core/key_operations.h"
#include "core/secret_key.h"

namespace hc {
namespace cipher {

template <typename Base>
class SymmetricSlots : public Base, public BlockTransform {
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

    BlockTransform* AsBlockTransform() override { return this; }

  protected:
    // True when a parameter of exactly `len` bytes is present.
    static bool HasParameterOf(const CSP_CK_MECHANISM* pMechanism, uint32_t len) {
        return pMechanism->pParameter != nullptr && pMechanism->ulParameterLen == len;
    }
};

// The block transform of a class with EncryptECB, DecryptECB, EncryptCBC and
// DecryptCBC (void, or bool for a backend that can fail): ECB and CBC only.
template <typename Key>
bool RunEcbOrCbc(Key& key, BlockMode mode, CipherDirection direction, const uint8_t* in,
                 uint8_t* out, uint32_t len, uint8_t* iv) {
    const bool encrypt = direction == CipherDirection::kEncrypt;
    auto ran = [](auto&& step) {
        if constexpr (std::is_void_v<decltype(step())>) {
            step();
            return true;
        } else {
            return static_cast<bool>(step());
        }
    };
    switch (mode) {
        case BlockMode::kEcb:
            return encrypt ? ran([&] { return key.EncryptECB(in, out, len); })
                           : ran([&] { return key.DecryptECB(in, out, len); });
        case BlockMode::kCbc:
            return encrypt ? ran([&] { return key.EncryptCBC(in, out, len, iv); })
                           : ran([&] { return key.DecryptCBC(in, out, len, iv); });
        case BlockMode::kStream:
            break;
    }
    return false;
}

}  // namespace cipher
}  // namespace hc
