// SPDX-License-Identifier: Apache-2.0
#include "common/sm2_curve/ec_param.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/sm2_curve/bn_fixed.h"
#include "common/sm2_curve/hex_text.h"
#include "platform/lifecycle.h"
#include "sm2/private_key.h"
#include "util/openssl_context.h"
#include "util/wipe.h"

namespace hc {

// ec_param_init picks the entries by position, so their order is fixed. a is p - 3, hence the two
// differ only in the last digit.
const char* const kSm2CurveHex[6] = {
    "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF",  // p
    "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFC",  // a
    "28E9FA9E9D9F5E344D5A9E4BCF6509A7F39789F515AB8F92DDBCBD414D940E93",  // b
    "32C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7",  // Gx
    "BC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0",  // Gy
    "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123",  // n
};

namespace {

// EC_GROUP_precompute_mult is deprecated in OpenSSL 3.0 but still the way to
// give a group built from parameters a table of multiples of its generator.
int PrecomputeGenerator(EC_GROUP* group, BN_CTX* ctx) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return EC_GROUP_precompute_mult(group, ctx);
#pragma GCC diagnostic pop
}

// A function-local static is built on first use, so the lock works even when called during static
// initialisation.
std::mutex& CurveMutex() {
    static std::mutex m;
    return m;
}
std::atomic<ec_param*> g_curve{nullptr};

void FreeSharedCurve() {
    // Leaves g_curve null, so a later sm2_shared_curve would build a new record. Records filled by
    // ec_param_acquire borrow this one's pointers, so none may still be in use.
    std::lock_guard<std::mutex> lock(CurveMutex());
    ec_param_free(g_curve.exchange(nullptr));
}

ec_param* BuildSharedCurve() {
    // Never a null context: that would be the host's default one.
    OSSL_LIB_CTX* libctx = hc::OpenSslContext();
    if (libctx == nullptr) return nullptr;
    auto* param = static_cast<ec_param*>(OPENSSL_zalloc(sizeof(ec_param)));
    if (param == nullptr) return nullptr;
    param->ctx = BN_CTX_new_ex(libctx);  // the curve group takes its context
    // The record starts zeroed and the free functions accept null, so all allocations can be tried
    // first and checked together; ec_param_free then cleans up whatever was made.
    param->p = BN_new();
    param->a = BN_new();
    param->b = BN_new();
    param->n = BN_new();
    if (param->ctx == nullptr || param->p == nullptr || param->a == nullptr ||
        param->b == nullptr || param->n == nullptr || ec_param_init(param, kSm2CurveHex) != 1) {
        ec_param_free(param);
        return nullptr;
    }
    // The shared record keeps no scratch context: each call brings its own.
    BN_CTX_free(param->ctx);
    // Cleared because ec_param_free frees ctx too and would otherwise free it twice.
    param->ctx = nullptr;
    return param;
}

}  // namespace

// Fills a zeroed record whose ctx, p, a, b and n the caller has allocated. Returns 1 on success;
// on 0 the record may be partly filled and the caller still has to free it.
int ec_param_init(ec_param* param, const char* const table[6]) {
    param->new_curve = &EC_GROUP_new_curve_GFp;
    param->set_affine = &EC_POINT_set_affine_coordinates;
    param->get_affine = &EC_POINT_get_affine_coordinates;
    if (BN_hex2bn(&param->p, table[0]) == 0 || BN_hex2bn(&param->a, table[1]) == 0 ||
        BN_hex2bn(&param->b, table[2]) == 0 || BN_hex2bn(&param->n, table[5]) == 0)
        return 0;
    param->group = param->new_curve(param->p, param->a, param->b, param->ctx);
    if (param->group == nullptr) return 0;
    // Needs param->group, since the EC_POINT inside is created for that group.
    param->G = xy_ecpoint_new(param);
    if (param->G == nullptr) return 0;
    if (BN_hex2bn(&param->G->x, table[3]) == 0 || BN_hex2bn(&param->G->y, table[4]) == 0) return 0;
    if (param->set_affine(param->group, param->G->point, param->G->x, param->G->y, param->ctx) !=
        1) {
        // Intended: the line always reads 79, the number callers know, whatever line this is.
        std::printf("error: line: %d function: %s\n", 79, "ec_param_init");
        return 0;
    }
    // Generator, order and cofactor 1 on the group: this is what puts secret
    // scalar products on OpenSSL's constant-time ladder (see ec_param.h).
    if (EC_GROUP_set_generator(param->group, param->G->point, param->n, BN_value_one()) != 1)
        return 0;
    // Comes after EC_GROUP_set_generator, as the table holds multiples of the generator set there.
    if (PrecomputeGenerator(param->group, param->ctx) != 1) return 0;
    param->field_bits = 256;
    param->field_bytes = kSm2FieldBytes;

    // The largest private key allowed, kept ready for PrivateScalarInRange.
    param->n_minus_2 = BN_dup(param->n);
    if (param->n_minus_2 == nullptr || BN_sub_word(param->n_minus_2, 2) != 1) return 0;
    // a || b || Gx || Gy, 32 big-endian bytes each at offsets 0, 32, 64 and 96: the order in which
    // SM2's identity digest takes them.
    uint8_t* z = param->curve_bytes;
    if (!bn_write_fixed32(param->a, z) || !bn_write_fixed32(param->b, z + 32) ||
        !bn_write_fixed32(param->G->x, z + 64) || !bn_write_fixed32(param->G->y, z + 96))
        return 0;
    return 1;
}

// For a record that owns its members, complete or partly built. One filled by ec_param_acquire
// goes to ec_param_release instead, or the shared curve would be freed under its other users.
void ec_param_free(ec_param* param) {
    if (param == nullptr) return;
    BN_free(param->p);
    BN_free(param->a);
    BN_free(param->b);
    BN_free(param->n);
    xy_ecpoint_free(param->G);
    EC_GROUP_free(param->group);
    BN_CTX_free(param->ctx);
    BN_free(param->n_minus_2);
    OPENSSL_free(param);
}

const ec_param* sm2_shared_curve() {
    // Once the curve exists, callers take no lock. This acquire load pairs with the release store
    // below, so a non-null pointer implies a fully built record; the second load can be relaxed
    // because the mutex orders it.
    ec_param* curve = g_curve.load(std::memory_order_acquire);
    if (curve != nullptr) return curve;
    std::lock_guard<std::mutex> lock(CurveMutex());
    curve = g_curve.load(std::memory_order_relaxed);
    if (curve == nullptr) {
        // A failed build (allocation) is tried again by the next call.
        curve = BuildSharedCurve();
        if (curve != nullptr) {
            // Runs under the lock and only for a successful build, so each published curve has its
            // hook registered before other threads can see it.
            platform::RegisterUnloadHook(&FreeSharedCurve);
            g_curve.store(curve, std::memory_order_release);
        }
    }
    return curve;
}

bool ec_param_acquire(ec_param* param) {
    const ec_param* shared = sm2_shared_curve();
    if (shared == nullptr) return false;
    OSSL_LIB_CTX* libctx = hc::OpenSslContext();  // never null: that is the host's context
    if (libctx == nullptr) return false;
    BN_CTX* ctx = BN_CTX_secure_new_ex(libctx);  // random blinding from our context
    if (ctx == nullptr) return false;
    // A shallow copy: group, G and the numbers still belong to the shared curve and must not be
    // changed or freed through param. Only ctx is its own, because a BN_CTX cannot be used by two
    // threads at once.
    std::memcpy(param, shared, sizeof(ec_param));
    param->ctx = ctx;
    return true;
}

void ec_param_release(ec_param* param) {
    // Frees the one member that param owns; zeroing the rest drops the borrowed pointers.
    BN_CTX_free(param->ctx);
    std::memset(param, 0, sizeof(ec_param));
}

xy_ecpoint* xy_ecpoint_new(const ec_param* param) {
    auto* point = static_cast<xy_ecpoint*>(OPENSSL_zalloc(sizeof(xy_ecpoint)));
    if (point == nullptr) return nullptr;
    point->x = BN_new();
    point->y = BN_new();
    point->point = EC_POINT_new(param->group);
    if (point->x == nullptr || point->y == nullptr || point->point == nullptr) {
        xy_ecpoint_free(point);
        return nullptr;
    }
    return point;
}

void xy_ecpoint_free(xy_ecpoint* point) {
    if (point == nullptr) return;
    BN_free(point->x);
    BN_free(point->y);
    EC_POINT_free(point->point);
    OPENSSL_free(point);
}

sm2_ec_key* sm2_ec_key_new(const ec_param* param) {
    auto* key = static_cast<sm2_ec_key*>(OPENSSL_zalloc(sizeof(sm2_ec_key)));
    if (key == nullptr) return nullptr;
    // d comes from OpenSSL's secure heap if the process has set one up, and from the ordinary heap
    // otherwise.
    key->d = BN_secure_new();
    key->P = xy_ecpoint_new(param);
    if (key->d == nullptr || key->P == nullptr) {
        sm2_ec_key_free(key);
        return nullptr;
    }
    BN_set_flags(key->d, BN_FLG_CONSTTIME);
    return key;
}

void sm2_ec_key_free(sm2_ec_key* key) {
    if (key == nullptr) return;
    // Overwrites the private key before its memory is returned; the public point needs no such
    // step.
    BN_clear_free(key->d);
    xy_ecpoint_free(key->P);
    OPENSSL_free(key);
}

namespace {
// d in [1, n - 2]: zero has no public point and for n - 1 the signature's
// 1 + d has no inverse modulo n.
bool PrivateScalarInRange(const ec_param* param, const BIGNUM* d) {
    // The sign is tested because BN_hex2bn accepts a leading minus, and a negative d would pass
    // the upper bound.
    return !BN_is_negative(d) && !BN_is_zero(d) && BN_cmp(d, param->n_minus_2) <= 0;
}
}  // namespace

bool sm2_private_scalar(const ec_param* param, BIGNUM* d, const uint8_t bytes[32]) {
    // The flag is set before the secret is loaded, so later OpenSSL operations on d can choose
    // their constant-time paths. On false, d may still hold the rejected value.
    BN_set_flags(d, BN_FLG_CONSTTIME);
    return BN_bin2bn(bytes, 32, d) != nullptr && PrivateScalarInRange(param, d);
}

int sm2_ec_key_set_private(const ec_param* param, sm2_ec_key* key, const char* hex) {
    if (hex == nullptr) return 0;
    char digits[2 * kSm2FieldBytes + 1];
    std::size_t len = 0;
    // Takes at most 64 characters, and a shorter string is a smaller number: "1F" gives d = 31.
    // The copy is key material, so it is wiped straight after parsing, before the result is
    // checked.
    while (len < std::size_t{2} * kSm2FieldBytes && hex[len] != '\0') {
        digits[len] = hex[len];
        ++len;
    }
    digits[len] = '\0';
    const int parsed = BN_hex2bn(&key->d, digits);
    SecureWipe(digits, sizeof(digits));
    if (parsed == 0) return 0;
    BN_set_flags(key->d, BN_FLG_CONSTTIME);
    if (!PrivateScalarInRange(param, key->d)) return 0;
    // P = d*G on the library's own constant-time arithmetic.
    uint8_t bytes[32];
    uint8_t xy[64];
    sm2::Sc scalar;
    // PublicKeyOf runs only if the scalar loaded; the wipes below run either way, which is why
    // failure is kept in ok rather than returned at once.
    const bool ok = bn_write_fixed32(key->d, bytes) && LoadPrivateScalar(scalar, bytes);
    if (ok) PublicKeyOf(xy, scalar);
    SecureWipe(bytes, sizeof(bytes));
    SecureWipe(&scalar, sizeof(scalar));
    return ok && sm2_point_from_bytes(param, xy, key->P) ? 1 : 0;
}

int sm2_ec_key_set_private_key_bytes(const ec_param* param, sm2_ec_key* key, const uint8_t d[32]) {
    char hex[65];
    // Writes 64 digits and the terminator, so the shared hex path does the range check and derives
    // P. The text is the private key again and is wiped on success and failure alike.
    bytes_to_hex(hex, d);
    const int result = sm2_ec_key_set_private(param, key, hex);
    SecureWipe(hex, sizeof(hex));
    return result;
}

bool sm2_point_from_bytes(const ec_param* param, const uint8_t xy[64], xy_ecpoint* point) {
    if (BN_bin2bn(xy, 32, point->x) == nullptr || BN_bin2bn(xy + 32, 32, point->y) == nullptr)
        return false;
    // Coordinates must be below p: OpenSSL would reduce a larger one, and two encodings could then
    // name the same point.
    if (BN_cmp(point->x, param->p) >= 0 || BN_cmp(point->y, param->p) >= 0) return false;
    // OpenSSL 3.0 checks here that the point is on the curve (and fails if not).
    return param->set_affine(param->group, point->point, point->x, point->y, param->ctx) == 1;
}

bool sm2_point_to_affine(const ec_param* param, xy_ecpoint* point) {
    // The point at infinity has no affine coordinates. Otherwise x and y are overwritten with
    // those of the EC_POINT, which a computation on it alone leaves out of date.
    if (EC_POINT_is_at_infinity(param->group, point->point)) return false;
    return param->get_affine(param->group, point->point, point->x, point->y, param->ctx) == 1;
}

}  // namespace hc
