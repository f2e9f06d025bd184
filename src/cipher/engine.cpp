// SPDX-License-Identifier: Apache-2.0
// The encrypt/decrypt engine.  Every call asks the mechanism table for the row
// of the record's mechanism (which key object, padding, transform); nothing
// here knows a key class.  The record's mechanism copy carries the CBC IV
// between update calls; single-part and final calls transform with a
// throw-away copy.  Update calls transform straight from the caller's part
// (with a small joined block for the bytes held back) instead of gathering
// everything into one work queue first: the result is the same, without a
// copy of every part.
#include "cipher/engine.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "cipher/block_dispatch.h"
#include "cipher/mechanism_table.h"
#include "cipher/padding.h"
#include "cipher/scratch.h"
#include "core/key_operations.h"
#include "core/mechanism_copy.h"
#include "core/output_convention.h"
#include "core/secret_key.h"
#include "platform/debug_channel.h"
#include "util/wipe.h"

namespace hc {
namespace cipher {

namespace {

// The operations that share the record's mechanism copy, current key and
// pending bytes: a new cipher start replaces whichever of them runs.
constexpr uint32_t kSharedStateOps = OP_ENCRYPT | OP_DECRYPT | OP_SIGN | OP_VERIFY;

// PKCS#11 CK_MECHANISM as a host with 'unsigned long' numbers lays it out.
struct CkMechanismLayout {
    unsigned long mechanism;
    void* pParameter;
    unsigned long ulParameterLen;
};

uint32_t FlagOf(CipherDirection direction) {
    return direction == CipherDirection::kEncrypt ? OP_ENCRYPT : OP_DECRYPT;
}

bool Running(const CContextObj* record, CipherDirection direction) {
    return (record->ulFlags & FlagOf(direction)) != 0 && record->pCurrentKey != nullptr;
}

void EndCipherOperation(CContextObj* record, CipherDirection direction) {
    record->ulFlags &= ~FlagOf(direction);
    record->pCurrentKey = nullptr;
    ReleaseMechanism(&record->mechanism);
    // Whatever was held back is plaintext or ciphertext of the ended
    // operation; the next start would drop it anyway.
    record->pending.Reset();
}

// Encryption starts write their progress to the debug channel; decryption
// starts are silent.
void WriteStartDebugLine(CipherDirection direction, const char* line) {
    if (direction == CipherDirection::kEncrypt) hc::platform::DebugOutput(line);
}

// The sizes never change: the line is formatted once, not at every start.
const char* FormatSizesLine() {
    static char line[160];
    std::snprintf(
        line, sizeof line,
        "sizeof(CSP_CK_MECHANISM)=%d,sizeof(CK_MECHANISM)=%d;sizeof(unsigned long  "
        "int)=%d,sizeof(unsigned long)=%d",
        static_cast<int>(sizeof(CSP_CK_MECHANISM)), static_cast<int>(sizeof(CkMechanismLayout)),
        static_cast<int>(sizeof(unsigned long int)), static_cast<int>(sizeof(unsigned long)));
    return line;
}

void WriteSizesDebugLine(CipherDirection direction) {
    if (direction != CipherDirection::kEncrypt) return;
    static const char* const kLine = FormatSizesLine();
    hc::platform::DebugOutput(kLine);
}

// True when the byte ranges share at least one byte.
bool Overlap(const void* a, uint64_t aLen, const void* b, uint64_t bLen) {
    if (a == nullptr || b == nullptr || aLen == 0 || bLen == 0) return false;
    const auto pa = reinterpret_cast<uintptr_t>(a);
    const auto pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb ? pb - pa < aLen : pa - pb < bLen;
}

// A key object's unit for the record's mechanism; a zero unit (no symmetric
// class reports one) is refused rather than divided by.
CSP_RV UnitOf(CContextObj* record, uint32_t* pUnit) {
    *pUnit = 0;
    const CSP_RV rv = record->pCurrentKey->GetLength(&record->mechanism, pUnit);
    if (rv != CKR_OK) return rv;
    return *pUnit == 0 ? CKR_MECHANISM_INVALID : CKR_OK;
}

// The key object that a start with the mechanism of `row` keys: an RSA key
// object for the whole-message rows, the secret key object otherwise; null
// when the record has none.
CSecretKeyObj* KeyObjectFor(const CContextObj* record, const MechanismRow& row,
                            CipherDirection direction) {
    if (row.key == KeySlot::kRsa)
        return direction == CipherDirection::kEncrypt ? record->pRsaPubKey : record->pRsaPriKey;
    return record->pSecretKey;
}

// The key object's verdict on the mechanism and its parameter, without keying
// it: every key class judges the mechanism before the key bytes and keys
// nothing when it refuses (core/secret_key.h), so an offer without key bytes
// is refused for the mechanism or, when the mechanism is accepted, for the key.
CSP_RV MechanismVerdict(CSecretKeyObj* key, const CSP_CK_MECHANISM* mechanism) {
    const CSP_RV rv = key->InitMechanism(mechanism, 0, nullptr);
    return rv == CKR_KEY_SIZE_RANGE ? CKR_OK : rv;
}

// Every check of a start, and everything that can fail, before the record
// changes: the key object's verdict on the mechanism (symmetric keys), the
// parameter copy, then the keying itself (symmetric) or the RSA key load (the
// RSA objects never read the parameter).  The key object judges first, so a
// refused start reads no parameter byte and allocates nothing.  On success
// `*pKey` is keyed and `*pCopy` holds the record's new mechanism copy.
CSP_RV PrepareStart(CContextObj* record, const CSP_CK_MECHANISM* mechanism,
                    CipherDirection direction, CSecretKeyObj** pKey, CSP_CK_MECHANISM* pCopy) {
    const MechanismRow& row = RowOf(mechanism->mechanism);
    CSecretKeyObj* key = KeyObjectFor(record, row, direction);
    if (key == nullptr) return CKR_KEY_TYPE_INCONSISTENT;  // a digest, key-pair or key record
    const bool rsa = row.key == KeySlot::kRsa;
    CSP_RV rv = rsa ? CKR_OK : MechanismVerdict(key, mechanism);
    if (rv != CKR_OK) return rv;
    if (ParameterMissing(mechanism)) return CKR_ARGUMENTS_BAD;
    if (rsa) {
        hc::MessageCipher* whole = key->AsMessageCipher();
        if (whole == nullptr) return CKR_KEY_TYPE_INCONSISTENT;
        rv = whole->LoadFromRecord(record, mechanism);
        if (rv != CKR_OK) return rv;
    }
    rv = CopyMechanism(mechanism, pCopy);
    if (rv != CKR_OK) return rv;
    if (!rsa) rv = key->InitMechanism(pCopy, record->ulKeyValueLen, record->pKeyValue);
    if (rv != CKR_OK) {
        ReleaseMechanism(pCopy);
        return rv;
    }
    *pKey = key;
    return CKR_OK;
}

CSP_RV StartCipherOperation(CContextObj* record, const CSP_CK_MECHANISM* mechanism,
                            CipherDirection direction) {
    if (record == nullptr || mechanism == nullptr) return CKR_ARGUMENTS_BAD;
    WriteStartDebugLine(direction, "EncryptInit 1");
    CSecretKeyObj* key = nullptr;
    CSP_CK_MECHANISM copy{0, nullptr, 0};
    const CSP_RV rv = PrepareStart(record, mechanism, direction, &key, &copy);
    WriteStartDebugLine(direction, "EncryptInit 2");
    if (rv != CKR_OK) return rv;  // the record is as it was
    WriteSizesDebugLine(direction);
    // Nothing fails from here on.  A start ends whichever operation ran on
    // the shared mechanism copy, current key and pending bytes, a signature
    // or verification included: they cannot serve both.
    std::swap(record->mechanism, copy);
    ReleaseMechanism(&copy);
    record->pCurrentKey = key;
    record->ulFlags = (record->ulFlags & ~kSharedStateOps) | FlagOf(direction);
    WriteStartDebugLine(direction, "EncryptInit 3");
    record->pending.Reset();
    WriteStartDebugLine(direction, "EncryptInit 4");
    return CKR_OK;
}

// The RSA single-part calls: a length query or CKR_BUFFER_TOO_SMALL keeps the
// operation running, any other result ends it.
CSP_RV RsaSinglePart(CContextObj* record, CipherDirection direction, const uint8_t* in,
                     uint32_t inLen, uint8_t* out, uint32_t* pulOut) {
    hc::MessageCipher* whole = record->pCurrentKey->AsMessageCipher();
    if (whole == nullptr) return CKR_GENERAL_ERROR;
    const CSP_RV rv = whole->CryptMessage(in, inLen, out, pulOut, record->mechanism.mechanism);
    if (out == nullptr || rv == CKR_BUFFER_TOO_SMALL) return rv;
    EndCipherOperation(record, direction);
    return rv;
}

// Transforms `len` bytes of `in` followed by `padLen` pad bytes into `out`
// (len + padLen bytes, a whole number of units).
CSP_RV TransformPadded(CSecretKeyObj* key, const MechanismRow& row, CSP_CK_MECHANISM* mechanism,
                       CipherDirection direction, const uint8_t* in, uint32_t len, uint32_t padLen,
                       uint32_t unit, uint8_t* out) {
    const uint32_t total = len + padLen;
    const bool inPlace = in == out;
    if (!inPlace && Overlap(in, len, out, total)) {
        WorkBuffer joined;
        if (!joined.Allocate(total)) return CKR_HOST_MEMORY;
        std::memcpy(joined.Data(), in, len);
        WritePad(joined.Data() + len, padLen);
        return RunTransform(key, row, mechanism, direction, joined.Data(), out, total);
    }
    if (padLen == 0) return RunTransform(key, row, mechanism, direction, in, out, total);
    // The last unit: the input's tail and the pad, read before the bulk
    // transform may write over an in-place input.
    const uint32_t tail = unit - padLen;
    const uint32_t bulk = len - tail;
    WorkBuffer last;
    if (!last.Allocate(unit)) return CKR_HOST_MEMORY;
    std::memcpy(last.Data(), in + bulk, tail);
    WritePad(last.Data() + tail, padLen);
    CSP_RV rv = RunTransform(key, row, mechanism, direction, in, out, bulk);
    if (rv != CKR_OK) return rv;
    return RunTransform(key, row, mechanism, direction, last.Data(), out + bulk, unit);
}

// Transforms the first n bytes of (pending ‖ part) into `out` with the
// record's own mechanism copy, whose IV then chains on.
CSP_RV TransformJoined(CContextObj* record, const MechanismRow& row, CipherDirection direction,
                       const uint8_t* part, uint32_t partLen, uint8_t* out, uint32_t n,
                       uint32_t unit) {
    CSecretKeyObj* key = record->pCurrentKey;
    CSP_CK_MECHANISM* mechanism = &record->mechanism;
    const uint32_t held = record->pending.Live();
    const uint8_t* pending = record->pending.Peek(held);
    const uint32_t head = held == 0 ? 0 : (held + unit - 1) / unit * unit;
    const bool clash =
        held == 0 ? (part != out && Overlap(part, n, out, n)) : Overlap(part, partLen, out, n);
    if (!clash && head <= 2 * unit) {
        if (held == 0) return RunTransform(key, row, mechanism, direction, part, out, n);
        const uint32_t first = head < n ? head : n;
        WorkBuffer joined;
        if (!joined.Allocate(first)) return CKR_HOST_MEMORY;
        const uint32_t fromPending = held < first ? held : first;
        std::memcpy(joined.Data(), pending, fromPending);
        if (first > fromPending)
            std::memcpy(joined.Data() + fromPending, part, first - fromPending);
        CSP_RV rv = RunTransform(key, row, mechanism, direction, joined.Data(), out, first);
        if (rv != CKR_OK || n == first) return rv;
        return RunTransform(key, row, mechanism, direction, part + (first - held), out + first,
                            n - first);
    }
    // The output overlaps the input in a way that a straight pass would read
    // bytes it has already written: gather the input first.
    WorkBuffer joined;
    if (!joined.Allocate(n)) return CKR_HOST_MEMORY;
    const uint32_t fromPending = held < n ? held : n;
    if (fromPending != 0) std::memcpy(joined.Data(), pending, fromPending);
    if (n > fromPending) std::memcpy(joined.Data() + fromPending, part, n - fromPending);
    return RunTransform(key, row, mechanism, direction, joined.Data(), out, n);
}

CSP_RV UpdateOnRecord(CContextObj* record, CipherDirection direction, const uint8_t* part,
                      uint32_t partLen, uint8_t* out, uint32_t* pulOut) {
    if (record == nullptr || pulOut == nullptr || (part == nullptr && partLen != 0))
        return CKR_ARGUMENTS_BAD;
    if (!Running(record, direction)) return CKR_OPERATION_NOT_INITIALIZED;
    const MechanismRow& row = RowOf(record->mechanism.mechanism);
    // RSA runs in one piece: encryption has no update call at all, and the
    // padding classification refuses RSA for a decryption update.
    if (row.key == KeySlot::kRsa)
        return direction == CipherDirection::kEncrypt ? CKR_FUNCTION_NOT_SUPPORTED
                                                      : CKR_MECHANISM_INVALID;
    const uint32_t held = record->pending.Live();
    const uint64_t total = static_cast<uint64_t>(held) + partLen;
    if (total > UINT32_MAX) return CKR_HOST_MEMORY;  // more than a work queue can hold
    uint32_t unit;
    CSP_RV rv = UnitOf(record, &unit);
    if (rv != CKR_OK) return rv;
    uint32_t reserve = 0;
    if (direction == CipherDirection::kDecrypt) {
        // Padded decryption keeps the last whole unit for the final call.
        switch (row.padding) {
            case Padding::kPadded:
                reserve = unit;
                break;
            case Padding::kUnpadded:
                break;
            case Padding::kInvalid:
                return CKR_MECHANISM_INVALID;
        }
    }
    const uint32_t n = total < static_cast<uint64_t>(reserve) + unit
                           ? 0
                           : unit * static_cast<uint32_t>((total - reserve) / unit);
    if (AnswerLength(out, pulOut, n, &rv)) return rv;  // the part is not kept
    if (n == 0) {
        rv = record->pending.Append(part, partLen);
        if (rv != CKR_OK) return rv;
        *pulOut = 0;
        return CKR_OK;
    }
    rv = CheckTransform(record->pCurrentKey, row, &record->mechanism);
    if (rv != CKR_OK) return rv;
    // The bytes that stay behind, gathered before the output is written (it
    // may be the caller's input buffer).
    CByteQueue rest{};
    if (n < held) {
        rv = rest.Append(record->pending.Peek(held) + n, held - n);
        if (rv == CKR_OK) rv = rest.Append(part, partLen);
    } else {
        rv = rest.Append(part + (n - held), static_cast<uint32_t>(total - n));
    }
    if (rv == CKR_OK) rv = TransformJoined(record, row, direction, part, partLen, out, n, unit);
    if (rv != CKR_OK) {
        rest.Reset();
        return rv;
    }
    *pulOut = n;
    record->pending.Reset();
    record->pending.Swap(rest);
    return CKR_OK;
}

}  // namespace

CSP_RV EncryptInitOnRecord(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) {
    return StartCipherOperation(record, pMechanism, CipherDirection::kEncrypt);
}

CSP_RV DecryptInitOnRecord(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) {
    return StartCipherOperation(record, pMechanism, CipherDirection::kDecrypt);
}

CSP_RV EncryptOnRecord(CContextObj* record, const uint8_t* pData, uint32_t ulDataLen,
                       uint8_t* pEncryptedData, uint32_t* pulEncryptedDataLen) {
    if (record == nullptr || pData == nullptr || ulDataLen == 0 || pulEncryptedDataLen == nullptr)
        return CKR_ARGUMENTS_BAD;
    if (!Running(record, CipherDirection::kEncrypt)) return CKR_OPERATION_NOT_INITIALIZED;
    const MechanismRow& row = RowOf(record->mechanism.mechanism);
    if (row.key == KeySlot::kRsa)
        return RsaSinglePart(record, CipherDirection::kEncrypt, pData, ulDataLen, pEncryptedData,
                             pulEncryptedDataLen);
    uint32_t unit;
    CSP_RV rv = UnitOf(record, &unit);
    if (rv != CKR_OK) return rv;
    uint32_t padLen = 0;
    switch (row.padding) {
        case Padding::kPadded:
            padLen = PadLength(ulDataLen, unit);
            break;
        case Padding::kUnpadded:
            break;
        case Padding::kInvalid:
            return CKR_MECHANISM_INVALID;
    }
    const uint64_t total = static_cast<uint64_t>(ulDataLen) + padLen;
    if (total > UINT32_MAX) return CKR_HOST_MEMORY;  // more than a work queue can hold
    if (total % unit != 0) {
        *pulEncryptedDataLen = 0;
        return CKR_DATA_LEN_RANGE;
    }
    const uint32_t n = static_cast<uint32_t>(total);
    if (AnswerLength(pEncryptedData, pulEncryptedDataLen, n, &rv)) return rv;
    ScratchMechanism scratch;
    rv = scratch.CopyFrom(record->mechanism);
    if (rv == CKR_OK)
        rv = TransformPadded(record->pCurrentKey, row, scratch.Get(), CipherDirection::kEncrypt,
                             pData, ulDataLen, padLen, unit, pEncryptedData);
    if (rv != CKR_OK) return rv;
    *pulEncryptedDataLen = n;
    EndCipherOperation(record, CipherDirection::kEncrypt);
    return CKR_OK;
}

CSP_RV EncryptUpdateOnRecord(CContextObj* record, const uint8_t* pPart, uint32_t ulPartLen,
                             uint8_t* pEncryptedPart, uint32_t* pulEncryptedPartLen) {
    return UpdateOnRecord(record, CipherDirection::kEncrypt, pPart, ulPartLen, pEncryptedPart,
                          pulEncryptedPartLen);
}

CSP_RV EncryptFinalOnRecord(CContextObj* record, uint8_t* pLastEncryptedPart,
                            uint32_t* pulLastEncryptedPartLen) {
    if (record == nullptr || pulLastEncryptedPartLen == nullptr) return CKR_ARGUMENTS_BAD;
    if (!Running(record, CipherDirection::kEncrypt)) return CKR_OPERATION_NOT_INITIALIZED;
    const MechanismRow& row = RowOf(record->mechanism.mechanism);
    const Padding padding = row.padding;
    if (padding == Padding::kInvalid) return CKR_MECHANISM_INVALID;
    const uint32_t held = record->pending.Live();
    if (padding == Padding::kUnpadded) {
        if (held != 0) return CKR_DATA_LEN_RANGE;
        *pulLastEncryptedPartLen = 0;
        if (pLastEncryptedPart != nullptr) EndCipherOperation(record, CipherDirection::kEncrypt);
        return CKR_OK;
    }
    uint32_t unit;
    CSP_RV rv = UnitOf(record, &unit);
    if (rv != CKR_OK) return rv;
    const uint32_t padLen = PadLength(held, unit);
    const uint64_t total = static_cast<uint64_t>(held) + padLen;
    if (total > UINT32_MAX) return CKR_HOST_MEMORY;
    const uint32_t n = static_cast<uint32_t>(total);
    if (AnswerLength(pLastEncryptedPart, pulLastEncryptedPartLen, n, &rv)) return rv;
    WorkBuffer last;
    if (!last.Allocate(n)) return CKR_HOST_MEMORY;
    if (held != 0) std::memcpy(last.Data(), record->pending.Peek(held), held);
    WritePad(last.Data() + held, padLen);
    ScratchMechanism scratch;
    rv = scratch.CopyFrom(record->mechanism);
    if (rv == CKR_OK)
        rv = RunTransform(record->pCurrentKey, row, scratch.Get(), CipherDirection::kEncrypt,
                          last.Data(), pLastEncryptedPart, n);
    if (rv != CKR_OK) return rv;
    *pulLastEncryptedPartLen = n;
    EndCipherOperation(record, CipherDirection::kEncrypt);
    return CKR_OK;
}

CSP_RV DecryptOnRecord(CContextObj* record, const uint8_t* pEncryptedData,
                       uint32_t ulEncryptedDataLen, uint8_t* pData, uint32_t* pulDataLen) {
    if (record == nullptr || pEncryptedData == nullptr || ulEncryptedDataLen == 0 ||
        pulDataLen == nullptr)
        return CKR_ARGUMENTS_BAD;
    if (!Running(record, CipherDirection::kDecrypt)) return CKR_OPERATION_NOT_INITIALIZED;
    const MechanismRow& row = RowOf(record->mechanism.mechanism);
    if (row.key == KeySlot::kRsa)
        return RsaSinglePart(record, CipherDirection::kDecrypt, pEncryptedData, ulEncryptedDataLen,
                             pData, pulDataLen);
    if (pData == nullptr) {
        *pulDataLen = ulEncryptedDataLen;  // an upper bound: the padding is not known yet
        return CKR_OK;
    }
    uint32_t unit;
    CSP_RV rv = UnitOf(record, &unit);
    if (rv != CKR_OK) return rv;
    if (ulEncryptedDataLen % unit != 0) {
        *pulDataLen = 0;
        return CKR_DATA_LEN_RANGE;
    }
    // A mechanism without a transform (the DES OFB/CFB numbers) is answered
    // before the capacity, as the documented order decrypts before it looks
    // at the output.
    rv = CheckTransform(record->pCurrentKey, row, &record->mechanism);
    if (rv != CKR_OK) return rv;
    // Without padding the plaintext length is known before decrypting: a
    // capacity that is too small is answered first, so that it cannot advance
    // an RC4 key stream (which lives in the key object, not in a copy).
    if (row.padding == Padding::kUnpadded && *pulDataLen < ulEncryptedDataLen) {
        *pulDataLen = ulEncryptedDataLen;
        return CKR_BUFFER_TOO_SMALL;
    }
    // Unpadded, the caller's buffer already has room for all of it: decrypt
    // straight into it (in place or disjoint) instead of through a work
    // buffer and a copy.
    const bool direct = row.padding == Padding::kUnpadded &&
                        (pEncryptedData == pData ||
                         !Overlap(pEncryptedData, ulEncryptedDataLen, pData, ulEncryptedDataLen));
    WorkBuffer plain;
    if (!direct && !plain.Allocate(ulEncryptedDataLen)) return CKR_HOST_MEMORY;
    uint8_t* target = direct ? pData : plain.Data();
    ScratchMechanism scratch;
    rv = scratch.CopyFrom(record->mechanism);
    if (rv == CKR_OK)
        rv = RunTransform(record->pCurrentKey, row, scratch.Get(), CipherDirection::kDecrypt,
                          pEncryptedData, target, ulEncryptedDataLen);
    if (rv != CKR_OK) return rv;
    uint32_t plainLen = ulEncryptedDataLen;
    switch (row.padding) {
        case Padding::kPadded:
            if (!UnpaddedLength(plain.Data(), ulEncryptedDataLen, unit, &plainLen))
                return CKR_ENCRYPTED_DATA_LEN_RANGE;
            break;
        case Padding::kUnpadded:
            break;
        case Padding::kInvalid:
            return CKR_MECHANISM_INVALID;
    }
    if (*pulDataLen < plainLen) {
        *pulDataLen = plainLen;
        return CKR_BUFFER_TOO_SMALL;
    }
    if (!direct) std::memcpy(pData, plain.Data(), plainLen);
    *pulDataLen = plainLen;
    EndCipherOperation(record, CipherDirection::kDecrypt);
    return CKR_OK;
}

CSP_RV DecryptUpdateOnRecord(CContextObj* record, const uint8_t* pEncryptedPart,
                             uint32_t ulEncryptedPartLen, uint8_t* pPart, uint32_t* pulPartLen) {
    return UpdateOnRecord(record, CipherDirection::kDecrypt, pEncryptedPart, ulEncryptedPartLen,
                          pPart, pulPartLen);
}

CSP_RV DecryptFinalOnRecord(CContextObj* record, uint8_t* pLastPart, uint32_t* pulLastPartLen) {
    if (record == nullptr || pulLastPartLen == nullptr) return CKR_ARGUMENTS_BAD;
    if (!Running(record, CipherDirection::kDecrypt)) return CKR_OPERATION_NOT_INITIALIZED;
    const MechanismRow& row = RowOf(record->mechanism.mechanism);
    const Padding padding = row.padding;
    if (padding == Padding::kInvalid) return CKR_MECHANISM_INVALID;
    const uint32_t held = record->pending.Live();
    if (padding == Padding::kUnpadded) {
        if (held != 0) return CKR_ENCRYPTED_DATA_LEN_RANGE;
        *pulLastPartLen = 0;
        if (pLastPart != nullptr) EndCipherOperation(record, CipherDirection::kDecrypt);
        return CKR_OK;
    }
    uint32_t unit;
    CSP_RV rv = UnitOf(record, &unit);
    if (rv != CKR_OK) return rv;
    if (pLastPart == nullptr) {
        *pulLastPartLen = unit;  // an upper bound: the padding is not known yet
        return CKR_OK;
    }
    if (held == 0 || held % unit != 0) {
        *pulLastPartLen = 0;
        return CKR_DATA_LEN_RANGE;
    }
    WorkBuffer plain;
    if (!plain.Allocate(held)) return CKR_HOST_MEMORY;
    ScratchMechanism scratch;
    rv = scratch.CopyFrom(record->mechanism);
    if (rv == CKR_OK)
        rv = RunTransform(record->pCurrentKey, row, scratch.Get(), CipherDirection::kDecrypt,
                          record->pending.Peek(held), plain.Data(), held);
    if (rv != CKR_OK) return rv;
    uint32_t plainLen;
    if (!UnpaddedLength(plain.Data(), held, unit, &plainLen)) return CKR_ENCRYPTED_DATA_LEN_RANGE;
    const uint32_t capacity = *pulLastPartLen;
    *pulLastPartLen = plainLen;
    if (capacity < plainLen) return CKR_BUFFER_TOO_SMALL;
    if (plainLen != 0) std::memcpy(pLastPart, plain.Data(), plainLen);
    EndCipherOperation(record, CipherDirection::kDecrypt);
    return CKR_OK;
}

}  // namespace cipher
}  // namespace hc
