// SPDX-License-Identifier: Apache-2.0
// Key generation and the key value of a record: Ex_GenKey, Ex_SetKey, Ex_GetKey.
#include <cstring>
#include <new>

#include "api/key_generation.h"
#include "cipher/secret_key_generation.h"
#include "core/context.h"
#include "hostcrypt/keys.h"
#include "rsa/rsa_generate.h"
#include "util/wipe.h"

namespace hc {
namespace api {

// RSA is the only mechanism told apart here; any other value goes on to the secret-key generator,
// whose return code is passed back unchanged.
CSP_RV GenerateKeyOnRecord(CContextObj* record, const CSP_CK_MECHANISM* pMechanism,
                           uint32_t ulModulusBits) {
    if (record == nullptr || pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
    if (pMechanism->mechanism == CKM_RSA_PKCS_KEY_PAIR_GEN)
        return rsa::GenerateRsaKeyPairOnRecord(record, ulModulusBits);
    return cipher::GenerateSecretKeyOnRecord(record, pMechanism->mechanism);
}

// `*phKey` is purely an output and is set only on success. The new record then stays until the
// caller deletes it through the handle.
extern "C" HOSTCRYPT_API CSP_RV Ex_GenKey(const CSP_CK_MECHANISM* pMechanism, CSP_HANDLE* phKey,
                                          uint32_t ulModulusBits) {
    if (pMechanism == nullptr || phKey == nullptr) return CKR_ARGUMENTS_BAD;
    CContextObj* record = CreateContext();
    if (record == nullptr) return CKR_GENERAL_ERROR;
    const CSP_RV rv = hc::api::GenerateKeyOnRecord(record, pMechanism, ulModulusBits);
    if (rv != CKR_OK) {
        // The caller never learns this handle, so nobody else could remove the record.
        RemoveContext(hc::HandleOf(record));
        return rv;
    }
    *phKey = hc::HandleOf(record);
    return CKR_OK;
}

CSP_RV SetKeyValueOnRecord(CContextObj* record, const CSP_KEY_VALUE& keyValue) {
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    const uint32_t len = keyValue.ulValueLen;
    // A null pointer is accepted with length 0, which clears the value.
    if (len != 0 && keyValue.pValue == nullptr) return CKR_ARGUMENTS_BAD;
    uint8_t* value = nullptr;
    if (len != 0) {
        // The new array first: on failure the record keeps its old value.
        value = new (std::nothrow) uint8_t[len];
        if (value == nullptr) return CKR_HOST_MEMORY;
        // Copying before the old value is wiped also matters when pValue points into that old
        // value, as it does for a pointer obtained from Ex_GetKey.
        std::memcpy(value, keyValue.pValue, len);
    }
    // Needs the old pointer together with the old length, so it must run before the two
    // assignments below.
    hc::WipeAndDeleteBytes(record->pKeyValue, record->ulKeyValueLen);
    record->pKeyValue = value;
    record->ulKeyValueLen = len;
    return CKR_OK;
}

}  // namespace api
}  // namespace hc

extern "C" HOSTCRYPT_API CSP_RV Ex_SetKey(CSP_HANDLE hKey, const CSP_KEY_VALUE* pKeyValueRecord) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr || pKeyValueRecord == nullptr) return CKR_ARGUMENTS_BAD;
    return hc::api::SetKeyValueOnRecord(record, *pKeyValueRecord);
}

// Hands out the record's own array, not a copy. The caller must not free it, and the pointer is
// valid only until the value is replaced, for instance by Ex_SetKey. After an empty value was set,
// the result is a null pointer and length 0.
extern "C" HOSTCRYPT_API CSP_RV Ex_GetKey(CSP_HANDLE hKey, CSP_KEY_VALUE* pKeyValueRecord) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr || pKeyValueRecord == nullptr) return CKR_ARGUMENTS_BAD;
    pKeyValueRecord->pValue = record->pKeyValue;
    pKeyValueRecord->ulValueLen = record->ulKeyValueLen;
    return CKR_OK;
}
