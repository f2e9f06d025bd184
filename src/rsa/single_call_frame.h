// SPDX-License-Identifier: Apache-2.0
// The frame of the single-call RSA functions: component strings of fixed
// widths assembled into a key-pair record, and the temporary record that the
// ordinary handle-based steps run on under the global operation lock.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "hostcrypt/types.h"

namespace hc {
namespace rsa {

// The fixed work areas of these functions hold one block of up to 2048 bits.
constexpr uint32_t kSingleCallWorkArea = 256;

// bits > 0, a multiple of 16, at most 2048.
bool SingleCallBitsSupported(int32_t bits);

// Fills kp (zeroed first) for a private-key call: modulus and d of k bytes
// (left empty when null), e = 01 00 01, the primes and CRT values of h bytes
// each (false when one is null).
bool AssemblePrivateRecord(int32_t bits, const uint8_t* modulus, const uint8_t* d, const uint8_t* p,
                           const uint8_t* q, const uint8_t* dp, const uint8_t* dq,
                           const uint8_t* qinv, CSP_RSA_KEY_PAIR& kp);
// Fills kp for a public-key call: modulus of k bytes and a 3-byte exponent
// (false when either is null).
bool AssemblePublicRecord(int32_t bits, const uint8_t* modulus, const uint8_t* e,
                          CSP_RSA_KEY_PAIR& kp);

// The steps run on the temporary record; CKR_OK means success.
using RecordSteps = CSP_RV (*)(CContextObj* record, void* args);

// Takes the lock, creates a temporary record holding kp, runs `steps`,
// removes the record and releases the lock on every path.  1 or 0.
int32_t RunOnTemporaryRecord(const CSP_RSA_KEY_PAIR& kp, RecordSteps steps, void* args);

}  // namespace rsa
}  // namespace hc
