// SPDX-License-Identifier: Apache-2.0
// The random bytes of the SM2 layer and the draw of a uniform scalar.
//
// Every random byte any SM2 function uses (nonces k, generated private keys)
// comes through Sm2RandomBytes, which reads the library's own generator
// (FillRandom), never OpenSSL's, whose method a host may replace.  The one seam: a test may install
// its own source (Sm2SetRandomSource), e.g. the constant-time test, which marks every byte it
// hands out as secret for valgrind.  Not exported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sm2/scalar.h"

namespace hc {

// The order n of the recommended curve, big-endian.
extern const uint8_t kSm2OrderBytes[32];

// Fills `len` bytes; false when the generator fails.
bool Sm2RandomBytes(uint8_t* out, std::size_t len);

// A replacement source for tests (null restores the generator).  Set it
// before SM2 calls start and restore it after they end; it is not meant to
// change while calls run.
using Sm2RandomSource = bool (*)(uint8_t* out, std::size_t len);
void Sm2SetRandomSource(Sm2RandomSource source);

// Draws k uniformly from [1, n - 1] (by rejection) into 32 bytes, big-endian.
// False when the random generator fails.
bool random_scalar(uint8_t dest[32]);

// k := the 32 big-endian bytes; all ones when k is in [1, n - 1].  Constant
// time: the verdict is a mask, for the caller to make public.
sm2::Limb ScalarFromBytesInRange(sm2::Sc& k, const uint8_t bytes[32]);

}  // namespace hc
