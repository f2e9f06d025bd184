// SPDX-License-Identifier: Apache-2.0
// The private scalar d and its public point, shared by signing, decryption
// and key generation.
#pragma once

#include <cstdint>

#include "sm2/point.h"
#include "sm2/scalar.h"

namespace hc {

// d := the 32-byte big-endian private key.  False when d is outside
// [1, n - 2] (zero has no public point, and for n - 1 the signature's 1 + d
// has no inverse).  Constant time up to that verdict, which is made public.
bool LoadPrivateScalar(sm2::Sc& d, const uint8_t bytes[32]);

// Writes X || Y of d*G (64 bytes); the public key is public from here on.
void PublicKeyOf(uint8_t xy[64], const sm2::Sc& d);

}  // namespace hc
