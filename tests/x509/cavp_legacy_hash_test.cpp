// SPDX-License-Identifier: Apache-2.0
// The re-exported md5*/sha1* functions on the published vectors of Debian's
// python3-cryptography-vectors (RFC 1321 for MD5, NIST CAVP SHA-1 ShortMsg,
// LongMsg and Monte), each through the one-call function and through
// starts / update in pieces / finish on a caller's context.
#include <gtest/gtest.h>

#include <string>

#include "common/cavp.h"
#include "hostcrypt/hostcrypt.h"
#include "test_util.h"

namespace {

using hctest::Bytes;

// One hash family of the re-exported functions.
struct LegacyHash {
    const char* name;
    std::size_t length;
    Bytes (*once)(const Bytes&);
    Bytes (*inPieces)(const Bytes&, std::size_t);
};

template <typename Ctx, void (*Starts)(Ctx*), void (*Update)(Ctx*, const unsigned char*, int32_t),
          void (*Finish)(Ctx*, unsigned char*), std::size_t N>
Bytes InPieces(const Bytes& msg, std::size_t piece) {
    Ctx ctx{};
    Starts(&ctx);
    for (std::size_t at = 0; at < msg.size(); at += piece)
        Update(&ctx, msg.data() + at, static_cast<int32_t>(std::min(piece, msg.size() - at)));
    Bytes out(N);
    Finish(&ctx, out.data());
    return out;
}

Bytes Md5Once(const Bytes& msg) {
    Bytes out(16);
    md5(msg.data(), static_cast<int32_t>(msg.size()), out.data());
    return out;
}

Bytes Sha1Once(const Bytes& msg) {
    Bytes out(20);
    sha1(msg.data(), static_cast<int32_t>(msg.size()), out.data());
    return out;
}

const LegacyHash kMd5{"md5", 16, Md5Once,
                      InPieces<md5_context, md5_starts, md5_update, md5_finish, 16>};
const LegacyHash kSha1{"sha1", 20, Sha1Once,
                       InPieces<sha1_context, sha1_starts, sha1_update, sha1_finish, 20>};

void RunMessages(const LegacyHash& hash, const char* file) {
    hctest::RunVectorFile(hctest::CavpFile(file), [&](hctest::VectorCase& c) {
        const auto bits = std::stoul(c.Get("Len"));
        Bytes msg = c.GetHex("Msg");
        msg.resize(bits / 8);  // the empty message carries a placeholder byte
        const std::string expected = hctest::ToHex(c.GetHex("MD"));
        EXPECT_EQ(hctest::ToHex(hash.once(msg)), expected) << hash.name;
        for (std::size_t piece :
             {std::size_t{1}, std::size_t{55}, std::size_t{64}, std::size_t{65}})
            EXPECT_EQ(hctest::ToHex(hash.inPieces(msg, piece)), expected)
                << hash.name << " in pieces of " << piece;
    });
}

TEST(CavpLegacyHash, Md5Rfc1321) {
    HC_REQUIRE_CAVP();
    RunMessages(kMd5, "hashes/MD5/rfc-1321.txt");
}

TEST(CavpLegacyHash, Sha1ShortAndLongMessages) {
    HC_REQUIRE_CAVP();
    RunMessages(kSha1, "hashes/SHA1/SHA1ShortMsg.rsp");
    RunMessages(kSha1, "hashes/SHA1/SHA1LongMsg.rsp");
}

TEST(CavpLegacyHash, Sha1MonteOneCallAndInPieces) {
    HC_REQUIRE_CAVP();
    for (const bool pieces : {false, true}) {
        Bytes seed;
        hctest::RunVectorFile(hctest::CavpFile("hashes/SHA1/SHA1Monte.rsp"),
                              [&](hctest::VectorCase& c) {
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
                                      m[2] = pieces ? kSha1.inPieces(msg, 20) : kSha1.once(msg);
                                  }
                                  seed = m[2];
                                  EXPECT_EQ(hctest::ToHex(seed), hctest::ToHex(c.GetHex("MD")));
                              });
    }
}

}  // namespace
