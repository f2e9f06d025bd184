// SPDX-License-Identifier: Apache-2.0
// Ex_GenRsaKeyPair and Ex_RsaCheckKeyPair.
#include <cstring>

#include "hostcrypt/rsa.h"
#include "lock/operation_lock.h"
#include "rsa/rsa_generate.h"
#include "rsa/single_call_frame.h"
#include "util/check_block.h"
#include "util/wipe.h"

namespace {

using hc::rsa::kSingleCallWorkArea;

using hc::kCheckBlock;

// A component right-aligned in `width` bytes behind leading zeros; false when
// it is longer than the width.
bool RightAlign(const uint8_t* field, uint32_t len, uint32_t width, uint8_t* out) {
    // Must come first: with len above width, the unsigned difference below would wrap to a huge
    // count. For len 126 and width 128 the output is two zero bytes and then the 126 bytes; at
    // equal lengths nothing is filled.
    if (len > width) return false;
    std::memset(out, 0, width - len);
    std::memcpy(out + (width - len), field, len);
    return true;
}

// The key pair's components at the fixed widths of the single calls, and
// the check's signature and recovered block.
struct FixedWidthComponents {
    // The prime-sized values get half the width of n and d. The public exponent has three bytes,
    // so 65537 is stored as 01 00 01 and 3 as 00 00 03.
    uint8_t n[kSingleCallWorkArea], d[kSingleCallWorkArea], e[3];
    uint8_t p[kSingleCallWorkArea / 2], q[kSingleCallWorkArea / 2];
    uint8_t dp[kSingleCallWorkArea / 2], dq[kSingleCallWorkArea / 2], qinv[kSingleCallWorkArea / 2];
    uint8_t signature[kSingleCallWorkArea], recovered[kSingleCallWorkArea];
    // Runs on every return after the object exists, including one where only some of the
    // components have been filled in.
    ~FixedWidthComponents() { hc::SecureWipe(this, sizeof *this); }
};

}  // namespace

// Generates into a temporary record and copies the finished pair out. `out` is written only when
// the result is 1.
extern "C" HOSTCRYPT_API int32_t Ex_GenRsaKeyPair(int32_t bits, CSP_RSA_KEY_PAIR* out) {
    if (out == nullptr || !hc::rsa::SingleCallBitsSupported(bits)) return 0;
    hc::OperationLockHold hold;  // for the whole generation
    CContextObj* record = CreateContext();
    if (record == nullptr) return 0;
    int32_t result = 0;
    // Both conditions are needed for success: bits is the mark of a stored pair, so a record still
    // at 0 is reported as a failure.
    if (hc::rsa::GenerateRsaKeyPairOnRecord(record, static_cast<uint32_t>(bits)) == CKR_OK &&
        record->keyPair.bits != 0) {
        std::memcpy(out, &record->keyPair, sizeof *out);
        result = 1;
    }
    // Reached on success and failure alike, and while the lock is still held, since `hold` is
    // released only when the function returns.
    RemoveContext(hc::HandleOf(record));
    return result;
}

// Tests that the halves of the pair belong together: a known block is signed with the private
// components, recovered with the public ones and compared.
extern "C" HOSTCRYPT_API int32_t Ex_RsaCheckKeyPair(const CSP_RSA_KEY_PAIR* keyPair) {
    // The bound is checked before the cast to int32_t, so that a huge value cannot turn negative,
    // and it keeps k within the arrays of FixedWidthComponents.
    if (keyPair == nullptr || keyPair->bits > kSingleCallWorkArea * 8) return 0;
    const auto bits = static_cast<int32_t>(keyPair->bits);
    if (!hc::rsa::SingleCallBitsSupported(bits)) return 0;
    // Widths in bytes of the modulus and of a prime: 128 and 64 for 1024 bits.
    const uint32_t k = keyPair->bits / 8, h = keyPair->bits / 16;
    const CSP_RSA_KEY_PAIR& kp = *keyPair;

    FixedWidthComponents fixed;
    // The single calls take no component lengths, so shorter fields must be padded to the full
    // width first. The chain stops at the first field that is too long, and the pair is then
    // rejected.
    if (!RightAlign(kp.modulus, kp.modulusLen, k, fixed.n) ||
        !RightAlign(kp.privateExponent, kp.privateExponentLen, k, fixed.d) ||
        !RightAlign(kp.publicExponent, kp.publicExponentLen, 3, fixed.e) ||
        !RightAlign(kp.prime1, kp.prime1Len, h, fixed.p) ||
        !RightAlign(kp.prime2, kp.prime2Len, h, fixed.q) ||
        !RightAlign(kp.exponent1, kp.exponent1Len, h, fixed.dp) ||
        !RightAlign(kp.exponent2, kp.exponent2Len, h, fixed.dq) ||
        !RightAlign(kp.coefficient, kp.coefficientLen, h, fixed.qinv))
        return 0;

    // Each of the two calls takes and releases the lock itself.
    uint32_t signatureLen = sizeof fixed.signature;
    if (Ex_RsaPriKeyEncry(bits, fixed.n, fixed.d, fixed.p, fixed.q, fixed.dp, fixed.dq, fixed.qinv,
                          kCheckBlock, sizeof kCheckBlock, fixed.signature, &signatureLen) != 1)
        return 0;
    // Only an output here, unlike signatureLen, which goes in holding the size of its buffer.
    uint32_t recoveredLen = 0;
    if (Ex_RsaPubKeyDecry(bits, fixed.n, fixed.e, fixed.signature, signatureLen, fixed.recovered,
                          &recoveredLen) != 1)
        return 0;
    // The length is compared first, so a shorter or longer result fails even if its leading bytes
    // match.
    return recoveredLen == sizeof kCheckBlock &&
                   std::memcmp(fixed.recovered, kCheckBlock, sizeof kCheckBlock) == 0
               ? 1
               : 0;
}
