// SPDX-License-Identifier: Apache-2.0
// The single-call RSA functions on key components given as byte strings:
// Ex_RsaPriKeyEncry, Ex_RsaPriKeyDecry, Ex_RsaPriKeyDecryEx,
// Ex_RsaPubKeyEncry, Ex_RsaPubKeyDecry.  Each runs the handle-based steps on
// a temporary record (single_call_frame.h).
#include <cstring>

#include "cipher/engine.h"
#include "hostcrypt/rsa.h"
#include "rsa/key_pair_record.h"
#include "rsa/pkcs1_blocks.h"
#include "rsa/rsa_keys.h"
#include "rsa/sign_verify.h"
#include "rsa/single_call_frame.h"
#include "util/wipe.h"

namespace {

using hc::cipher::DecryptInitOnRecord;
using hc::cipher::DecryptOnRecord;
using hc::cipher::EncryptInitOnRecord;
using hc::cipher::EncryptOnRecord;
using hc::rsa::kSingleCallWorkArea;

// Wipes the assembled record (private components) when the call returns.
struct LocalRecord {
    CSP_RSA_KEY_PAIR kp;
    ~LocalRecord() { hc::SecureWipe(&kp, sizeof kp); }
};

// Carries an export's arguments through the single void pointer that RunOnTemporaryRecord passes
// to a step function. It lives on the export's stack, and the data and output pointers still refer
// to the caller's buffers or a local block.
struct CallArgs {
    CSP_CK_MECHANISM mechanism;
    const uint8_t* data;
    uint32_t dataLen;
    uint8_t* out;
    uint32_t* outLen;
};

// The step functions share one pattern: cast the pointer back to CallArgs, start the operation on
// the record, and run it only if the start succeeded. The first error code is the one returned.
// `p` must point to a CallArgs, as the cast cannot check it.
CSP_RV SignSteps(CContextObj* record, void* p) {
    auto* a = static_cast<CallArgs*>(p);
    CSP_RV rv = hc::rsa::SignInit(record, &a->mechanism);
    if (rv == CKR_OK) rv = hc::rsa::Sign(record, a->data, a->dataLen, a->out, a->outLen);
    return rv;
}

CSP_RV DecryptSteps(CContextObj* record, void* p) {
    auto* a = static_cast<CallArgs*>(p);
    CSP_RV rv = DecryptInitOnRecord(record, &a->mechanism);
    if (rv == CKR_OK) rv = DecryptOnRecord(record, a->data, a->dataLen, a->out, a->outLen);
    return rv;
}

CSP_RV EncryptSteps(CContextObj* record, void* p) {
    auto* a = static_cast<CallArgs*>(p);
    CSP_RV rv = EncryptInitOnRecord(record, &a->mechanism);
    if (rv == CKR_OK) rv = EncryptOnRecord(record, a->data, a->dataLen, a->out, a->outLen);
    return rv;
}

// The public key object is fetched after VerifyInit and used only if that succeeded and the object
// exists; a missing one becomes CKR_GENERAL_ERROR instead of a null dereference.
CSP_RV RecoverSteps(CContextObj* record, void* p) {
    auto* a = static_cast<CallArgs*>(p);
    CSP_RV rv = hc::rsa::VerifyInit(record, &a->mechanism);
    CRSAPubKey* key = hc::rsa::PublicKeyOf(record);
    if (rv == CKR_OK && key == nullptr) rv = CKR_GENERAL_ERROR;
    // Recover is given no input length, so a->dataLen plays no part here.
    if (rv == CKR_OK) rv = key->Recover(a->data, a->out, a->outLen);
    return rv;
}

// Common body of the two private decryption exports, which differ only in the mechanism they pass.
int32_t PrivateDecrypt(uint32_t mechanism, int32_t bits, const uint8_t* modulus, const uint8_t* d,
                       const uint8_t* p, const uint8_t* q, const uint8_t* dp, const uint8_t* dq,
                       const uint8_t* qinv, const uint8_t* data, uint32_t dataLen, uint8_t* out,
                       uint32_t* outLen) {
    // Declared before the assembly, so that components already copied are wiped even when a later
    // one makes it fail.
    LocalRecord local;
    if (outLen == nullptr ||
        !hc::rsa::AssemblePrivateRecord(bits, modulus, d, p, q, dp, dq, qinv, local.kp))
        return 0;
    // The mechanism has no parameter, hence the null pointer and 0. data and out are not checked
    // here but passed on as given.
    CallArgs args = {{mechanism, nullptr, 0}, data, dataLen, out, outLen};
    return hc::rsa::RunOnTemporaryRecord(local.kp, &DecryptSteps, &args);
}

}  // namespace

extern "C" HOSTCRYPT_API int32_t
Ex_RsaPriKeyEncry(int32_t bits, const uint8_t* modulus, const uint8_t* privateExponent,
                  const uint8_t* prime1, const uint8_t* prime2, const uint8_t* exponent1,
                  const uint8_t* exponent2, const uint8_t* coefficient, const uint8_t* data,
                  uint32_t dataLen, uint8_t* out, uint32_t* outLen) {
    // The size must be accepted before k is computed from it, because k decides how much of the
    // fixed block is written.
    if (outLen == nullptr || !hc::rsa::SingleCallBitsSupported(bits)) return 0;
    const uint32_t k = static_cast<uint32_t>(bits) / 8;
    if (data == nullptr && dataLen != 0) return 0;

    // The block: the data itself at k bytes, else 00 01 FF.. 00 data with at
    // least two FF bytes; every other length is refused before the lock.
    uint8_t block[kSingleCallWorkArea];
    // For 1024 bits k is 128. Data of 128 bytes is taken as a finished block. Data of 123 bytes
    // passes the second test, as 127 is below 128, and becomes 00 01 FF FF 00 and the data.
    // Lengths 124 to 127 and those above 128 are refused. The sum is made in 64 bits, so a length
    // near the 32-bit limit cannot wrap to a small one.
    if (dataLen == k) {
        std::memcpy(block, data, k);
    } else if (static_cast<uint64_t>(dataLen) + 4 < k) {
        hc::rsa::BuildType1Block(data, dataLen, block, k);
    } else {
        return 0;
    }
    LocalRecord local;
    int32_t result = 0;
    if (hc::rsa::AssemblePrivateRecord(bits, modulus, privateExponent, prime1, prime2, exponent1,
                                       exponent2, coefficient, local.kp)) {
        // Whichever branch filled the block, the signing step gets exactly k bytes and not the
        // caller's dataLen.
        CallArgs args = {{CKM_RSA_PKCS, nullptr, 0}, block, k, out, outLen};
        result = hc::rsa::RunOnTemporaryRecord(local.kp, &SignSteps, &args);
    }
    // Also reached when the assembly failed. The refusal of a wrong length above returns earlier,
    // but nothing has been written to the block by then.
    hc::SecureWipe(block, sizeof block);
    return result;
}

// Uses CKM_RSA_PKCS, which in PKCS #11 is decryption with the PKCS #1 v1.5 padding removed, so the
// output is normally shorter than the modulus.
extern "C" HOSTCRYPT_API int32_t
Ex_RsaPriKeyDecry(int32_t bits, const uint8_t* modulus, const uint8_t* privateExponent,
                  const uint8_t* prime1, const uint8_t* prime2, const uint8_t* exponent1,
                  const uint8_t* exponent2, const uint8_t* coefficient, const uint8_t* data,
                  uint32_t dataLen, uint8_t* out, uint32_t* outLen) {
    return PrivateDecrypt(CKM_RSA_PKCS, bits, modulus, privateExponent, prime1, prime2, exponent1,
                          exponent2, coefficient, data, dataLen, out, outLen);
}

// Uses CKM_RSA_X_509, the raw RSA operation of PKCS #11: padding is not interpreted, and the
// caller has to deal with it.
extern "C" HOSTCRYPT_API int32_t
Ex_RsaPriKeyDecryEx(int32_t bits, const uint8_t* modulus, const uint8_t* privateExponent,
                    const uint8_t* prime1, const uint8_t* prime2, const uint8_t* exponent1,
                    const uint8_t* exponent2, const uint8_t* coefficient, const uint8_t* data,
                    uint32_t dataLen, uint8_t* out, uint32_t* outLen) {
    return PrivateDecrypt(CKM_RSA_X_509, bits, modulus, privateExponent, prime1, prime2, exponent1,
                          exponent2, coefficient, data, dataLen, out, outLen);
}

extern "C" HOSTCRYPT_API int32_t Ex_RsaPubKeyEncry(int32_t bits, const uint8_t* modulus,
                                                   const uint8_t* publicExponent,
                                                   const uint8_t* data, uint32_t dataLen,
                                                   uint8_t* out, uint32_t* outLen) {
    LocalRecord local;
    if (outLen == nullptr ||
        !hc::rsa::AssemblePublicRecord(bits, modulus, publicExponent, local.kp))
        return 0;
    const uint32_t k = static_cast<uint32_t>(bits) / 8;
    // The length alone selects the mode. With 1024 bits, 128 bytes of data are encrypted raw,
    // while 100 bytes go through PKCS #1 padding. A length that suits neither is not caught here
    // and is left to the encryption step.
    const auto mechanism = static_cast<uint32_t>(dataLen == k ? CKM_RSA_X_509 : CKM_RSA_PKCS);
    CallArgs args = {{mechanism, nullptr, 0}, data, dataLen, out, outLen};
    return hc::rsa::RunOnTemporaryRecord(local.kp, &EncryptSteps, &args);
}

// The signature length is an unnamed parameter and is ignored: the buffer must hold a full
// signature of bits / 8 bytes, whatever the caller passes.
extern "C" HOSTCRYPT_API int32_t Ex_RsaPubKeyDecry(int32_t bits, const uint8_t* modulus,
                                                   const uint8_t* publicExponent,
                                                   const uint8_t* signature, uint32_t, uint8_t* out,
                                                   uint32_t* outLen) {
    LocalRecord local;
    if (out == nullptr || outLen == nullptr || signature == nullptr ||
        !hc::rsa::AssemblePublicRecord(bits, modulus, publicExponent, local.kp))
        return 0;
    // The 0 stands in the dataLen field, which RecoverSteps does not read.
    CallArgs args = {{CKM_RSA_X_509, nullptr, 0}, signature, 0, out, outLen};
    return hc::rsa::RunOnTemporaryRecord(local.kp, &RecoverSteps, &args);
}
