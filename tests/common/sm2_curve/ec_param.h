// SPDX-License-Identifier: Apache-2.0
// The SM2 curve record, affine points and key pairs on OpenSSL libcrypto: the
// independent model of the curve that the SM2 tests and the SM2 benchmark
// compare the library's own arithmetic with.  It is not part of the library;
// no SM2 export computes with it (they run on sm2/point.h, sm2/scalar_mult.h).
//
// The recommended 256-bit curve of GM/T 0003.5 is built once per process and
// shared read-only: the group carries its generator, the order n and the
// cofactor 1 (so that OpenSSL multiplies on its constant-time ladder), and a
// precomputed table of multiples of G.  Each user takes a working copy of the
// record (ec_param_acquire) that borrows the shared curve and owns only its
// own scratch BN_CTX, since a BN_CTX must not be shared between threads.
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstdint>

namespace hc {

// Affine point with its coordinates beside it.  Which one is the authority
// depends on the step; steps convert explicitly with set_affine / get_affine.
struct xy_ecpoint {
    BIGNUM* x;
    BIGNUM* y;
    EC_POINT* point;
};

// A key pair: the private scalar d and the public point P = d*G.
struct sm2_ec_key {
    BIGNUM* d;
    xy_ecpoint* P;
};

struct ec_param {
    BN_CTX* ctx;  // scratch context of the call (null in the shared record)
    BIGNUM* p;
    BIGNUM* a;
    BIGNUM* b;
    BIGNUM* n;
    xy_ecpoint* G;
    EC_GROUP* group;
    int32_t field_bits;   // 256
    int32_t field_bytes;  // 32: the width of every coordinate, scalar and digest
    EC_GROUP* (*new_curve)(const BIGNUM* p, const BIGNUM* a, const BIGNUM* b, BN_CTX* ctx);
    int (*set_affine)(const EC_GROUP* group, EC_POINT* point, const BIGNUM* x, const BIGNUM* y,
                      BN_CTX* ctx);
    int (*get_affine)(const EC_GROUP* group, const EC_POINT* point, BIGNUM* x, BIGNUM* y,
                      BN_CTX* ctx);
    // Built once with the curve, read-only afterwards:
    BIGNUM* n_minus_2;            // largest private key accepted (1 + d needs an inverse)
    uint8_t curve_bytes[4 * 32];  // a || b || xG || yG as they enter the identity digest Z
};

constexpr int kSm2FieldBytes = 32;

// The parameter table: p, a, b, Gx, Gy, n of the recommended curve.
extern const char* const kSm2CurveHex[6];

// Builds `param` (ctx, p, a, b, n already allocated) from the table.  Returns
// 1 on success, 0 on any failure.
int ec_param_init(ec_param* param, const char* const table[6]);
// Frees a record built with ec_param_init, and the record (null is ignored).
void ec_param_free(ec_param* param);

// The shared curve, built on first use (thread-safe); null if it could not be
// built.  Freed at unload.
const ec_param* sm2_shared_curve();

// A working copy of the shared curve with a fresh BN_CTX.  False when the
// curve or the context cannot be had (nothing to release then).
bool ec_param_acquire(ec_param* param);
void ec_param_release(ec_param* param);

xy_ecpoint* xy_ecpoint_new(const ec_param* param);
void xy_ecpoint_free(xy_ecpoint* point);
sm2_ec_key* sm2_ec_key_new(const ec_param* param);
// Wipes d and frees the key (null is ignored).
void sm2_ec_key_free(sm2_ec_key* key);

// d := the 32-byte big-endian private key, checked to lie in [1, n - 2] (the
// public point is not derived).  False when out of range.
bool sm2_private_scalar(const ec_param* param, BIGNUM* d, const uint8_t bytes[32]);

// d := the number in `hex` (at most its first 64 digits); P := d*G (computed
// with the library's own arithmetic, sm2/private_key.h).  Returns 1,
// or 0 when d is outside [1, n - 2] or the arithmetic fails.
int sm2_ec_key_set_private(const ec_param* param, sm2_ec_key* key, const char* hex);
// The same from a 32-byte big-endian private key, through bytes_to_hex (the
// text is wiped afterwards).
int sm2_ec_key_set_private_key_bytes(const ec_param* param, sm2_ec_key* key, const uint8_t d[32]);

// Reads a 64-byte X || Y public key into `point` (x, y and point set).  False
// when a coordinate is not below p or the point is not on the curve.
bool sm2_point_from_bytes(const ec_param* param, const uint8_t xy[64], xy_ecpoint* point);
// point->x, point->y := affine coordinates of point->point (false at infinity).
bool sm2_point_to_affine(const ec_param* param, xy_ecpoint* point);

// The curve working copy of one call, released on every path.
class CurveScope {
  public:
    CurveScope() : ok_(ec_param_acquire(&param_)) {}
    ~CurveScope() {
        if (ok_) ec_param_release(&param_);
    }
    CurveScope(const CurveScope&) = delete;
    CurveScope& operator=(const CurveScope&) = delete;
    bool Ok() const { return ok_; }
    const ec_param* Get() const { return &param_; }

  private:
    ec_param param_;
    bool ok_;
};

// Owns a point or key record for the length of a scope.
template <typename T, void (*Free)(T*)>
class Owned {
  public:
    explicit Owned(T* p) : p_(p) {}
    ~Owned() { Free(p_); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_;
};
using OwnedPoint = Owned<xy_ecpoint, xy_ecpoint_free>;
using OwnedKey = Owned<sm2_ec_key, sm2_ec_key_free>;

}  // namespace hc
