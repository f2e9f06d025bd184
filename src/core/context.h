// SPDX-License-Identifier: Apache-2.0
// CContextObj: the record behind every handle, and the registry of live records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/byte_queue.h"
#include "hostcrypt/types.h"

// The record, its OP_* bits and the registry calls keep their documented names
// at global scope; the helpers below them are in hc.

class CSecretKeyObj;
class CDigestObj;

// Bits of CContextObj::ulFlags: the operations running on a record.
constexpr uint32_t OP_DIGEST = 0x02;
constexpr uint32_t OP_ENCRYPT = 0x04;
constexpr uint32_t OP_DECRYPT = 0x08;
constexpr uint32_t OP_SIGN = 0x10;
constexpr uint32_t OP_VERIFY = 0x20;

// Fields in the documented order.  Created all zero by CreateContext; the
// record owns everything it points to except pCurrentKey.
struct CContextObj {
    uint8_t* pKeyValue;  // secret key value (owned, new[])
    uint32_t ulKeyValueLen;
    CSecretKeyObj* pSecretKey;   // symmetric key object
    CSP_RSA_KEY_PAIR keyPair;    // bits == 0 while no key pair is present
    CSecretKeyObj* pRsaPubKey;   // a CRSAPubKey
    CSecretKeyObj* pRsaPriKey;   // a CRSAPriKey
    CDigestObj* pDigest;         // running digest, or the digest step of a signature
    CSP_CK_MECHANISM mechanism;  // private copy of the running operation's mechanism
    CSecretKeyObj* pCurrentKey;  // borrowed: one of the record's own key objects
    CByteQueue pending;          // bytes held back between update calls
    uint32_t ulFlags;            // OP_* bits
};

// Allocates a zeroed record and registers it at the end of the registry
// (creating the registry on first use); null when the record, the registry or
// its entry cannot be allocated.
CContextObj* CreateContext();

// The registered record whose address equals `handle`, or null.
CContextObj* FindContext(CSP_HANDLE handle);

// Unregisters, destroys and frees the record `handle` if registered.
// Reports success whether or not an entry matched.
bool RemoveContext(CSP_HANDLE handle);

// Destroys every registered record, first registered first, then releases the
// registry itself.  Runs at unload; handles held by callers are invalid after.
void ReleaseAllContexts();

namespace hc {

// The number of registered records (tests and diagnostics).
std::size_t LiveContextCount();

// The address is the handle: a deleted record's handle names the next record
// placed there, and callers use each record from one thread at a time.
inline CSP_HANDLE HandleOf(const CContextObj* record) {
    return reinterpret_cast<CSP_HANDLE>(record);
}

}  // namespace hc
