// SPDX-License-Identifier: Apache-2.0
// The exported encrypt/decrypt calls: look the handle up, run the engine.
#include "cipher/engine.h"
#include "core/context.h"
#include "hostcrypt/cipher.h"

using hc::cipher::DecryptFinalOnRecord;
using hc::cipher::DecryptInitOnRecord;
using hc::cipher::DecryptOnRecord;
using hc::cipher::DecryptUpdateOnRecord;
using hc::cipher::EncryptFinalOnRecord;
using hc::cipher::EncryptInitOnRecord;
using hc::cipher::EncryptOnRecord;
using hc::cipher::EncryptUpdateOnRecord;

// Each call resolves its handle with FindContext and passes its arguments unchanged to the engine
// function for that step, whose return code goes straight back. A handle without a record gives
// CKR_ARGUMENTS_BAD; the other pointers are checked by the engine. Nothing is kept here: the
// running operation lives in the record, so an Init must succeed before a single-part call, or
// before updates closed by a Final.
extern "C" HOSTCRYPT_API CSP_RV Ex_EncryptInit(const CSP_CK_MECHANISM* pMechanism,
                                               CSP_HANDLE hKey) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return EncryptInitOnRecord(record, pMechanism);
}

extern "C" HOSTCRYPT_API CSP_RV Ex_Encrypt(CSP_HANDLE hKey, const uint8_t* pData,
                                           uint32_t ulDataLen, uint8_t* pEncryptedData,
                                           uint32_t* pulEncryptedDataLen) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return EncryptOnRecord(record, pData, ulDataLen, pEncryptedData, pulEncryptedDataLen);
}

// Output comes in whole units and the rest waits in the record: with an 8-byte unit, a first part
// of 20 bytes yields 16 and holds 4.
extern "C" HOSTCRYPT_API CSP_RV Ex_EncryptUpdate(CSP_HANDLE hKey, const uint8_t* pPart,
                                                 uint32_t ulPartLen, uint8_t* pEncryptedPart,
                                                 uint32_t* pulEncryptedPartLen) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return EncryptUpdateOnRecord(record, pPart, ulPartLen, pEncryptedPart, pulEncryptedPartLen);
}

extern "C" HOSTCRYPT_API CSP_RV Ex_EncryptFinal(CSP_HANDLE hKey, uint8_t* pLastEncryptedPart,
                                                uint32_t* pulLastEncryptedPartLen) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return EncryptFinalOnRecord(record, pLastEncryptedPart, pulLastEncryptedPartLen);
}

// A successful start replaces an encryption, decryption, signature or verification running on the
// same record; a refused one leaves it running.
extern "C" HOSTCRYPT_API CSP_RV Ex_DecryptInit(const CSP_CK_MECHANISM* pMechanism,
                                               CSP_HANDLE hKey) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return DecryptInitOnRecord(record, pMechanism);
}

// With a null pData the answer is ulEncryptedDataLen, an upper bound, and the operation keeps
// running.
extern "C" HOSTCRYPT_API CSP_RV Ex_Decrypt(CSP_HANDLE hKey, const uint8_t* pEncryptedData,
                                           uint32_t ulEncryptedDataLen, uint8_t* pData,
                                           uint32_t* pulDataLen) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return DecryptOnRecord(record, pEncryptedData, ulEncryptedDataLen, pData, pulDataLen);
}

extern "C" HOSTCRYPT_API CSP_RV Ex_DecryptUpdate(CSP_HANDLE hKey, const uint8_t* pEncryptedPart,
                                                 uint32_t ulEncryptedPartLen, uint8_t* pPart,
                                                 uint32_t* pulPartLen) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return DecryptUpdateOnRecord(record, pEncryptedPart, ulEncryptedPartLen, pPart, pulPartLen);
}

// After CKR_BUFFER_TOO_SMALL the held bytes are still there, so the call can be repeated with a
// larger buffer.
extern "C" HOSTCRYPT_API CSP_RV Ex_DecryptFinal(CSP_HANDLE hKey, uint8_t* pLastPart,
                                                uint32_t* pulLastPartLen) {
    CContextObj* record = FindContext(hKey);
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    return DecryptFinalOnRecord(record, pLastPart, pulLastPartLen);
}
