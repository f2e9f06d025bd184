// SPDX-License-Identifier: Apache-2.0
#include "rsa/single_call_frame.h"

#include <cstring>

#include "lock/operation_lock.h"
#include "rsa/key_pair_record.h"
#include "util/wipe.h"

namespace hc {
namespace rsa {
namespace {

// Copies `width` bytes into the start of a component field; false for null.
bool CopyComponent(const uint8_t* src, uint32_t width, uint8_t* field, uint32_t* pLen) {
    if (src == nullptr) return false;
    std::memcpy(field, src, width);
    *pLen = width;
    return true;
}

}  // namespace

bool SingleCallBitsSupported(int32_t bits) {
    return bits > 0 && bits % 16 == 0 && bits <= static_cast<int32_t>(kSingleCallWorkArea * 8);
}

bool AssemblePrivateRecord(int32_t bits, const uint8_t* modulus, const uint8_t* d, const uint8_t* p,
                           const uint8_t* q, const uint8_t* dp, const uint8_t* dq,
                           const uint8_t* qinv, CSP_RSA_KEY_PAIR& kp) {
    std::memset(&kp, 0, sizeof kp);
    if (!SingleCallBitsSupported(bits)) return false;
    const uint32_t k = static_cast<uint32_t>(bits) / 8, h = static_cast<uint32_t>(bits) / 16;
    kp.bits = static_cast<uint32_t>(bits);
    if (modulus != nullptr) CopyComponent(modulus, k, kp.modulus, &kp.modulusLen);
    static const uint8_t kExponent[3] = {0x01, 0x00, 0x01};
    CopyComponent(kExponent, 3, kp.publicExponent, &kp.publicExponentLen);
    if (d != nullptr) CopyComponent(d, k, kp.privateExponent, &kp.privateExponentLen);
    return CopyComponent(p, h, kp.prime1, &kp.prime1Len) &&
           CopyComponent(q, h, kp.prime2, &kp.prime2Len) &&
           CopyComponent(dp, h, kp.exponent1, &kp.exponent1Len) &&
           CopyComponent(dq, h, kp.exponent2, &kp.exponent2Len) &&
           CopyComponent(qinv, h, kp.coefficient, &kp.coefficientLen);
}

bool AssemblePublicRecord(int32_t bits, const uint8_t* modulus, const uint8_t* e,
                          CSP_RSA_KEY_PAIR& kp) {
    std::memset(&kp, 0, sizeof kp);
    if (!SingleCallBitsSupported(bits)) return false;
    kp.bits = static_cast<uint32_t>(bits);
    return CopyComponent(modulus, static_cast<uint32_t>(bits) / 8, kp.modulus, &kp.modulusLen) &&
           CopyComponent(e, 3, kp.publicExponent, &kp.publicExponentLen);
}

int32_t RunOnTemporaryRecord(const CSP_RSA_KEY_PAIR& kp, RecordSteps steps, void* args) {
    OperationLockHold hold;
    CContextObj* record = CreateContext();
    if (record == nullptr) return 0;
    CSP_RV rv = StoreKeyPair(record, kp);
    if (rv == CKR_OK) rv = steps(record, args);
    RemoveContext(HandleOf(record));  // zeroes the record's key pair
    return rv == CKR_OK ? 1 : 0;
}

}  // namespace rsa
}  // namespace hc
