// SPDX-License-Identifier: Apache-2.0
// SM3 start, absorb and finish.  The compression function, its forms and the
// choice among them: sm3_forms.h, sm3_compress.cpp.
#include "sm3/sm3.h"

#include <algorithm>
#include <cstring>

namespace hc {
namespace {

// The initial value V(0) of GM/T 0004.
constexpr uint32_t kSm3Iv[8] = {0x7380166F, 0x4914B2B9, 0x172442D7, 0xDA8A0600,
                                0xA96F30BC, 0x163138AA, 0xE38DEE4D, 0xB0FB0E4E};

void StoreBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace

void sm3_start(sm3_context* ctx) {
    std::memcpy(ctx->state, kSm3Iv, sizeof(kSm3Iv));
    ctx->bit_count = 0;
    ctx->block_used = 0;
}

bool sm3::Usable(const sm3_context* ctx) { return ctx->block_used < 64; }

bool sm3::CanAbsorb(const sm3_context* ctx, uint64_t length) {
    const uint64_t held = uint64_t{ctx->bit_count} / 8 + ctx->block_used;
    return held <= kSm3MaxMessageBytes && length <= kSm3MaxMessageBytes - held;
}

void sm3_compress(sm3_context* ctx, const uint8_t block[64]) {
    sm3::CompressBlocks(ctx->state, block, 1);
}

bool sm3_absorb(sm3_context* ctx, const uint8_t* data, uint32_t length) {
    if (!sm3::Usable(ctx) || !sm3::CanAbsorb(ctx, length)) return false;
    std::size_t left = length;
    if (ctx->block_used != 0 && left != 0) {
        const std::size_t take = std::min<std::size_t>(64 - ctx->block_used, left);
        std::memcpy(ctx->block + ctx->block_used, data, take);
        ctx->block_used += static_cast<uint32_t>(take);
        data += take;
        left -= take;
        if (ctx->block_used < 64) return true;
        sm3_compress(ctx, ctx->block);
        ctx->bit_count += 512;
        ctx->block_used = 0;
    }
    // Nothing is pending now: whole blocks go straight from the caller's buffer.
    const std::size_t blocks = left / 64;
    if (blocks != 0) {
        sm3::CompressBlocks(ctx->state, data, blocks);
        ctx->bit_count += static_cast<uint32_t>(blocks * 512);
        data += blocks * 64;
        left -= blocks * 64;
    }
    if (left != 0) {
        std::memcpy(ctx->block, data, left);
        ctx->block_used = static_cast<uint32_t>(left);
    }
    return true;
}

void sm3_finish(sm3_context* ctx, uint8_t out[32]) {
    ctx->bit_count += 8 * ctx->block_used;
    ctx->block[ctx->block_used++] = 0x80;
    if (ctx->block_used > 56) {
        std::memset(ctx->block + ctx->block_used, 0, 64 - ctx->block_used);
        sm3_compress(ctx, ctx->block);
        ctx->block_used = 0;
    }
    std::memset(ctx->block + ctx->block_used, 0, 60 - ctx->block_used);
    // The upper half of the 64-bit length field is always zero: the counter is 32 bits.
    StoreBigEndian32(ctx->block + 60, ctx->bit_count);
    sm3_compress(ctx, ctx->block);
    for (std::size_t i = 0; i < 8; ++i) StoreBigEndian32(out + 4 * i, ctx->state[i]);
}

void sm3::Hash(const uint8_t* data, uint32_t length, uint8_t out[32]) {
    sm3_context ctx;
    sm3_start(&ctx);
    sm3_absorb(&ctx, data, length);
    sm3_finish(&ctx, out);
}

}  // namespace hc
