// SPDX-License-Identifier: Apache-2.0
// Ex_GetKeyPair and Ex_SetKeyPair: the key-pair area of a record as a whole.
#include <cstring>

#include "core/context.h"
#include "hostcrypt/rsa.h"
#include "rsa/key_pair_record.h"

// A record whose keyPair.bits is 0 holds no pair: the call then ends with CKR_GENERAL_ERROR and
// leaves the caller's structure untouched.
extern "C" HOSTCRYPT_API CSP_RV Ex_GetKeyPair(CSP_HANDLE hKey, CSP_RSA_KEY_PAIR* pKeyPair) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr || pKeyPair == nullptr) return CKR_ARGUMENTS_BAD;
    if (record->keyPair.bits == 0) return CKR_GENERAL_ERROR;
    std::memcpy(pKeyPair, &record->keyPair, sizeof *pKeyPair);
    return CKR_OK;
}

// `*phKey` is read before it is written, so the caller must initialise it: a handle that finds a
// record gets its pair stored there, any other value leads to a new record.
extern "C" HOSTCRYPT_API CSP_RV Ex_SetKeyPair(const CSP_RSA_KEY_PAIR* pKeyPair, CSP_HANDLE* phKey) {
    if (pKeyPair == nullptr || phKey == nullptr) return CKR_ARGUMENTS_BAD;
    CContextObj* record = FindContext(*phKey);
    const bool created = record == nullptr;
    if (created) {
        record = CreateContext();
        if (record == nullptr) return CKR_GENERAL_ERROR;
    }
    const CSP_RV rv = hc::rsa::StoreKeyPair(record, *pKeyPair);
    if (rv != CKR_OK) {
        // Only a record made by this call is removed; one that the caller already had stays, and
        // `*phKey` is not written.
        if (created) RemoveContext(hc::HandleOf(record));
        return rv;
    }
    *phKey = hc::HandleOf(record);
    return CKR_OK;
}
