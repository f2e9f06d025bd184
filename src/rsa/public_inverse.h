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
// modulus is wider than this file's buffers, OpenSSL's BN_mod_inverse does the
// work.
#pragma once

#include <openssl/bn.h>

namespace hc {
namespace rsa {

enum class InverseResult {
    kInverted,   // out = x^-1 mod m
    kNoInverse,  // gcd(x, m) > 1
    kFailed,     // m even or below 3, x not below m, or out of memory
};

// out = x^-1 mod m for 0 <= x < m, m odd; out may be x.
InverseResult PublicInverse(BIGNUM* out, const BIGNUM* x, const BIGNUM* m, BN_CTX* ctx);

}  // namespace rsa
}  // namespace hc
