// md5_starts, md5_update, md5_finish, md5: MD5 over mbed TLS, with the whole
// state kept in the caller's md5_context.  Each call loads the state into an
// mbed TLS context, lets mbed TLS do the block work and stores the state back;
// ipad and opad are never touched.
#include <mbedtls/md5.h>

#include <cstring>

#include "hostcrypt/md5.h"
#include "util/wipe.h"
#include "x509/legacy_hash_padding.h"

namespace {

void Load(const md5_context& from, mbedtls_md5_context& to) {
    std::memcpy(to.total, from.total, sizeof to.total);
    std::memcpy(to.state, from.state, sizeof to.state);
    std::memcpy(to.buffer, from.buffer, sizeof to.buffer);
}

void Store(const mbedtls_md5_context& from, md5_context& to) {
    std::memcpy(to.total, from.total, sizeof to.total);
    std::memcpy(to.state, from.state, sizeof to.state);
    std::memcpy(to.buffer, from.buffer, sizeof to.buffer);
}

// Absorbs len bytes into ctx through a working copy that is wiped afterwards
// (the partial block may hold secret message bytes).
void Absorb(md5_context& ctx, const unsigned char* input, std::size_t len) {
    mbedtls_md5_context work;
    mbedtls_md5_init(&work);
    Load(ctx, work);
    mbedtls_md5_update_ret(&work, input, len);
    Store(work, ctx);
    mbedtls_md5_free(&work);  // zeroes the working copy
}

}  // namespace

extern "C" HOSTCRYPT_API void md5_starts(md5_context* ctx) {
    if (ctx == nullptr) return;
    mbedtls_md5_context work;
    mbedtls_md5_init(&work);
    mbedtls_md5_starts_ret(&work);
    std::memcpy(ctx->total, work.total, sizeof ctx->total);
    std::memcpy(ctx->state, work.state, sizeof ctx->state);
    mbedtls_md5_free(&work);
}

extern "C" HOSTCRYPT_API void md5_update(md5_context* ctx, const unsigned char* input,
                                         int32_t ilen) {
    if (ctx == nullptr || input == nullptr || ilen <= 0) return;
    Absorb(*ctx, input, static_cast<std::size_t>(ilen));
}

extern "C" HOSTCRYPT_API void md5_finish(md5_context* ctx, unsigned char output[16]) {
    if (ctx == nullptr || output == nullptr) return;
    uint8_t padding[72];
    const std::size_t n =
        hc::legacy::MakeFinalPadding(ctx->total, hc::legacy::LengthOrder::kLittleEndian, padding);
    Absorb(*ctx, padding, n);
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            output[4 * i + b] = static_cast<unsigned char>(ctx->state[i] >> (8 * b));
}

extern "C" HOSTCRYPT_API void md5(const unsigned char* input, int32_t ilen,
                                  unsigned char output[16]) {
    if (output == nullptr) return;
    md5_context ctx;
    std::memset(&ctx, 0, sizeof ctx);
    md5_starts(&ctx);
    md5_update(&ctx, input, ilen);
    md5_finish(&ctx, output);
    hc::SecureWipe(&ctx, sizeof ctx);
}
