// SPDX-License-Identifier: Apache-2.0
// SM3: known answers, agreement with OpenSSL over lengths and splits, and the
// export rules (null pointers, length queries, the 32-bit bit-count limit).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "common/test_util.h"
#include "hostcrypt/sm3.h"
#include "openssl_ref.h"
#include "sm3/sm3.h"

namespace {

using hctest::Bytes;

Bytes Sm3Pieces(const Bytes& message, std::size_t chunk) {
    sm3_context ctx{};
    hc::sm3_start(&ctx);
    for (std::size_t pos = 0; pos < message.size(); pos += chunk) {
        const std::size_t n = std::min(chunk, message.size() - pos);
        EXPECT_EQ(_sm3_digestupdate(&ctx, message.data() + pos, static_cast<uint32_t>(n)), CKR_OK);
    }
    Bytes out(32);
    int32_t len = 0;
    EXPECT_EQ(_sm3_digestfinal(&ctx, out.data(), &len), CKR_OK);
    EXPECT_EQ(len, 32);
    return out;
}

TEST(Sm3, ContextRecordLayout) {
    sm3_context ctx{};
    std::memset(&ctx, 0xAA, sizeof(ctx));
    hc::sm3_start(&ctx);
    EXPECT_EQ(ctx.state[0], 0x7380166Fu);
    EXPECT_EQ(ctx.state[7], 0xB0FB0E4Eu);
    EXPECT_EQ(ctx.bit_count, 0u);
    EXPECT_EQ(ctx.block_used, 0u);
    const uint8_t abc[70] = {};
    hc::sm3_absorb(&ctx, abc, 70);
    EXPECT_EQ(ctx.bit_count, 512u);  // whole blocks only until finish
    EXPECT_EQ(ctx.block_used, 6u);
}

TEST(Sm3, StandardExamples) {
    hctest::RunVectorFile("sm3/sm3.txt", [](hctest::VectorCase& c) {
        const Bytes message = c.GetHex("Message");
        const Bytes digest = c.GetHex("Digest");
        Bytes out(32);
        hc::sm3::Hash(message.data(), static_cast<uint32_t>(message.size()), out.data());
        EXPECT_EQ(hctest::ToHex(out), hctest::ToHex(digest));
        for (std::size_t chunk : hctest::kChunkSizes)
            EXPECT_EQ(hctest::ToHex(Sm3Pieces(message, chunk)), hctest::ToHex(digest))
                << "chunk " << chunk;
    });
}

TEST(Sm3, AgreesWithOpenSslOverLengthsAndChunks) {
    // Every length around the padding boundaries (55 fits one block, 56..63 need
    // another), and lengths spanning several blocks, each in every chunk size.
    std::vector<std::size_t> lengths;
    for (std::size_t l = 0; l <= 200; ++l) lengths.push_back(l);
    for (std::size_t l : {255u, 256u, 511u, 1000u, 4096u, 10007u}) lengths.push_back(l);
    for (std::size_t len : lengths) {
        const Bytes message = hctest::PseudoRandom(len, static_cast<uint32_t>(len));
        const std::string want = hctest::ToHex(sm2ref::Sm3(message));
        for (std::size_t chunk : hctest::kChunkSizes)
            ASSERT_EQ(hctest::ToHex(Sm3Pieces(message, chunk)), want)
                << "length " << len << " chunk " << chunk;
    }
}

TEST(Sm3, TheDispatcherAgreesWithEveryForm) {
    // The dispatcher picks one form of the table per processor; it agrees
    // with the portable one and with every form this processor runs.
    const Bytes data = hctest::PseudoRandom(64 * 9, 99);
    const uint32_t start[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t dispatched[8], scalar[8];
    std::memcpy(dispatched, start, sizeof(start));
    std::memcpy(scalar, start, sizeof(start));
    hc::sm3::CompressBlocks(dispatched, data.data(), 9);
    hc::sm3::CompressBlocksScalar(scalar, data.data(), 9);
    EXPECT_EQ(std::memcmp(dispatched, scalar, sizeof(scalar)), 0);
    std::size_t count = 0;
    const hc::sm3::CompressForm* forms = hc::sm3::CompressForms(&count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!forms[i].usable) continue;
        uint32_t state[8];
        std::memcpy(state, start, sizeof(start));
        forms[i].compress(state, data.data(), 9);
        EXPECT_EQ(std::memcmp(dispatched, state, sizeof(state)), 0) << forms[i].name;
    }
}

TEST(Sm3, EveryFormMatchesThePortableOneOnTheSameBlocks) {
    // Each form the processor runs, from random chaining values, over block
    // counts on both sides of the pairing of blocks (odd, even, none), at an
    // odd address as well as an aligned one.
    std::size_t count = 0;
    const hc::sm3::CompressForm* forms = hc::sm3::CompressForms(&count);
    ASSERT_GE(count, 1u);
    EXPECT_STREQ(forms[count - 1].name, "portable");
    EXPECT_TRUE(forms[count - 1].usable);
    std::mt19937 rng = hctest::SeededRng();
    const Bytes data = hctest::PseudoRandom(64 * 41 + 1, rng());
    for (std::size_t i = 0; i < count; ++i) {
        const hc::sm3::CompressForm& form = forms[i];
        if (!form.usable) {
            std::printf("form \"%s\" is not run: this processor lacks it\n", form.name);
            continue;
        }
        for (const std::size_t blocks : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 9u, 16u, 17u, 41u}) {
            for (const std::size_t offset : {0u, 1u}) {
                if (offset + 64 * blocks > data.size()) continue;
                uint32_t want[8], got[8];
                for (uint32_t& word : want) word = static_cast<uint32_t>(rng());
                std::memcpy(got, want, sizeof(got));
                hc::sm3::CompressBlocksScalar(want, data.data() + offset, blocks);
                form.compress(got, data.data() + offset, blocks);
                EXPECT_EQ(std::memcmp(got, want, sizeof(got)), 0)
                    << form.name << ": " << blocks << " blocks at offset " << offset;
            }
        }
    }
}

TEST(Sm3, EverySplitOfTwoBlocks) {
    const Bytes message = hctest::PseudoRandom(130, 7);
    const std::string want = hctest::ToHex(sm2ref::Sm3(message));
    for (std::size_t split = 0; split <= message.size(); ++split) {
        sm3_context ctx{};
        hc::sm3_start(&ctx);
        ASSERT_EQ(_sm3_digestupdate(&ctx, message.data(), static_cast<uint32_t>(split)), CKR_OK);
        Bytes out(32);
        int32_t len = 0;
        ASSERT_EQ(_sm3_digest(&ctx, message.data() + split,
                              static_cast<uint32_t>(message.size() - split), out.data(), &len),
                  CKR_OK);
        EXPECT_EQ(hctest::ToHex(out), want) << "split " << split;
    }
}

TEST(Sm3, NullPointersAndLengthQueries) {
    sm3_context ctx{};
    hc::sm3_start(&ctx);
    const uint8_t data[3] = {'a', 'b', 'c'};
    uint8_t out[32];
    int32_t len = 0;
    EXPECT_EQ(_sm3_digestupdate(nullptr, data, 3), CKR_GENERAL_ERROR);
    EXPECT_EQ(_sm3_digestupdate(&ctx, nullptr, 3), CKR_GENERAL_ERROR);
    EXPECT_EQ(_sm3_digestfinal(nullptr, out, &len), CKR_GENERAL_ERROR);
    EXPECT_EQ(_sm3_digestfinal(&ctx, out, nullptr), CKR_GENERAL_ERROR);
    EXPECT_EQ(_sm3_digest(nullptr, data, 3, out, &len), CKR_GENERAL_ERROR);
    EXPECT_EQ(_sm3_digest(&ctx, nullptr, 0, out, &len), CKR_GENERAL_ERROR);
    EXPECT_EQ(len, 0);  // nothing written
    EXPECT_EQ(_sm3_digest(&ctx, data, 3, out, nullptr), CKR_ARGUMENTS_BAD);

    // A length query leaves the context untouched and usable.
    ASSERT_EQ(_sm3_digestupdate(&ctx, data, 3), CKR_OK);
    sm3_context before{};
    std::memcpy(&before, &ctx, sizeof(ctx));
    EXPECT_EQ(_sm3_digestfinal(&ctx, nullptr, &len), CKR_OK);
    EXPECT_EQ(len, 32);
    len = 0;
    EXPECT_EQ(_sm3_digest(&ctx, data, 3, nullptr, &len), CKR_OK);
    EXPECT_EQ(len, 32);
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof(ctx)), 0);
    // Zero bytes with a real pointer finish the digest: SM3("abc").
    ASSERT_EQ(_sm3_digest(&ctx, data, 0, out, &len), CKR_OK);
    EXPECT_EQ(hctest::ToHex(out, 32),
              "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
}

// A context whose block_used is 64 or more was never started or has been
// overwritten: every export refuses it with CKR_GENERAL_ERROR and changes
// neither the context nor the length variable.
TEST(Sm3, ContextWithAFullOrCorruptBlockIsRefused) {
    const uint8_t data[100] = {1, 2, 3};
    for (const uint32_t used : {64u, 70u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(used);
        sm3_context ctx{};
        hc::sm3_start(&ctx);
        ctx.block_used = used;
        sm3_context before{};
        std::memcpy(&before, &ctx, sizeof ctx);
        uint8_t out[32] = {0};
        int32_t len = -1;
        EXPECT_EQ(_sm3_digestupdate(&ctx, data, 1), CKR_GENERAL_ERROR);
        EXPECT_EQ(_sm3_digestupdate(&ctx, data, 100), CKR_GENERAL_ERROR);
        EXPECT_EQ(_sm3_digestfinal(&ctx, out, &len), CKR_GENERAL_ERROR);
        EXPECT_EQ(_sm3_digestfinal(&ctx, nullptr, &len), CKR_GENERAL_ERROR);
        EXPECT_EQ(_sm3_digest(&ctx, data, 10, out, &len), CKR_GENERAL_ERROR);
        EXPECT_EQ(_sm3_digest(&ctx, data, 10, nullptr, &len), CKR_GENERAL_ERROR);
        EXPECT_EQ(len, -1);
        EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
        // 63 is the fullest a block may be between calls.
        ctx.block_used = 63;
        EXPECT_EQ(_sm3_digestfinal(&ctx, out, &len), CKR_OK);
    }
}

TEST(Sm3, BitCountLimitIsRefusedNotWrapped) {
    // A context just below the limit: 2^29 - 64 bytes in compressed blocks.
    sm3_context ctx{};
    hc::sm3_start(&ctx);
    ctx.bit_count = static_cast<uint32_t>((hc::kSm3MaxMessageBytes + 1 - 64) * 8);
    const Bytes data(64, 0x5A);
    sm3_context before{};
    std::memcpy(&before, &ctx, sizeof(ctx));
    EXPECT_EQ(_sm3_digestupdate(&ctx, data.data(), 64),
              CKR_GENERAL_ERROR);  // would reach 2^32 bits
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof(ctx)), 0);
    uint8_t out[32];
    int32_t len = 0;
    EXPECT_EQ(_sm3_digest(&ctx, data.data(), 64, out, &len), CKR_GENERAL_ERROR);
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof(ctx)), 0);
    EXPECT_EQ(_sm3_digestupdate(&ctx, data.data(), 63), CKR_OK);  // the last byte that fits
    EXPECT_EQ(_sm3_digestupdate(&ctx, data.data(), 1), CKR_GENERAL_ERROR);
    EXPECT_EQ(_sm3_digestupdate(&ctx, data.data(), 0), CKR_OK);
    EXPECT_EQ(_sm3_digestfinal(&ctx, out, &len), CKR_OK);
    EXPECT_EQ(ctx.bit_count, 0xFFFFFFF8u);
    // A huge single update is refused at once.
    hc::sm3_start(&ctx);
    EXPECT_FALSE(hc::sm3_absorb(&ctx, data.data(), 0xFFFFFFFFu));
    EXPECT_EQ(ctx.block_used, 0u);
}

}  // namespace
