// sha1_starts, sha1_update, sha1_finish, sha1: SHA-1 over mbed TLS, with the
// whole state kept in the caller's sha1_context.  Each call loads the state
// into an mbed TLS context, lets mbed TLS do the block work and stores the
// state back; ipad and opad are never touched.
#include <mbedtls/sha1.h>

#include <cstring>

#include "hostcrypt/sha1.h"
#include "util/wipe.h"
#include "x509/legacy_hash_padding.h"

namespace {

void Load(const sha1_context& from, mbedtls_sha1_context& to) {
    std::memcpy(to.total, from.total, sizeof to.total);
    std::memcpy(to.state, from.state, sizeof to.state);
    std::memcpy(to.buffer, from.buffer, sizeof to.buffer);
}

void Store(const mbedtls_sha1_context& from, sha1_context& to) {
    std::memcpy(to.total, from.total, sizeof to.total);
    std::memcpy(to.state, from.state, sizeof to.state);
    std::memcpy(to.buffer, from.buffer, sizeof to.buffer);
}

// Absorbs len bytes into ctx through a working copy that is wiped afterwards
// (the partial block may hold secret message bytes).
void Absorb(sha1_context& ctx, const unsigned char* input, std::size_t len) {
    mbedtls_sha1_context work;
    mbedtls_sha1_init(&work);
    Load(ctx, work);
    mbedtls_sha1_update_ret(&work, input, len);
    Store(work, ctx);
    mbedtls_sha1_free(&work);  // zeroes the working copy
}

}  // namespace

extern "C" HOSTCRYPT_API void sha1_starts(sha1_context* ctx) {
    if (ctx == nullptr) return;
    mbedtls_sha1_context work;
    mbedtls_sha1_init(&work);
    mbedtls_sha1_starts_ret(&work);
    std::memcpy(ctx->total, work.total, sizeof ctx->total);
    std::memcpy(ctx->state, work.state, sizeof ctx->state);
    mbedtls_sha1_free(&work);
}

extern "C" HOSTCRYPT_API void sha1_update(sha1_context* ctx, const unsigned char* input,
                                          int32_t ilen) {
    if (ctx == nullptr || input == nullptr || ilen <= 0) return;
    Absorb(*ctx, input, static_cast<std::size_t>(ilen));
}

extern "C" HOSTCRYPT_API void sha1_finish(sha1_context* ctx, unsigned char output[20]) {
    if (ctx == nullptr || output == nullptr) return;
    uint8_t padding[72];
    const std::size_t n =
        hc::legacy::MakeFinalPadding(ctx->total, hc::legacy::LengthOrder::kBigEndian, padding);
    Absorb(*ctx, padding, n);
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b)
            output[4 * i + b] = static_cast<unsigned char>(ctx->state[i] >> (24 - 8 * b));
}

extern "C" HOSTCRYPT_API void sha1(const unsigned char* input, int32_t ilen,
                                   unsigned char output[20]) {
    if (output == nullptr) return;
    sha1_context ctx;
    std::memset(&ctx, 0, sizeof ctx);
    sha1_starts(&ctx);
    sha1_update(&ctx, input, ilen);
    sha1_finish(&ctx, output);
    hc::SecureWipe(&ctx, sizeof ctx);
}
