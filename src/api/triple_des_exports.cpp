// SPDX-License-Identifier: Apache-2.0
// Ex_3DES_ECB_Encry / Ex_3DES_ECB_Decry: one triple-DES ECB direction on a
// temporary record, under the global operation lock.  The record is removed
// and the lock released on every path; the result is 1 or 0.
#include <cstring>
#include <new>

#include "api/key_generation.h"
#include "cipher/engine.h"
#include "core/context.h"
#include "core/key_operations.h"
#include "hostcrypt/cipher.h"
#include "lock/operation_lock.h"
#include "platform/debug_channel.h"
#include "util/wipe.h"

namespace {

using hc::CipherDirection;
using hc::api::GenerateKeyOnRecord;
using hc::api::SetKeyValueOnRecord;
using hc::cipher::DecryptInitOnRecord;
using hc::cipher::DecryptOnRecord;
using hc::cipher::EncryptInitOnRecord;
using hc::cipher::EncryptOnRecord;

constexpr uint32_t kTripleDesKeyLen = 24;

void WriteEncryptDebugLine(CipherDirection direction, const char* line) {
    if (direction == CipherDirection::kEncrypt) hc::platform::DebugOutput(line);
}

// Record creation, key generation, the caller's key and the cipher start:
// the shared steps of both exports.  `*ppRecord` is set as soon as a record
// exists, so that the caller can remove it on any path.
bool PrepareRecord(CipherDirection direction, const uint8_t* pKey, CContextObj** ppRecord) {
    CSP_KEY_VALUE keyValue{const_cast<uint8_t*>(pKey), kTripleDesKeyLen};
    CSP_CK_MECHANISM mechanism{CKM_DES3_KEY_GEN, nullptr, 0};
    CContextObj* record = CreateContext();
    if (record == nullptr) return false;
    *ppRecord = record;
    // A random key first, then the caller's over it: the documented steps
    // impose it (one generator start per call), although only the caller's
    // key is ever used.
    if (GenerateKeyOnRecord(record, &mechanism, 0) != CKR_OK) return false;
    WriteEncryptDebugLine(direction, "Ex_3DES_ECB_Encry 3");
    if (SetKeyValueOnRecord(record, keyValue) != CKR_OK) return false;
    WriteEncryptDebugLine(direction, "Ex_3DES_ECB_Encry 4");
    mechanism.mechanism = CKM_DES3_ECB;
    CContextObj* found = FindContext(hc::HandleOf(record));
    if (found == nullptr) return false;
    const CSP_RV rv = direction == CipherDirection::kEncrypt
                          ? EncryptInitOnRecord(found, &mechanism)
                          : DecryptInitOnRecord(found, &mechanism);
    if (rv != CKR_OK) return false;
    WriteEncryptDebugLine(direction, "Ex_3DES_ECB_Encry 5");
    return true;
}

}  // namespace

extern "C" HOSTCRYPT_API int32_t Ex_3DES_ECB_Encry(const uint8_t* pKey, const uint8_t* pData,
                                                   uint32_t ulDataLen, uint8_t* pOutput,
                                                   uint32_t* pulOutputLen) {
    hc::platform::DebugOutput("Ex_3DES_ECB_Encry 1");
    bool ok;
    {
        const hc::OperationLockHold hold;
        hc::platform::DebugOutput("Ex_3DES_ECB_Encry 2");
        CContextObj* record = nullptr;
        ok = PrepareRecord(CipherDirection::kEncrypt, pKey, &record);
        if (ok) {
            ok = EncryptOnRecord(record, pData, ulDataLen, pOutput, pulOutputLen) == CKR_OK;
            if (ok) hc::platform::DebugOutput("Ex_3DES_ECB_Encry 6");
        }
        if (record != nullptr) RemoveContext(hc::HandleOf(record));
    }
    if (!ok) return 0;
    hc::platform::DebugOutput("Ex_3DES_ECB_Encry 7");
    return 1;
}

extern "C" HOSTCRYPT_API int32_t Ex_3DES_ECB_Decry(const uint8_t* pKey, const uint8_t* pData,
                                                   uint32_t ulDataLen, uint8_t* pOutput,
                                                   uint32_t* pulOutputLen) {
    // The plaintext goes to an internal buffer first: the caller's capacity
    // is not known.
    auto* plain = new (std::nothrow) uint8_t[ulDataLen == 0 ? 1 : ulDataLen];
    if (plain == nullptr) return 0;
    const hc::OperationLockHold hold;
    CContextObj* record = nullptr;
    uint32_t plainLen = ulDataLen;
    bool ok = PrepareRecord(CipherDirection::kDecrypt, pKey, &record) &&
              DecryptOnRecord(record, pData, ulDataLen, plain, &plainLen) == CKR_OK;
    if (ok) {
        if (pulOutputLen != nullptr) *pulOutputLen = plainLen;
        if (pOutput != nullptr) std::memcpy(pOutput, plain, plainLen);
    }
    hc::WipeAndDeleteBytes(plain, ulDataLen == 0 ? 1 : ulDataLen);
    if (record != nullptr) RemoveContext(hc::HandleOf(record));
    return ok ? 1 : 0;
}
