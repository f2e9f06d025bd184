// SPDX-License-Identifier: Apache-2.0
// What the encrypt/decrypt engine asks of a key object beyond the four slots of
// CSecretKeyObj.  The engine knows only these interfaces; the key classes of
// the subsystems implement them, and key generation (src/api) puts the objects
// into the record.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "hostcrypt/types.h"

namespace hc {

enum class CipherDirection { kEncrypt, kDecrypt };

// How a mechanism runs a symmetric cipher: ECB and CBC over whole blocks, or a
// stream (RC4).
enum class BlockMode { kEcb, kCbc, kStream };

// The symmetric cipher families.  A mechanism runs on the key objects of one
// family; DES and triple DES are one (their key objects share the transforms).
enum class BlockFamily { kAes, kDes, kRc2, kRc4 };

// The block transforms of a symmetric key object, keyed by InitMechanism.
class BlockTransform {
  public:
    virtual BlockFamily Family() const = 0;
    // Runs `mode` in `direction` over `len` bytes from `in` to `out` (equal or
    // disjoint; a whole number of blocks for ECB and CBC).  CBC reads the IV
    // at `iv` and overwrites it with the chaining value for the next call;
    // the other modes ignore `iv`.  False when the object cannot run the mode
    // (never keyed, a mode of another family) or its backend fails; nothing is
    // then promised about `out`.
    virtual bool Transform(BlockMode mode, CipherDirection direction, const uint8_t* in,
                           uint8_t* out, uint32_t len, uint8_t* iv) = 0;

  protected:
    BlockTransform() = default;
    ~BlockTransform() = default;
    BlockTransform(const BlockTransform&) = default;
    BlockTransform& operator=(const BlockTransform&) = default;
};

// A key object that encrypts or decrypts a whole message in one call, its
// direction fixed by the object (the RSA public key encrypts, the private key
// decrypts).
class MessageCipher {
  public:
    // The start of an operation: loads the object from the record's key pair.
    // The result is that of the loading slot; a refusal keys nothing new.
    virtual CSP_RV LoadFromRecord(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) = 0;
    // The single-part call, under the output convention of the cipher calls:
    // a null pOut asks for the length, a short *pulOutLen gives
    // CKR_BUFFER_TOO_SMALL with the need written.
    virtual CSP_RV CryptMessage(const uint8_t* pIn, uint32_t ulInLen, uint8_t* pOut,
                                uint32_t* pulOutLen, uint32_t mechanism) = 0;

  protected:
    MessageCipher() = default;
    ~MessageCipher() = default;
    MessageCipher(const MessageCipher&) = default;
    MessageCipher& operator=(const MessageCipher&) = default;
};

}  // namespace hc
