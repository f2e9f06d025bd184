// SPDX-License-Identifier: Apache-2.0
// The digest steps of a record: shared by the digest entry points and by the
// digest step of signing and verification.  Each works on a record the caller
// has already found in the registry.
#pragma once

#include <cstdint>

#include "core/context.h"

// StartDigest, DigestSingle, DigestUpdate and DigestFinal keep their documented
// names at global scope.

// Starts a digest of `mechanism` in the record: destroys any digest object
// first, then creates the class's object, starts it and sets OP_DIGEST (other
// flag bits stay).  CKR_MECHANISM_INVALID, CKR_HOST_MEMORY or CKR_OK.
CSP_RV StartDigest(CContextObj* record, uint32_t mechanism);

// The two halves of StartDigest, for a start that must not change the record
// before everything that can fail has succeeded.  NewStartedDigest makes and
// starts the object of `mechanism` (null: *pKnown false for a number that
// names no digest, else out of memory); InstallDigest gives it to the record
// as its running digest, destroying any digest object the record had, and
// sets OP_DIGEST.
namespace hc {
CDigestObj* NewStartedDigest(uint32_t mechanism, bool* pKnown);
void InstallDigest(CContextObj* record, CDigestObj* digest);
}  // namespace hc

// The work of Ex_Digest: absorbs the data and writes the digest; the digest
// keeps running.
CSP_RV DigestSingle(CContextObj* record, const uint8_t* pData, uint32_t ulDataLen, uint8_t* pDigest,
                    uint32_t* pulDigestLen);

// The work of Ex_DigestUpdate.
CSP_RV DigestUpdate(CContextObj* record, const uint8_t* pPart, uint32_t ulPartLen);

// The work of Ex_DigestFinal: writes the digest, clears OP_DIGEST and destroys
// the digest object.  A length query or CKR_BUFFER_TOO_SMALL keeps it running.
CSP_RV DigestFinal(CContextObj* record, uint8_t* pDigest, uint32_t* pulDigestLen);
