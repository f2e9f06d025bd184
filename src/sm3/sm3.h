// SPDX-License-Identifier: Apache-2.0
// The SM3 hash (GM/T 0004-2012) on the caller's sm3_context: the internal
// start, absorb, finish and compression steps that the SM3 exports, the SM2
// identity digest, the SM2 key derivation and the C3 check value share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostcrypt/sm3.h"

namespace hc {

// The most bytes one context may take: the bit count must stay below 2^32.
constexpr uint64_t kSm3MaxMessageBytes = (uint64_t{1} << 29) - 1;

// The four steps below keep their documented names (in namespace hc).

// state := IV, bit_count := 0, block_used := 0 (block is left as it is).
void sm3_start(sm3_context* ctx);

// Feeds `length` bytes.  Whole blocks are compressed straight from `data`
// when nothing is pending.  Returns false, absorbing nothing, when the bytes
// would pass the length limit or the context is not usable.
bool sm3_absorb(sm3_context* ctx, const uint8_t* data, uint32_t length);

// Pads, compresses the last block(s) and writes the 32-byte digest.  The
// context must be usable (sm3::Usable).
void sm3_finish(sm3_context* ctx, uint8_t out[32]);

// One application of the compression function to ctx->state.
void sm3_compress(sm3_context* ctx, const uint8_t block[64]);

namespace sm3 {

// True if the context can be used: between calls fewer than 64 bytes wait in
// its block.  A context that was never started, or was overwritten, may hold
// anything there.
bool Usable(const sm3_context* ctx);

// True if `length` more bytes fit under kSm3MaxMessageBytes.
bool CanAbsorb(const sm3_context* ctx, uint64_t length);

// The compression function over `blocks` consecutive 64-byte blocks.
void CompressBlocks(uint32_t state[8], const uint8_t* data, std::size_t blocks);

// The portable form of the compression, the one every other form (the table
// below) is compared with.
void CompressBlocksScalar(uint32_t state[8], const uint8_t* data, std::size_t blocks);

using CompressFn = void (*)(uint32_t state[8], const uint8_t* data, std::size_t blocks);

// One form of the compression function, and whether this processor (and its
// operating system) can run it.
struct CompressForm {
    const char* name;
    CompressFn compress;
    bool usable;
};

// Every form this build has, fastest first; `count` receives their number.
// CompressBlocks runs the first usable one.  The last is the portable
// form, always usable.
const CompressForm* CompressForms(std::size_t* count);

// SM3 of one buffer of at most kSm3MaxMessageBytes bytes.
void Hash(const uint8_t* data, uint32_t length, uint8_t out[32]);

}  // namespace sm3

}  // namespace hc
