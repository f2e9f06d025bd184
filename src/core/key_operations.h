// What the encrypt/decrypt engine asks of a key object beyond the four slots of
// CSecretKeyObj.  The engine knows only these interfaces; the key classes of
// the subsystems implement them, and key generation (src/api) puts the objects
// into the record.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "hostcrypt/types.h"

namespace hc {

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
