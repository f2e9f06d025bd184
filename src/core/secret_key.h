// SPDX-License-Identifier: Apache-2.0
// CSecretKeyObj: the abstract base of every key object (the symmetric classes
// and the RSA classes), with its four slots in their documented order.  Beyond
// the slots, a key object offers the engine's operation interfaces
// (core/key_operations.h) through the accessors at the end; objects are always
// deleted through this base.
#pragma once

#include <cstdint>

#include "hostcrypt/types.h"

namespace hc {
class BlockTransform;
class MessageCipher;
}  // namespace hc

class CSecretKeyObj {
  public:
    explicit CSecretKeyObj(const wchar_t* displayName) : displayName_(displayName) {}
    virtual ~CSecretKeyObj() = default;
    CSecretKeyObj(const CSecretKeyObj&) = delete;
    CSecretKeyObj& operator=(const CSecretKeyObj&) = delete;

    // Slot 0: prepares the key schedules for `pMechanism` from the key bytes.
    // Every class judges the mechanism and its parameter first, then the key
    // bytes, and keys nothing when it refuses; offered no key bytes (0, null)
    // it answers CKR_KEY_SIZE_RANGE exactly when it accepts the mechanism.
    // The engine relies on this to hear the verdict before it copies the
    // caller's parameter.
    virtual CSP_RV InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                                 const uint8_t* pKey) = 0;
    // Slot 1: the unit in bytes (block size, 1 for streams, k for RSA).
    virtual CSP_RV GetLength(const CSP_CK_MECHANISM* pMechanism, uint32_t* pulLength) = 0;
    // Slot 2: loads the RSA public components (no-op for the symmetric classes).
    virtual CSP_RV SetPublicKey(const CSP_CK_MECHANISM* pMechanism, uint32_t ulModulusLen,
                                const uint8_t* pModulus, uint32_t ulExponentLen,
                                const uint8_t* pExponent) = 0;
    // Slot 3: loads d, p, q, d mod (p-1), d mod (q-1), q^-1 mod p (no-op except
    // for the RSA private-key class).
    virtual CSP_RV SetPrivateKey(const CSP_CK_MECHANISM* pMechanism, uint32_t ulDLen,
                                 const uint8_t* pD, uint32_t ulPLen, const uint8_t* pP,
                                 uint32_t ulQLen, const uint8_t* pQ, uint32_t ulDpLen,
                                 const uint8_t* pDp, uint32_t ulDqLen, const uint8_t* pDq,
                                 uint32_t ulQInvLen, const uint8_t* pQInv) = 0;

    // The object as a block transform (the symmetric classes), or null.
    virtual hc::BlockTransform* AsBlockTransform() { return nullptr; }
    // The object as a whole-message cipher (the RSA classes), or null.
    virtual hc::MessageCipher* AsMessageCipher() { return nullptr; }

    const wchar_t* DisplayName() const { return displayName_; }

  protected:
    void SetDisplayName(const wchar_t* name) { displayName_ = name; }

  private:
    const wchar_t* displayName_;
};
