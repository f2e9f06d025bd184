// SPDX-License-Identifier: Apache-2.0
// Inverse modulo an odd modulus, for values that are public: the time it takes
// depends on the value and the modulus.  The private operation inverts its
// blinding value r through it only after multiplying r by a fresh uniform
// secret factor, so the value inverted here is uniform and independent of r
// (see rsa_key_context.cpp); nothing else may be passed in.
//
// The method is the division-step algorithm of Bernstein and Yang ("Fast
// constant-time gcd computation and modular inversion", 2019) in batches of 62
// steps on 62-bit limbs, run with a variable number of steps (runs of zero bits
// are skipped at once).  Where the compiler has no 128-bit integers, or the
// modulus is wider than kPublicInverseMaxLen bytes, it declines and the caller
// inverts by other means.
#pragma once

#include <cstdint>

namespace hc {
namespace rsa {

constexpr uint32_t kPublicInverseMaxLen = 512;
// Whether this build inverts at all (it needs the compiler's 128-bit integers).
#if defined(__SIZEOF_INT128__)
constexpr bool kPublicInverseAvailable = true;
#else
constexpr bool kPublicInverseAvailable = false;
#endif

enum class InverseResult {
    kInverted,     // out = x^-1 mod m
    kNoInverse,    // gcd(x, m) > 1
    kRefused,      // m even or below 3, or x not below m
    kUnsupported,  // no 128-bit integers here, or len above kPublicInverseMaxLen
};

// out = x^-1 mod m; x, m and out are `len` big-endian bytes each (leading
// zeros allowed), out may be x.  out is written only for kInverted.
InverseResult PublicInverse(const uint8_t* x, const uint8_t* m, uint32_t len, uint8_t* out);

}  // namespace rsa
}  // namespace hc
