// SPDX-License-Identifier: Apache-2.0
// The key-pair area of a record (CSP_RSA_KEY_PAIR) and its RSA key objects:
// storing a pair, and loading the key objects from it when an operation
// starts.
#pragma once

#include "core/context.h"
#include "hostcrypt/types.h"

class CRSAPubKey;
class CRSAPriKey;

namespace hc {
namespace rsa {

// Gives the record both RSA key objects (existing ones are kept), zeroes
// keyPair and copies *in into it; nothing in *in is validated.
// CKR_HOST_MEMORY when an object cannot be made (keyPair then unchanged).
CSP_RV StoreKeyPair(CContextObj* record, const CSP_RSA_KEY_PAIR& in);

// The record's key objects, or null when it has none.
CRSAPubKey* PublicKeyOf(CContextObj* record);
CRSAPriKey* PrivateKeyOf(CContextObj* record);

// Loads n and e of keyPair into the public-key object (encryption and
// verification start).  CKR_ARGUMENTS_BAD without a public-key object.
CSP_RV LoadPublicKeyObject(CContextObj* record, const CSP_CK_MECHANISM* pMechanism);

// Loads n and e, then the six private components, into the private-key object
// (decryption and signing start); the result is that of the private load, or
// CKR_HOST_MEMORY when the public half could not be held.
CSP_RV LoadPrivateKeyObject(CContextObj* record, const CSP_CK_MECHANISM* pMechanism);

}  // namespace rsa
}  // namespace hc
