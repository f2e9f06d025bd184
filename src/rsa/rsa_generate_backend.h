// SPDX-License-Identifier: Apache-2.0
// The key-pair generator behind CKM_RSA_PKCS_KEY_PAIR_GEN (mbed TLS,
// rsa_generate_mbedtls.cpp); its callers see only the record.
#pragma once

#include <cstdint>

#include "hostcrypt/types.h"

namespace hc {
namespace rsa {

// Generates a pair of exactly `bits` bits with e = 65537 and p > q, its random
// bytes drawn with FillRandom, and writes the eight components in field order
// into kp, each at its minimal length (kp is all zero on entry; `bits` of kp
// is left to the caller).  False on any failure; the numbers are wiped.
bool GenerateKeyPairComponents(uint32_t bits, CSP_RSA_KEY_PAIR& kp);

}  // namespace rsa
}  // namespace hc
