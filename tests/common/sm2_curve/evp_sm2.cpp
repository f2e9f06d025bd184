// SPDX-License-Identifier: Apache-2.0
#include "common/sm2_curve/evp_sm2.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <cstring>

namespace sm2ref {

// Turns raw SM2 key bytes into an OpenSSL EVP_PKEY and signs messages with such a key. ImportKey
// assembles the uncompressed point, going through DerivePoint when it has just the private half,
// and passes the values to OpenSSL as a parameter list. SignDerInto takes the resulting key, which
// the caller frees, and yields a DER signature. No state is kept between calls.
const char kDefaultIdText[17] = "1234567812345678";

namespace {

// 0x04 || X || Y of d*G on OpenSSL's built-in SM2 curve.
bool DerivePoint(const BIGNUM* d, uint8_t point[65]) {
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_sm2);
    EC_POINT* p = group != nullptr ? EC_POINT_new(group) : nullptr;
    // The scalar sits in the generator slot of EC_POINT_mul, so the result is d*G; 65 is 1 + 32 +
    // 32 bytes. A null p stops the chain before either call.
    const bool ok =
        p != nullptr && EC_POINT_mul(group, p, d, nullptr, nullptr, nullptr) == 1 &&
        EC_POINT_point2oct(group, p, POINT_CONVERSION_UNCOMPRESSED, point, 65, nullptr) == 65;
    EC_POINT_free(p);
    EC_GROUP_free(group);
    return ok;
}

}  // namespace

EVP_PKEY* ImportKey(const uint8_t* privateKey, const uint8_t* publicKey) {
    if (privateKey == nullptr && publicKey == nullptr) return nullptr;
    BIGNUM* d = privateKey != nullptr ? BN_bin2bn(privateKey, 32, nullptr) : nullptr;
    uint8_t point[65] = {0x04};
    bool ok = privateKey == nullptr || d != nullptr;
    if (ok && publicKey != nullptr) {
        std::memcpy(point + 1, publicKey, 64);
    } else if (ok) {
        ok = DerivePoint(d, point);
    }
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    // The builder refers to point and d without copying, so both must stay alive until
    // OSSL_PARAM_BLD_to_param has run.
    if (ok && bld != nullptr &&
        OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0) == 1 &&
        OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point)) == 1 &&
        (d == nullptr || OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d) == 1))
        params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx =
        params != nullptr ? EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr) : nullptr;
    EVP_PKEY* key = nullptr;
    if (ctx != nullptr && EVP_PKEY_fromdata_init(ctx) == 1 &&
        EVP_PKEY_fromdata(ctx, &key, d != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params) != 1)
        key = nullptr;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(d);
    return key;
}

bool SignDerInto(EVP_PKEY* key, const uint8_t* message, std::size_t length,
                 std::vector<uint8_t>& der) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(key, nullptr);
    // Two INTEGERs of at most 2 + 33 bytes and a 2-byte SEQUENCE header make 72 bytes at most, so
    // 80 suffices; len carries the room in and the real size out.
    der.assign(80, 0);
    std::size_t len = der.size();
    bool ok = md != nullptr && pctx != nullptr;
    if (ok) {
        // The identity is kept by the context until the operation starts.
        EVP_PKEY_CTX_set1_id(pctx, kDefaultIdText, 16);
        EVP_MD_CTX_set_pkey_ctx(md, pctx);
        ok = EVP_DigestSignInit(md, nullptr, EVP_sm3(), nullptr, key) == 1 &&
             EVP_DigestSign(md, der.data(), &len, message, length) == 1;
    }
    der.resize(ok ? len : 0);
    EVP_MD_CTX_free(md);
    // A context attached with EVP_MD_CTX_set_pkey_ctx still belongs to the caller, so it is freed
    // separately, after md.
    EVP_PKEY_CTX_free(pctx);
    return ok;
}

}  // namespace sm2ref
