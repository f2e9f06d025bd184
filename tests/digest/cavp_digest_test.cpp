// SPDX-License-Identifier: Apache-2.0
// The published digest vectors of Debian's python3-cryptography-vectors, read
// from the installed package: NIST CAVP SHA-1 and SHA-2 ShortMsg, LongMsg and
// Monte, and the RFC 1321 MD5 suite.  Each message runs through Ex_Digest and
// through Ex_DigestUpdate in several chunk sizes followed by Ex_DigestFinal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cavp.h"
#include "digest_test_util.h"

namespace {

using hctest::Bytes;

struct DigestFile {
    const char* path;  // inside the package's cryptography_vectors folder
    uint32_t mechanism;
};

// ctest shows the file, not the bytes of the record.
void PrintTo(const DigestFile& file, std::ostream* os) { *os << file.path; }

std::string FileLabel(const testing::TestParamInfo<DigestFile>& info) {
    std::string name = info.param.path;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

Bytes DigestSinglePart(uint32_t mechanism, const Bytes& msg) {
    const CSP_HANDLE h = hctest::StartDigestHandle(mechanism);
    Bytes out(64);
    uint32_t len = static_cast<uint32_t>(out.size());
    EXPECT_EQ(Ex_Digest(h, msg.data(), static_cast<uint32_t>(msg.size()), out.data(), &len),
              CKR_OK);
    EXPECT_EQ(Ex_DestroyDigest(h), CKR_OK);
    out.resize(len);
    return out;
}

Bytes DigestInChunks(uint32_t mechanism, const Bytes& msg, std::size_t chunk) {
    const CSP_HANDLE h = hctest::StartDigestHandle(mechanism);
    for (std::size_t at = 0; at < msg.size(); at += chunk) {
        const std::size_t n = std::min(chunk, msg.size() - at);
        EXPECT_EQ(Ex_DigestUpdate(h, msg.data() + at, static_cast<uint32_t>(n)), CKR_OK);
    }
    Bytes out(64);
    uint32_t len = static_cast<uint32_t>(out.size());
    EXPECT_EQ(Ex_DigestFinal(h, out.data(), &len), CKR_OK);
    EXPECT_EQ(Ex_DestroyDigest(h), CKR_OK);
    out.resize(len);
    return out;
}

// "Len" counts bits; the files hold a placeholder byte for the empty message.
Bytes MessageOf(hctest::VectorCase& c) {
    const auto bits = std::stoul(c.Get("Len"));
    Bytes msg = c.GetHex("Msg");
    EXPECT_EQ(bits % 8, 0u) << "bit-oriented message";
    msg.resize(bits / 8);
    return msg;
}

class CavpDigestMessages : public testing::TestWithParam<DigestFile> {};

TEST_P(CavpDigestMessages, SingleAndMultiPart) {
    HC_REQUIRE_CAVP();
    const uint32_t mechanism = GetParam().mechanism;
    hctest::RunVectorFile(hctest::CavpFile(GetParam().path), [&](hctest::VectorCase& c) {
        const Bytes msg = MessageOf(c);
        const std::string expected = hctest::ToHex(c.GetHex("MD"));
        EXPECT_EQ(hctest::ToHex(DigestSinglePart(mechanism, msg)), expected);
        for (std::size_t chunk : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                  std::size_t{127}, std::size_t{129}})
            EXPECT_EQ(hctest::ToHex(DigestInChunks(mechanism, msg, chunk)), expected)
                << "chunks of " << chunk;
    });
}

const DigestFile kMessageFiles[] = {
    {"hashes/MD5/rfc-1321.txt", CKM_MD5},          {"hashes/SHA1/SHA1ShortMsg.rsp", CKM_SHA_1},
    {"hashes/SHA1/SHA1LongMsg.rsp", CKM_SHA_1},    {"hashes/SHA2/SHA256ShortMsg.rsp", CKM_SHA256},
    {"hashes/SHA2/SHA256LongMsg.rsp", CKM_SHA256}, {"hashes/SHA2/SHA384ShortMsg.rsp", CKM_SHA384},
    {"hashes/SHA2/SHA384LongMsg.rsp", CKM_SHA384}, {"hashes/SHA2/SHA512ShortMsg.rsp", CKM_SHA512},
    {"hashes/SHA2/SHA512LongMsg.rsp", CKM_SHA512},
};

INSTANTIATE_TEST_SUITE_P(Files, CavpDigestMessages, testing::ValuesIn(kMessageFiles), FileLabel);

// The Monte Carlo chain of SHAVS: from the seed, 1000 digests of the last three
// digests concatenated give each checkpoint, which seeds the next.  Run once
// with Ex_Digest and once with three updates and a final per link.
class CavpDigestMonte : public testing::TestWithParam<DigestFile> {};

TEST_P(CavpDigestMonte, ChainSingleAndMultiPart) {
    HC_REQUIRE_CAVP();
    const uint32_t mechanism = GetParam().mechanism;
    for (const bool multiPart : {false, true}) {
        SCOPED_TRACE(multiPart ? "multi-part" : "single part");
        Bytes seed;
        hctest::RunVectorFile(hctest::CavpFile(GetParam().path), [&](hctest::VectorCase& c) {
            if (c.Has("Seed")) {
                seed = c.GetHex("Seed");
                return;
            }
            c.Get("COUNT");
            Bytes m[3] = {seed, seed, seed};
            for (int i = 3; i < 1003; ++i) {
                Bytes msg = m[0];
                msg.insert(msg.end(), m[1].begin(), m[1].end());
                msg.insert(msg.end(), m[2].begin(), m[2].end());
                m[0] = std::move(m[1]);
                m[1] = std::move(m[2]);
                m[2] = multiPart ? DigestInChunks(mechanism, msg, seed.size())
                                 : DigestSinglePart(mechanism, msg);
            }
            seed = m[2];
            EXPECT_EQ(hctest::ToHex(seed), hctest::ToHex(c.GetHex("MD")));
        });
    }
}

const DigestFile kMonteFiles[] = {
    {"hashes/SHA1/SHA1Monte.rsp", CKM_SHA_1},
    {"hashes/SHA2/SHA256Monte.rsp", CKM_SHA256},
    {"hashes/SHA2/SHA384Monte.rsp", CKM_SHA384},
    {"hashes/SHA2/SHA512Monte.rsp", CKM_SHA512},
};

INSTANTIATE_TEST_SUITE_P(Files, CavpDigestMonte, testing::ValuesIn(kMonteFiles), FileLabel);

}  // namespace
