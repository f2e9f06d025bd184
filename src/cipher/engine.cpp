// The encrypt/decrypt engine.  The record's mechanism copy carries the CBC IV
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
#include "cipher/padding.h"
#include "cipher/rsa_route.h"
#include "cipher/scratch.h"
#include "core/mechanism_copy.h"
#include "core/output_convention.h"
#include "core/secret_key.h"
#include "platform/debug_channel.h"
#include "util/wipe.h"

namespace {

using Dir = CipherDirection;

// The operations that share the record's mechanism copy, current key and
// pending bytes: a new cipher start replaces whichever of them runs.
constexpr uint32_t kSharedStateOps = OP_ENCRYPT | OP_DECRYPT | OP_SIGN | OP_VERIFY;

// PKCS#11 CK_MECHANISM as a host with 'unsigned long' numbers lays it out.
struct CkMechanismLayout {
    unsigned long mechanism;
    void* pParameter;
    unsigned long ulParameterLen;
};

uint32_t FlagOf(Dir d) { return d == Dir::kEncrypt ? OP_ENCRYPT : OP_DECRYPT; }

bool Running(const CContextObj* r, Dir d) {
    return (r->ulFlags & FlagOf(d)) != 0 && r->pCurrentKey != nullptr;
}

void EndOperation(CContextObj* r, Dir d) {
    r->ulFlags &= ~FlagOf(d);
    r->pCurrentKey = nullptr;
    ReleaseMechanism(&r->mechanism);
    // Whatever was held back is plaintext or ciphertext of the ended
    // operation; the next start would drop it anyway.
    r->pending.Reset();
}

// Encryption starts write their progress to the debug channel; decryption
// starts are silent.
void InitLine(Dir d, const char* line) {
    if (d == Dir::kEncrypt) hc::platform::DebugOutput(line);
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

void SizesLine(Dir d) {
    if (d != Dir::kEncrypt) return;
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
CSP_RV UnitOf(CContextObj* r, uint32_t* pUnit) {
    *pUnit = 0;
    const CSP_RV rv = r->pCurrentKey->GetLength(&r->mechanism, pUnit);
    if (rv != CKR_OK) return rv;
    return *pUnit == 0 ? CKR_MECHANISM_INVALID : CKR_OK;
}

// Ends every cipher operation that runs with `key`: used when a start keyed
// the object and then could not complete.
void EndOperationsWith(CContextObj* r, const CSecretKeyObj* key) {
    if (r->pCurrentKey != key) return;
    r->ulFlags &= ~kSharedStateOps;
    r->pCurrentKey = nullptr;
    ReleaseMechanism(&r->mechanism);
    r->pending.Reset();
}

CSP_RV StartOperation(CContextObj* r, const CSP_CK_MECHANISM* m, Dir d) {
    if (r == nullptr || m == nullptr) return CKR_ARGUMENTS_BAD;
    // The record's copy is built before the key object is keyed, so that a
    // failure to allocate it cannot leave a running operation behind a key
    // object keyed for another one.
    CSP_CK_MECHANISM copy;
    const CSP_RV copyRv = CopyMechanism(m, &copy);
    if (copyRv == CKR_HOST_MEMORY) return copyRv;

    InitLine(d, "EncryptInit 1");
    CSecretKeyObj* key = nullptr;
    CSP_RV rv;
    if (IsRsaCipherMechanism(m->mechanism)) {
        rv = d == Dir::kEncrypt ? RsaLoadForEncrypt(r, m, &key) : RsaLoadForDecrypt(r, m, &key);
        if (rv == CKR_OK && key == nullptr) rv = CKR_KEY_TYPE_INCONSISTENT;
    } else if (r->pSecretKey == nullptr) {
        rv = CKR_KEY_TYPE_INCONSISTENT;  // a digest or key-pair record
    } else {
        key = r->pSecretKey;
        rv = key->InitMechanism(m, r->ulKeyValueLen, r->pKeyValue);
    }
    InitLine(d, "EncryptInit 2");
    if (rv != CKR_OK) {
        ReleaseMechanism(&copy);
        return rv;
    }
    SizesLine(d);
    if (copyRv != CKR_OK) {
        // A parameter length without parameter bytes: the object is keyed
        // already, so whatever ran with it cannot go on.
        EndOperationsWith(r, key);
        return copyRv;
    }
    std::swap(r->mechanism, copy);
    ReleaseMechanism(&copy);
    r->pCurrentKey = key;
    r->ulFlags = (r->ulFlags & ~kSharedStateOps) | FlagOf(d);
    InitLine(d, "EncryptInit 3");
    r->pending.Reset();
    InitLine(d, "EncryptInit 4");
    return CKR_OK;
}

// The RSA single-part calls: a length query or CKR_BUFFER_TOO_SMALL keeps the
// operation running, any other result ends it.
CSP_RV RsaSinglePart(CContextObj* r, Dir d, const uint8_t* in, uint32_t inLen, uint8_t* out,
                     uint32_t* pulOut) {
    const CSP_RV rv =
        d == Dir::kEncrypt
            ? RsaEncrypt(r->pCurrentKey, in, inLen, out, pulOut, r->mechanism.mechanism)
            : RsaDecrypt(r->pCurrentKey, in, inLen, out, pulOut, r->mechanism.mechanism);
    if (out == nullptr || rv == CKR_BUFFER_TOO_SMALL) return rv;
    EndOperation(r, d);
    return rv;
}

// Transforms `len` bytes of `in` followed by `padLen` pad bytes into `out`
// (len + padLen bytes, a whole number of units).
CSP_RV TransformPadded(CSecretKeyObj* key, CSP_CK_MECHANISM* m, Dir d, const uint8_t* in,
                       uint32_t len, uint32_t padLen, uint32_t unit, uint8_t* out) {
    const uint32_t total = len + padLen;
    const bool inPlace = in == out;
    if (!inPlace && Overlap(in, len, out, total)) {
        CWorkBuffer joined;
        if (!joined.Allocate(total)) return CKR_HOST_MEMORY;
        std::memcpy(joined.Data(), in, len);
        WritePad(joined.Data() + len, padLen);
        return RunTransform(key, m, d, joined.Data(), out, total);
    }
    if (padLen == 0) return RunTransform(key, m, d, in, out, total);
    // The last unit: the input's tail and the pad, read before the bulk
    // transform may write over an in-place input.
    const uint32_t tail = unit - padLen;
    const uint32_t bulk = len - tail;
    CWorkBuffer last;
    if (!last.Allocate(unit)) return CKR_HOST_MEMORY;
    std::memcpy(last.Data(), in + bulk, tail);
    WritePad(last.Data() + tail, padLen);
    CSP_RV rv = RunTransform(key, m, d, in, out, bulk);
    if (rv != CKR_OK) return rv;
    return RunTransform(key, m, d, last.Data(), out + bulk, unit);
}

// Transforms the first n bytes of (pending ‖ part) into `out` with the
// record's own mechanism copy, whose IV then chains on.
CSP_RV TransformJoined(CContextObj* r, Dir d, const uint8_t* part, uint32_t partLen, uint8_t* out,
                       uint32_t n, uint32_t unit) {
    CSecretKeyObj* key = r->pCurrentKey;
    CSP_CK_MECHANISM* m = &r->mechanism;
    const uint32_t held = r->pending.Live();
    const uint8_t* pending = r->pending.Peek(held);
    const uint32_t head = held == 0 ? 0 : (held + unit - 1) / unit * unit;
    const bool clash =
        held == 0 ? (part != out && Overlap(part, n, out, n)) : Overlap(part, partLen, out, n);
    if (!clash && head <= 2 * unit) {
        if (held == 0) return RunTransform(key, m, d, part, out, n);
        const uint32_t first = head < n ? head : n;
        CWorkBuffer joined;
        if (!joined.Allocate(first)) return CKR_HOST_MEMORY;
        const uint32_t fromPending = held < first ? held : first;
        std::memcpy(joined.Data(), pending, fromPending);
        if (first > fromPending)
            std::memcpy(joined.Data() + fromPending, part, first - fromPending);
        CSP_RV rv = RunTransform(key, m, d, joined.Data(), out, first);
        if (rv != CKR_OK || n == first) return rv;
        return RunTransform(key, m, d, part + (first - held), out + first, n - first);
    }
    // The output overlaps the input in a way that a straight pass would read
    // bytes it has already written: gather the input first.
    CWorkBuffer joined;
    if (!joined.Allocate(n)) return CKR_HOST_MEMORY;
    const uint32_t fromPending = held < n ? held : n;
    if (fromPending != 0) std::memcpy(joined.Data(), pending, fromPending);
    if (n > fromPending) std::memcpy(joined.Data() + fromPending, part, n - fromPending);
    return RunTransform(key, m, d, joined.Data(), out, n);
}

CSP_RV UpdateOnRecord(CContextObj* r, Dir d, const uint8_t* part, uint32_t partLen, uint8_t* out,
                      uint32_t* pulOut) {
    if (r == nullptr || pulOut == nullptr || (part == nullptr && partLen != 0))
        return CKR_ARGUMENTS_BAD;
    if (!Running(r, d)) return CKR_OPERATION_NOT_INITIALIZED;
    // RSA runs in one piece: encryption has no update call at all, and the
    // padding classification refuses RSA for a decryption update.
    if (IsRsaCipherMechanism(r->mechanism.mechanism))
        return d == Dir::kEncrypt ? CKR_FUNCTION_NOT_SUPPORTED : CKR_MECHANISM_INVALID;
    const uint32_t held = r->pending.Live();
    const uint64_t total = static_cast<uint64_t>(held) + partLen;
    if (total > UINT32_MAX) return CKR_HOST_MEMORY;  // more than a work queue can hold
    uint32_t unit;
    CSP_RV rv = UnitOf(r, &unit);
    if (rv != CKR_OK) return rv;
    uint32_t reserve = 0;
    if (d == Dir::kDecrypt) {
        // Padded decryption keeps the last whole unit for the final call.
        switch (ClassifyPadding(r->mechanism.mechanism)) {
            case PaddingClass::kPadded:
                reserve = unit;
                break;
            case PaddingClass::kUnpadded:
                break;
            case PaddingClass::kInvalid:
                return CKR_MECHANISM_INVALID;
        }
    }
    const uint32_t n = total < static_cast<uint64_t>(reserve) + unit
                           ? 0
                           : unit * static_cast<uint32_t>((total - reserve) / unit);
    if (AnswerLength(out, pulOut, n, &rv)) return rv;  // the part is not kept
    if (n == 0) {
        rv = r->pending.Append(part, partLen);
        if (rv != CKR_OK) return rv;
        *pulOut = 0;
        return CKR_OK;
    }
    rv = CheckTransform(r->pCurrentKey, &r->mechanism);
    if (rv != CKR_OK) return rv;
    // The bytes that stay behind, gathered before the output is written (it
    // may be the caller's input buffer).
    CByteQueue rest{};
    if (n < held) {
        rv = rest.Append(r->pending.Peek(held) + n, held - n);
        if (rv == CKR_OK) rv = rest.Append(part, partLen);
    } else {
        rv = rest.Append(part + (n - held), static_cast<uint32_t>(total - n));
    }
    if (rv == CKR_OK) rv = TransformJoined(r, d, part, partLen, out, n, unit);
    if (rv != CKR_OK) {
        rest.Reset();
        return rv;
    }
    *pulOut = n;
    r->pending.Reset();
    r->pending.Swap(rest);
    return CKR_OK;
}

}  // namespace

CSP_RV EncryptInitOnRecord(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) {
    return StartOperation(record, pMechanism, Dir::kEncrypt);
}

CSP_RV DecryptInitOnRecord(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) {
    return StartOperation(record, pMechanism, Dir::kDecrypt);
}

CSP_RV EncryptOnRecord(CContextObj* r, const uint8_t* pData, uint32_t ulDataLen, uint8_t* pOut,
                       uint32_t* pulOut) {
    if (r == nullptr || pData == nullptr || ulDataLen == 0 || pulOut == nullptr)
        return CKR_ARGUMENTS_BAD;
    if (!Running(r, Dir::kEncrypt)) return CKR_OPERATION_NOT_INITIALIZED;
    if (IsRsaCipherMechanism(r->mechanism.mechanism))
        return RsaSinglePart(r, Dir::kEncrypt, pData, ulDataLen, pOut, pulOut);
    uint32_t unit;
    CSP_RV rv = UnitOf(r, &unit);
    if (rv != CKR_OK) return rv;
    uint32_t padLen = 0;
    switch (ClassifyPadding(r->mechanism.mechanism)) {
        case PaddingClass::kPadded:
            padLen = PadLength(ulDataLen, unit);
            break;
        case PaddingClass::kUnpadded:
            break;
        case PaddingClass::kInvalid:
            return CKR_MECHANISM_INVALID;
    }
    const uint64_t total = static_cast<uint64_t>(ulDataLen) + padLen;
    if (total > UINT32_MAX) return CKR_HOST_MEMORY;  // more than a work queue can hold
    if (total % unit != 0) {
        *pulOut = 0;
        return CKR_DATA_LEN_RANGE;
    }
    const uint32_t n = static_cast<uint32_t>(total);
    if (AnswerLength(pOut, pulOut, n, &rv)) return rv;
    CScratchMechanism scratch;
    rv = scratch.CopyFrom(r->mechanism);
    if (rv == CKR_OK)
        rv = TransformPadded(r->pCurrentKey, scratch.Get(), Dir::kEncrypt, pData, ulDataLen, padLen,
                             unit, pOut);
    if (rv != CKR_OK) return rv;
    *pulOut = n;
    EndOperation(r, Dir::kEncrypt);
    return CKR_OK;
}

CSP_RV EncryptUpdateOnRecord(CContextObj* r, const uint8_t* pPart, uint32_t ulPartLen,
                             uint8_t* pOut, uint32_t* pulOut) {
    return UpdateOnRecord(r, Dir::kEncrypt, pPart, ulPartLen, pOut, pulOut);
}

CSP_RV EncryptFinalOnRecord(CContextObj* r, uint8_t* pOut, uint32_t* pulOut) {
    if (r == nullptr || pulOut == nullptr) return CKR_ARGUMENTS_BAD;
    if (!Running(r, Dir::kEncrypt)) return CKR_OPERATION_NOT_INITIALIZED;
    const PaddingClass padding = ClassifyPadding(r->mechanism.mechanism);
    if (padding == PaddingClass::kInvalid) return CKR_MECHANISM_INVALID;
    const uint32_t held = r->pending.Live();
    if (padding == PaddingClass::kUnpadded) {
        if (held != 0) return CKR_DATA_LEN_RANGE;
        *pulOut = 0;
        if (pOut != nullptr) EndOperation(r, Dir::kEncrypt);
        return CKR_OK;
    }
    uint32_t unit;
    CSP_RV rv = UnitOf(r, &unit);
    if (rv != CKR_OK) return rv;
    const uint32_t padLen = PadLength(held, unit);
    const uint64_t total = static_cast<uint64_t>(held) + padLen;
    if (total > UINT32_MAX) return CKR_HOST_MEMORY;
    const uint32_t n = static_cast<uint32_t>(total);
    if (AnswerLength(pOut, pulOut, n, &rv)) return rv;
    CWorkBuffer last;
    if (!last.Allocate(n)) return CKR_HOST_MEMORY;
    if (held != 0) std::memcpy(last.Data(), r->pending.Peek(held), held);
    WritePad(last.Data() + held, padLen);
    CScratchMechanism scratch;
    rv = scratch.CopyFrom(r->mechanism);
    if (rv == CKR_OK)
        rv = RunTransform(r->pCurrentKey, scratch.Get(), Dir::kEncrypt, last.Data(), pOut, n);
    if (rv != CKR_OK) return rv;
    *pulOut = n;
    EndOperation(r, Dir::kEncrypt);
    return CKR_OK;
}

CSP_RV DecryptOnRecord(CContextObj* r, const uint8_t* pIn, uint32_t ulInLen, uint8_t* pOut,
                       uint32_t* pulOut) {
    if (r == nullptr || pIn == nullptr || ulInLen == 0 || pulOut == nullptr)
        return CKR_ARGUMENTS_BAD;
    if (!Running(r, Dir::kDecrypt)) return CKR_OPERATION_NOT_INITIALIZED;
    if (IsRsaCipherMechanism(r->mechanism.mechanism))
        return RsaSinglePart(r, Dir::kDecrypt, pIn, ulInLen, pOut, pulOut);
    if (pOut == nullptr) {
        *pulOut = ulInLen;  // an upper bound: the padding is not known yet
        return CKR_OK;
    }
    uint32_t unit;
    CSP_RV rv = UnitOf(r, &unit);
    if (rv != CKR_OK) return rv;
    if (ulInLen % unit != 0) {
        *pulOut = 0;
        return CKR_DATA_LEN_RANGE;
    }
    // Without padding the plaintext length is known before decrypting: a
    // capacity that is too small is answered first, so that it cannot advance
    // an RC4 key stream (which lives in the key object, not in a copy).
    if (ClassifyPadding(r->mechanism.mechanism) == PaddingClass::kUnpadded && *pulOut < ulInLen) {
        *pulOut = ulInLen;
        return CKR_BUFFER_TOO_SMALL;
    }
    // Unpadded, the caller's buffer already has room for all of it: decrypt
    // straight into it (in place or disjoint) instead of through a work
    // buffer and a copy.
    const bool direct = ClassifyPadding(r->mechanism.mechanism) == PaddingClass::kUnpadded &&
                        (pIn == pOut || !Overlap(pIn, ulInLen, pOut, ulInLen));
    CWorkBuffer plain;
    if (!direct && !plain.Allocate(ulInLen)) return CKR_HOST_MEMORY;
    uint8_t* target = direct ? pOut : plain.Data();
    CScratchMechanism scratch;
    rv = scratch.CopyFrom(r->mechanism);
    if (rv == CKR_OK)
        rv = RunTransform(r->pCurrentKey, scratch.Get(), Dir::kDecrypt, pIn, target, ulInLen);
    if (rv != CKR_OK) return rv;
    uint32_t plainLen = ulInLen;
    switch (ClassifyPadding(r->mechanism.mechanism)) {
        case PaddingClass::kPadded:
            if (!UnpaddedLength(plain.Data(), ulInLen, unit, &plainLen))
                return CKR_ENCRYPTED_DATA_LEN_RANGE;
            break;
        case PaddingClass::kUnpadded:
            break;
        case PaddingClass::kInvalid:
            return CKR_MECHANISM_INVALID;
    }
    if (*pulOut < plainLen) {
        *pulOut = plainLen;
        return CKR_BUFFER_TOO_SMALL;
    }
    if (!direct) std::memcpy(pOut, plain.Data(), plainLen);
    *pulOut = plainLen;
    EndOperation(r, Dir::kDecrypt);
    return CKR_OK;
}

CSP_RV DecryptUpdateOnRecord(CContextObj* r, const uint8_t* pIn, uint32_t ulInLen, uint8_t* pOut,
                             uint32_t* pulOut) {
    return UpdateOnRecord(r, Dir::kDecrypt, pIn, ulInLen, pOut, pulOut);
}

CSP_RV DecryptFinalOnRecord(CContextObj* r, uint8_t* pOut, uint32_t* pulOut) {
    if (r == nullptr || pulOut == nullptr) return CKR_ARGUMENTS_BAD;
    if (!Running(r, Dir::kDecrypt)) return CKR_OPERATION_NOT_INITIALIZED;
    const PaddingClass padding = ClassifyPadding(r->mechanism.mechanism);
    if (padding == PaddingClass::kInvalid) return CKR_MECHANISM_INVALID;
    const uint32_t held = r->pending.Live();
    if (padding == PaddingClass::kUnpadded) {
        if (held != 0) return CKR_ENCRYPTED_DATA_LEN_RANGE;
        *pulOut = 0;
        if (pOut != nullptr) EndOperation(r, Dir::kDecrypt);
        return CKR_OK;
    }
    uint32_t unit;
    CSP_RV rv = UnitOf(r, &unit);
    if (rv != CKR_OK) return rv;
    if (pOut == nullptr) {
        *pulOut = unit;  // an upper bound: the padding is not known yet
        return CKR_OK;
    }
    if (held == 0 || held % unit != 0) {
        *pulOut = 0;
        return CKR_DATA_LEN_RANGE;
    }
    CWorkBuffer plain;
    if (!plain.Allocate(held)) return CKR_HOST_MEMORY;
    CScratchMechanism scratch;
    rv = scratch.CopyFrom(r->mechanism);
    if (rv == CKR_OK)
        rv = RunTransform(r->pCurrentKey, scratch.Get(), Dir::kDecrypt, r->pending.Peek(held),
                          plain.Data(), held);
    if (rv != CKR_OK) return rv;
    uint32_t plainLen;
    if (!UnpaddedLength(plain.Data(), held, unit, &plainLen)) return CKR_ENCRYPTED_DATA_LEN_RANGE;
    const uint32_t capacity = *pulOut;
    *pulOut = plainLen;
    if (capacity < plainLen) return CKR_BUFFER_TOO_SMALL;
    if (plainLen != 0) std::memcpy(pOut, plain.Data(), plainLen);
    EndOperation(r, Dir::kDecrypt);
    return CKR_OK;
}
