// SPDX-License-Identifier: Apache-2.0
// Secret-key generation on a record: the key class of each key-generation
// mechanism and the random value of its key type's length.
#include "cipher/secret_key_generation.h"

#include <new>

#include "cipher/key_classes.h"
#include "core/mechanism_copy.h"
#include "random/random.h"
#include "util/wipe.h"

namespace hc {
namespace cipher {

namespace {

enum class KeyClass { kNone, kRC2, kRC4, kDES, kDES3, kAES };

struct SecretKeyKind {
    uint32_t mechanism;
    uint32_t length;  // bytes of random value
    KeyClass keyClass;
};

constexpr SecretKeyKind kSecretKeyKinds[] = {
    {CKM_RC2_KEY_GEN, 8, KeyClass::kRC2},        {CKM_RC4_KEY_GEN, 8, KeyClass::kRC4},
    {CKM_DES_KEY_GEN, 8, KeyClass::kDES},        {CKM_DES2_KEY_GEN, 16, KeyClass::kNone},
    {CKM_DES3_KEY_GEN, 24, KeyClass::kDES3},     {CKM_GENERIC_SECRET_KEY_GEN, 16, KeyClass::kAES},
    {CKM_AES_KEY_GEN, 16, KeyClass::kAES},       {CKM_VENDOR_A_KEY_GEN, 16, KeyClass::kNone},
    {CKM_VENDOR_B_KEY_GEN, 32, KeyClass::kNone},
};

const SecretKeyKind* FindKind(uint32_t mechanism) {
    for (const SecretKeyKind& kind : kSecretKeyKinds)
        if (kind.mechanism == mechanism) return &kind;
    return nullptr;
}

CSecretKeyObj* MakeKeyObject(KeyClass keyClass) {
    switch (keyClass) {
        case KeyClass::kRC2:
            return new (std::nothrow) CRC2KeyObj;
        case KeyClass::kRC4:
            return new (std::nothrow) CRC4KeyObj;
        case KeyClass::kDES:
            return new (std::nothrow) CDESKeyObj;
        case KeyClass::kDES3:
            return new (std::nothrow) C3DESKeyObj;
        case KeyClass::kAES:
            return new (std::nothrow) CAESKeyObj;
        case KeyClass::kNone:
            break;
    }
    return nullptr;
}

// Ends an encryption or decryption that runs on `key` before the key goes.
void EndOperationsOn(CContextObj* record, const CSecretKeyObj* key) {
    if (key == nullptr || record->pCurrentKey != key) return;
    record->ulFlags &= ~(OP_ENCRYPT | OP_DECRYPT | OP_SIGN | OP_VERIFY);
    record->pCurrentKey = nullptr;
    ReleaseMechanism(&record->mechanism);
    record->pending.Reset();
}

CSP_RV GenerateSecretKey(CContextObj* record, const SecretKeyKind& kind) {
    if (kind.keyClass == KeyClass::kNone) return CKR_ATTRIBUTE_TYPE_INVALID;
    CSecretKeyObj* key = MakeKeyObject(kind.keyClass);
    if (key == nullptr) return CKR_HOST_MEMORY;
    auto* value = new (std::nothrow) uint8_t[kind.length];
    if (value == nullptr) {
        delete key;
        return CKR_HOST_MEMORY;
    }
    if (FillRandom(value, kind.length) != kind.length) {
        hc::WipeAndDeleteBytes(value, kind.length);
        delete key;
        return CKR_GENERAL_ERROR;
    }
    EndOperationsOn(record, record->pSecretKey);
    delete record->pSecretKey;
    hc::WipeAndDeleteBytes(record->pKeyValue, record->ulKeyValueLen);
    record->pKeyValue = value;
    record->ulKeyValueLen = kind.length;
    record->pSecretKey = key;
    return CKR_OK;
}

}  // namespace

CSP_RV GenerateSecretKeyOnRecord(CContextObj* record, uint32_t mechanism) {
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    const SecretKeyKind* kind = FindKind(mechanism);
    if (kind == nullptr) return CKR_MECHANISM_INVALID;
    return GenerateSecretKey(record, *kind);
}

}  // namespace cipher
}  // namespace hc
