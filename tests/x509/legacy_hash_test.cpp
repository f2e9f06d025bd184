// SPDX-License-Identifier: Apache-2.0
// md5_* and sha1_*: known answers, streaming in pieces, the caller-visible
// context, the continuation after finish, and bad lengths and pointers.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>

#include "hostcrypt/hostcrypt.h"
#include "test_util.h"

namespace {

using hctest::Bytes;

// One table row per algorithm, so every test below runs for both.
struct LegacyHash {
    const char* section;
    const char* opensslName;
    std::size_t digestLen;
    std::size_t contextSize;
    bool bigEndianLength;
    void (*starts)(void* ctx);
    void (*update)(void* ctx, const unsigned char* in, int32_t len);
    void (*finish)(void* ctx, unsigned char* out);
    void (*oneShot)(const unsigned char* in, int32_t len, unsigned char* out);
    // Views of the context's fields.
    uint32_t* (*total)(void* ctx);
    unsigned char* (*ipad)(void* ctx);
    unsigned char* (*opad)(void* ctx);
};

const LegacyHash kMd5{
    "MD5",
    "MD5",
    16,
    sizeof(md5_context),
    false,
    [](void* c) { md5_starts(static_cast<md5_context*>(c)); },
    [](void* c, const unsigned char* in, int32_t n) {
        md5_update(static_cast<md5_context*>(c), in, n);
    },
    [](void* c, unsigned char* out) { md5_finish(static_cast<md5_context*>(c), out); },
    md5,
    [](void* c) { return static_cast<md5_context*>(c)->total; },
    [](void* c) { return static_cast<md5_context*>(c)->ipad; },
    [](void* c) { return static_cast<md5_context*>(c)->opad; }};
const LegacyHash kSha1{
    "SHA-1",
    "SHA1",
    20,
    sizeof(sha1_context),
    true,
    [](void* c) { sha1_starts(static_cast<sha1_context*>(c)); },
    [](void* c, const unsigned char* in, int32_t n) {
        sha1_update(static_cast<sha1_context*>(c), in, n);
    },
    [](void* c, unsigned char* out) { sha1_finish(static_cast<sha1_context*>(c), out); },
    sha1,
    [](void* c) { return static_cast<sha1_context*>(c)->total; },
    [](void* c) { return static_cast<sha1_context*>(c)->ipad; },
    [](void* c) { return static_cast<sha1_context*>(c)->opad; }};

class LegacyHashTest : public ::testing::TestWithParam<const LegacyHash*> {
  protected:
    // A context with recognisable garbage, as a caller's uninitialised memory.
    Bytes FreshContext() const { return Bytes(GetParam()->contextSize, 0xA5); }

    Bytes Reference(const Bytes& msg) const {
        const EVP_MD* md = EVP_get_digestbyname(GetParam()->opensslName);
        Bytes out(EVP_MAX_MD_SIZE);
        unsigned int len = 0;
        EXPECT_EQ(EVP_Digest(msg.data(), msg.size(), out.data(), &len, md, nullptr), 1);
        out.resize(len);
        return out;
    }

    Bytes Streamed(const Bytes& msg, std::size_t chunk) const {
        const LegacyHash& h = *GetParam();
        Bytes ctx = FreshContext();
        h.starts(ctx.data());
        std::size_t off = 0;
        if (chunk == 0) {
            h.update(ctx.data(), msg.data(), 0);  // an empty piece, then the rest at once
            chunk = msg.size() > 0 ? msg.size() : 1;
        }
        while (off < msg.size()) {
            const std::size_t n = std::min(chunk, msg.size() - off);
            h.update(ctx.data(), msg.data() + off, static_cast<int32_t>(n));
            off += n;
        }
        Bytes out(h.digestLen);
        h.finish(ctx.data(), out.data());
        return out;
    }
};

TEST_P(LegacyHashTest, KnownAnswersOneShotAndInPieces) {
    const LegacyHash& h = *GetParam();
    const std::size_t seen =
        hctest::RunVectorFile("x509/hash_kat.txt", h.section, [&](hctest::VectorCase& v) {
            const std::string text = v.Get("Text");
            const int repeat = v.Has("Repeat") ? std::stoi(v.Get("Repeat")) : 1;
            Bytes msg;
            for (int i = 0; i < repeat; ++i) msg.insert(msg.end(), text.begin(), text.end());
            const Bytes want = v.GetHex("Digest");

            Bytes out(h.digestLen);
            h.oneShot(msg.data(), static_cast<int32_t>(msg.size()), out.data());
            EXPECT_EQ(hctest::ToHex(out), hctest::ToHex(want));
            if (msg.size() <= 4096) {
                for (std::size_t chunk : hctest::kChunkSizes)
                    EXPECT_EQ(hctest::ToHex(Streamed(msg, chunk)), hctest::ToHex(want))
                        << "chunk " << chunk;
            } else {
                EXPECT_EQ(hctest::ToHex(Streamed(msg, 4099)), hctest::ToHex(want));
            }
        });
    EXPECT_GT(seen, 2u);
}

TEST_P(LegacyHashTest, StreamingMatchesOpensslOnRandomLengths) {
    for (std::size_t len : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        const Bytes msg = hctest::PseudoRandom(len, static_cast<uint32_t>(len));
        for (std::size_t chunk : hctest::kChunkSizes)
            EXPECT_EQ(hctest::ToHex(Streamed(msg, chunk)), hctest::ToHex(Reference(msg)))
                << len << "/" << chunk;
    }
}

TEST_P(LegacyHashTest, ZeroNegativeLengthAndNullInputAbsorbNothing) {
    const LegacyHash& h = *GetParam();
    const Bytes abc = hctest::Ascii("abc");
    const Bytes emptyDigest = Reference({});
    Bytes out(h.digestLen);
    h.oneShot(abc.data(), 0, out.data());
    EXPECT_EQ(out, emptyDigest);
    h.oneShot(abc.data(), -1, out.data());
    EXPECT_EQ(out, emptyDigest);
    h.oneShot(nullptr, 3, out.data());
    EXPECT_EQ(out, emptyDigest);

    Bytes ctx = FreshContext();
    h.starts(ctx.data());
    h.update(ctx.data(), abc.data(), 1);
    for (int32_t bad : {0, -1, -64, INT32_MIN}) h.update(ctx.data(), abc.data() + 1, bad);
    h.update(ctx.data(), nullptr, 5);
    h.update(ctx.data(), abc.data() + 1, 2);
    EXPECT_EQ(h.total(ctx.data())[0], 3u);
    h.finish(ctx.data(), out.data());
    EXPECT_EQ(out, Reference(abc));
}

TEST_P(LegacyHashTest, NullContextOrOutputIsIgnored) {
    const LegacyHash& h = *GetParam();
    const Bytes abc = hctest::Ascii("abc");
    h.starts(nullptr);
    h.update(nullptr, abc.data(), 3);
    Bytes out(h.digestLen, 0);
    h.finish(nullptr, out.data());
    EXPECT_EQ(out, Bytes(h.digestLen, 0));
    h.oneShot(abc.data(), 3, nullptr);
    // A null output leaves the context running: the digest still comes out right.
    Bytes ctx = FreshContext();
    h.starts(ctx.data());
    h.update(ctx.data(), abc.data(), 3);
    h.finish(ctx.data(), nullptr);
    h.finish(ctx.data(), out.data());
    EXPECT_EQ(out, Reference(abc));
}

TEST_P(LegacyHashTest, StartsSetsTotalAndStateButNeverTouchesThePads) {
    const LegacyHash& h = *GetParam();
    Bytes ctx = FreshContext();
    h.starts(ctx.data());
    EXPECT_EQ(h.total(ctx.data())[0], 0u);
    EXPECT_EQ(h.total(ctx.data())[1], 0u);
    const Bytes msg = hctest::PseudoRandom(200, 7);
    h.update(ctx.data(), msg.data(), static_cast<int32_t>(msg.size()));
    Bytes out(h.digestLen);
    h.finish(ctx.data(), out.data());
    EXPECT_EQ(Bytes(h.ipad(ctx.data()), h.ipad(ctx.data()) + 64), Bytes(64, 0xA5));
    EXPECT_EQ(Bytes(h.opad(ctx.data()), h.opad(ctx.data()) + 64), Bytes(64, 0xA5));
}

// Standard Merkle-Damgard padding of an n-byte message, written out here
// independently of the library.
Bytes Padding(std::size_t n, bool bigEndian) {
    Bytes pad{0x80};
    while ((n + pad.size()) % 64 != 56) pad.push_back(0);
    const uint64_t bits = static_cast<uint64_t>(n) * 8;
    for (int i = 0; i < 8; ++i)
        pad.push_back(static_cast<uint8_t>(bits >> (8 * (bigEndian ? 7 - i : i))));
    return pad;
}

TEST_P(LegacyHashTest, FinishLeavesTheStateOfMessageAndPadding) {
    const LegacyHash& h = *GetParam();
    for (std::size_t n1 : {0u, 3u, 55u, 56u, 64u, 100u}) {
        const Bytes m1 = hctest::PseudoRandom(n1, 11), m2 = hctest::Ascii("second part");
        Bytes ctx = FreshContext();
        h.starts(ctx.data());
        h.update(ctx.data(), m1.data(), static_cast<int32_t>(m1.size()));
        Bytes first(h.digestLen), second(h.digestLen);
        h.finish(ctx.data(), first.data());
        EXPECT_EQ(first, Reference(m1));
        Bytes joined = m1;
        const Bytes pad = Padding(n1, h.bigEndianLength);
        joined.insert(joined.end(), pad.begin(), pad.end());
        EXPECT_EQ(h.total(ctx.data())[0], joined.size()) << "the padding counts as absorbed";
        EXPECT_EQ(h.total(ctx.data())[0] % 64, 0u);
        h.update(ctx.data(), m2.data(), static_cast<int32_t>(m2.size()));
        h.finish(ctx.data(), second.data());
        joined.insert(joined.end(), m2.begin(), m2.end());
        EXPECT_EQ(second, Reference(joined)) << n1;
    }
}

TEST_P(LegacyHashTest, ByteCounterCarriesIntoTheSecondWord) {
    const LegacyHash& h = *GetParam();
    Bytes ctx = FreshContext();
    h.starts(ctx.data());
    h.total(ctx.data())[0] = 0xFFFFFFC0u;  // a whole number of blocks, 64 bytes short of the wrap
    const Bytes block = hctest::PseudoRandom(65, 3);
    h.update(ctx.data(), block.data(), 65);
    EXPECT_EQ(h.total(ctx.data())[0], 1u);
    EXPECT_EQ(h.total(ctx.data())[1], 1u);
}

INSTANTIATE_TEST_SUITE_P(Md5AndSha1, LegacyHashTest, ::testing::Values(&kMd5, &kSha1),
                         [](const ::testing::TestParamInfo<const LegacyHash*>& p) {
                             return std::string(p.param == &kMd5 ? "MD5" : "SHA1");
                         });

}  // namespace
