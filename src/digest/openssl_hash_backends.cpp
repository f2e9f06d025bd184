// SPDX-License-Identifier: Apache-2.0
// MD5, SHA-1, SHA-256, SHA-384 and SHA-512 on OpenSSL's block functions (the
// SHA extensions, AVX2 and assembly where the processor has them).  These
// low-level functions use no provider and no library context, so the host's
// OpenSSL configuration cannot reach them.  The finish absorbs the padding
// as message bytes and reads the digest from the chaining value, which keeps
// the state going as the hash of message || padding.
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <new>

#include "digest/hash_backend.h"
#include "util/hash_padding.h"

// The block functions are deprecated in OpenSSL 3.0 but present; the warning
// is silenced in this file only.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace hc::digest {

namespace {

// One OpenSSL hash: its context, its functions, how its bit counter and
// chaining value read.
template <typename Ctx, int (*kInit)(Ctx*), int (*kUpdate)(Ctx*, const void*, std::size_t),
          typename Word, std::size_t kBlock, LengthOrder kOrder, uint32_t kLength>
struct OpenSslHash {
    static_assert(sizeof(Ctx) <= kHashStateBytes && alignof(Ctx) <= 8, "state fits");

    static Ctx* Of(void* state) { return static_cast<Ctx*>(state); }

    static void Start(void* state) { kInit(new (state) Ctx); }

    static void Absorb(void* state, const uint8_t* data, std::size_t len) {
        kUpdate(Of(state), data, len);
    }

    static void Finish(void* state, uint8_t* out) {
        Ctx* ctx = Of(state);
        uint8_t padding[kMaxHashPadding];
        const std::size_t n = MakeHashPadding(Bits(ctx, 0), Bits(ctx, 1), kBlock,
                                              2 * sizeof(ctx->Nl), kOrder, padding);
        kUpdate(ctx, padding, n);
        Word words[8];
        Chain(ctx, words);
        for (std::size_t i = 0; i < kLength; ++i) {
            const std::size_t w = i / sizeof(Word), b = i % sizeof(Word);
            const std::size_t shift =
                8 * (kOrder == LengthOrder::kBigEndian ? sizeof(Word) - 1 - b : b);
            out[i] = static_cast<uint8_t>(words[w] >> shift);
        }
    }

    // The 64-bit halves of the bit counter (Nh:Nl; for SHA-512 each half is
    // itself 64 bits, for the others the pair makes one 64-bit count).
    static uint64_t Bits(const Ctx* ctx, int half) {
        if (sizeof(ctx->Nl) == 8) return half == 0 ? ctx->Nl : ctx->Nh;
        return half == 0 ? (uint64_t{ctx->Nh} << 32 | ctx->Nl) : 0;
    }

    // Copies the chaining value's words to `out`.
    static void Chain(const Ctx* ctx, Word out[8]);

    static constexpr HashBackend kBackend = {kLength, Start, Absorb, Finish};
};

using Md5 =
    OpenSslHash<MD5_CTX, MD5_Init, MD5_Update, MD5_LONG, 64, LengthOrder::kLittleEndian, 16>;
using Sha1 =
    OpenSslHash<SHA_CTX, SHA1_Init, SHA1_Update, SHA_LONG, 64, LengthOrder::kBigEndian, 20>;
using Sha256 =
    OpenSslHash<SHA256_CTX, SHA256_Init, SHA256_Update, SHA_LONG, 64, LengthOrder::kBigEndian, 32>;
using Sha384 = OpenSslHash<SHA512_CTX, SHA384_Init, SHA384_Update, SHA_LONG64, 128,
                           LengthOrder::kBigEndian, 48>;
using Sha512 = OpenSslHash<SHA512_CTX, SHA512_Init, SHA512_Update, SHA_LONG64, 128,
                           LengthOrder::kBigEndian, 64>;

template <>
void Md5::Chain(const MD5_CTX* ctx, MD5_LONG out[8]) {
    out[0] = ctx->A;
    out[1] = ctx->B;
    out[2] = ctx->C;
    out[3] = ctx->D;
}
template <>
void Sha1::Chain(const SHA_CTX* ctx, SHA_LONG out[8]) {
    out[0] = ctx->h0;
    out[1] = ctx->h1;
    out[2] = ctx->h2;
    out[3] = ctx->h3;
    out[4] = ctx->h4;
}
template <>
void Sha256::Chain(const SHA256_CTX* ctx, SHA_LONG out[8]) {
    for (int i = 0; i < 8; ++i) out[i] = ctx->h[i];
}
template <>
void Sha384::Chain(const SHA512_CTX* ctx, SHA_LONG64 out[8]) {
    for (int i = 0; i < 8; ++i) out[i] = ctx->h[i];
}
template <>
void Sha512::Chain(const SHA512_CTX* ctx, SHA_LONG64 out[8]) {
    for (int i = 0; i < 8; ++i) out[i] = ctx->h[i];
}

}  // namespace

const HashBackend kMd5Backend = Md5::kBackend;
const HashBackend kSha1Backend = Sha1::kBackend;
const HashBackend kSha256Backend = Sha256::kBackend;
const HashBackend kSha384Backend = Sha384::kBackend;
const HashBackend kSha512Backend = Sha512::kBackend;

}  // namespace hc::digest
