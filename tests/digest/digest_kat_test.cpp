// SPDX-License-Identifier: Apache-2.0
// Known answers and cross-checks of the six digests through the handle calls.
#include <gtest/gtest.h>

#include <random>

#include "digest_test_util.h"

namespace hctest {
namespace {

const DigestAlg* AlgBySection(const std::string& section) {
    for (const auto& a : DigestAlgs())
        if (section == a.section) return &a;
    return nullptr;
}

Bytes OneShot(uint32_t mechanism, const Bytes& msg) {
    const CSP_HANDLE h = StartDigestHandle(mechanism);
    Bytes out(64);
    uint32_t len = static_cast<uint32_t>(out.size());
    EXPECT_EQ(Ex_Digest(h, msg.data(), static_cast<uint32_t>(msg.size()), out.data(), &len),
              CKR_OK);
    out.resize(len);
    EXPECT_EQ(Ex_DestroyDigest(h), CKR_OK);
    return out;
}

Bytes InChunks(uint32_t mechanism, const Bytes& msg, std::size_t chunk) {
    const CSP_HANDLE h = StartDigestHandle(mechanism);
    for (std::size_t off = 0; off < msg.size(); off += chunk) {
        const std::size_t n = std::min(chunk, msg.size() - off);
        EXPECT_EQ(Ex_DigestUpdate(h, msg.data() + off, static_cast<uint32_t>(n)), CKR_OK);
    }
    Bytes out(64);
    uint32_t len = static_cast<uint32_t>(out.size());
    EXPECT_EQ(Ex_DigestFinal(h, out.data(), &len), CKR_OK);
    out.resize(len);
    EXPECT_EQ(Ex_DestroyDigest(h), CKR_OK);
    return out;
}

TEST(DigestKnownAnswers, SingleAndInEveryChunkSize) {
    RunVectorFile("digest/kat.txt", [](VectorCase& c) {
        const DigestAlg* alg = AlgBySection(c.Section());
        ASSERT_NE(alg, nullptr) << c.Section();
        const std::string text = c.Get("Text");
        const std::size_t repeat = c.Has("Repeat") ? std::stoul(c.Get("Repeat")) : 1;
        Bytes msg;
        for (std::size_t i = 0; i < repeat; ++i) msg.insert(msg.end(), text.begin(), text.end());
        const Bytes expected = c.GetHex("Digest");
        ASSERT_EQ(expected.size(), alg->length);
        EXPECT_EQ(ToHex(OneShot(alg->mechanism, msg)), ToHex(expected));
        // The million-byte messages are swept with a few large chunk sizes only.
        const std::vector<std::size_t> chunks =
            msg.size() > 4096 ? std::vector<std::size_t>{63, 64, 4099} : kChunkSizes;
        for (std::size_t chunk : chunks)
            EXPECT_EQ(ToHex(InChunks(alg->mechanism, msg, chunk)), ToHex(expected))
                << "chunk " << chunk;
    });
}

TEST(DigestCrossCheck, RandomInputsAndSplitsAgreeWithOpenssl) {
    std::mt19937 rng = SeededRng();
    for (const auto& alg : DigestAlgs()) {
        if (alg.opensslName == nullptr) continue;
        for (std::size_t len : {0, 1, 55, 56, 63, 64, 65, 111, 112, 127, 128, 129, 1000, 4097}) {
            const Bytes msg = PseudoRandom(len, static_cast<uint32_t>(len * 31 + alg.mechanism));
            const Bytes expected = OpensslDigest(alg.opensslName, msg);
            EXPECT_EQ(ToHex(OneShot(alg.mechanism, msg)), ToHex(expected))
                << alg.section << " " << len;
            // A random split into parts, each part possibly empty.
            const CSP_HANDLE h = StartDigestHandle(alg.mechanism);
            std::size_t off = 0;
            while (off < msg.size()) {
                const std::size_t n = std::min<std::size_t>(rng() % 70, msg.size() - off);
                ASSERT_EQ(Ex_DigestUpdate(h, msg.data() + off, static_cast<uint32_t>(n)), CKR_OK);
                off += n;
            }
            Bytes out(alg.length);
            uint32_t outLen = alg.length;
            ASSERT_EQ(Ex_DigestFinal(h, out.data(), &outLen), CKR_OK);
            EXPECT_EQ(ToHex(out), ToHex(expected)) << alg.section << " split " << len;
            Ex_DestroyDigest(h);
        }
    }
}

}  // namespace
}  // namespace hctest
