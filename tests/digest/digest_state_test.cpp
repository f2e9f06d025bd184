// SPDX-License-Identifier: Apache-2.0
// The state rules of the digest entry points: refused handles, length queries,
// short buffers, the end of a digest and the continuation after Ex_Digest.
#include <gtest/gtest.h>

#include "core/context.h"
#include "digest_test_util.h"

namespace hctest {
namespace {

// Bytes that the hash appends to a message of `len` bytes: 0x80, zeros, and the
// big-endian bit count in the last `lenField` bytes of the block.
Bytes StandardPadding(std::size_t len, std::size_t block, std::size_t lenField) {
    const std::size_t last = len % block;
    const std::size_t zeros =
        (last < block - lenField ? block - lenField - last : 2 * block - lenField - last) - 1;
    Bytes pad{0x80};
    pad.insert(pad.end(), zeros, 0);
    const uint64_t bits = static_cast<uint64_t>(len) * 8;
    for (std::size_t i = lenField; i > 0; --i)
        pad.push_back(i > 8 ? 0 : static_cast<uint8_t>(bits >> (8 * (i - 1))));
    return pad;
}

Bytes LittleEndianPadding(std::size_t len) {  // MD5 stores the bit count least significant first
    Bytes pad = StandardPadding(len, 64, 8);
    std::reverse(pad.end() - 8, pad.end());
    return pad;
}

TEST(DigestState, RefusedHandlesChangeNothing) {
    const CSP_HANDLE deleted = StartDigestHandle(CKM_SHA256);
    ASSERT_EQ(Ex_DestroyDigest(deleted), CKR_OK);
    int never = 0;
    const Bytes msg = Ascii("abc");
    for (CSP_HANDLE h : {CSP_HANDLE(0), reinterpret_cast<CSP_HANDLE>(&never), deleted}) {
        uint8_t out[64];
        uint32_t len = sizeof out;
        EXPECT_EQ(Ex_Digest(h, msg.data(), 3, out, &len), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(len, sizeof out);
        EXPECT_EQ(Ex_DigestUpdate(h, msg.data(), 3), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(Ex_SignUpdate(h, msg.data(), 3), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(Ex_VerifyUpdate(h, msg.data(), 3), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(Ex_DigestFinal(h, out, &len), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(Ex_DestroyDigest(h), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(Ex_DelKey(h), CKR_ARGUMENTS_BAD);
    }
}

TEST(DigestState, UnknownMechanismsGiveNoHandleAndLeaveNoRecord) {
    const std::size_t before = hc::LiveContextCount();
    for (uint32_t m : {0x230u, 0x255u, 0x0u, 0x1u, 0x1082u}) {
        CSP_CK_MECHANISM mech{m, nullptr, 0};
        CSP_HANDLE h = 0xABCD;
        EXPECT_EQ(Ex_DigestInit(&mech, &h), CKR_MECHANISM_INVALID) << std::hex << m;
        EXPECT_EQ(h, 0xABCDu);
    }
    EXPECT_EQ(hc::LiveContextCount(), before);
}

TEST(DigestState, NullPointersAreRefused) {
    CSP_CK_MECHANISM mech{CKM_SHA_1, nullptr, 0};
    CSP_HANDLE h = 0;
    EXPECT_EQ(Ex_DigestInit(nullptr, &h), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_DigestInit(&mech, nullptr), CKR_ARGUMENTS_BAD);
    h = StartDigestHandle(CKM_SHA_1);
    uint8_t out[20];
    EXPECT_EQ(Ex_Digest(h, nullptr, 3, out, nullptr), CKR_ARGUMENTS_BAD);
    uint32_t len = sizeof out;
    EXPECT_EQ(Ex_Digest(h, nullptr, 3, out, &len), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_DigestUpdate(h, nullptr, 5), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_DigestFinal(h, out, nullptr), CKR_ARGUMENTS_BAD);
    // Nothing was absorbed or ended by the refused calls.
    EXPECT_EQ(Ex_DigestUpdate(h, nullptr, 0), CKR_OK);
    ASSERT_EQ(Ex_DigestFinal(h, out, &len), CKR_OK);
    EXPECT_EQ(ToHex(out, 20), ToHex(OpensslDigest("SHA1", {})));
    Ex_DestroyDigest(h);
}

TEST(DigestState, LengthQueriesAndShortBuffersAbsorbAndEndNothing) {
    for (const auto& alg : DigestAlgs()) {
        if (alg.opensslName == nullptr) continue;
        const Bytes msg = Ascii("abc");
        const CSP_HANDLE h = StartDigestHandle(alg.mechanism);
        uint32_t len = 0;
        ASSERT_EQ(Ex_Digest(h, msg.data(), 3, nullptr, &len), CKR_OK);
        EXPECT_EQ(len, alg.length);
        Bytes out(alg.length);
        len = alg.length - 1;
        ASSERT_EQ(Ex_Digest(h, msg.data(), 3, out.data(), &len), CKR_BUFFER_TOO_SMALL);
        EXPECT_EQ(len, alg.length);
        ASSERT_EQ(Ex_DigestUpdate(h, msg.data(), 3), CKR_OK);
        len = 0;
        ASSERT_EQ(Ex_DigestFinal(h, nullptr, &len), CKR_OK);
        EXPECT_EQ(len, alg.length);
        len = alg.length - 1;
        ASSERT_EQ(Ex_DigestFinal(h, out.data(), &len), CKR_BUFFER_TOO_SMALL);
        EXPECT_EQ(len, alg.length);
        len = alg.length + 7;  // more room than needed is fine
        ASSERT_EQ(Ex_DigestFinal(h, out.data(), &len), CKR_OK);
        EXPECT_EQ(len, alg.length);
        EXPECT_EQ(ToHex(out), ToHex(OpensslDigest(alg.opensslName, msg))) << alg.section;
        // The digest has ended; the record stays until deleted.
        EXPECT_EQ(Ex_DigestFinal(h, out.data(), &len), CKR_OPERATION_NOT_INITIALIZED);
        EXPECT_EQ(Ex_DigestUpdate(h, msg.data(), 3), CKR_OPERATION_NOT_INITIALIZED);
        EXPECT_EQ(Ex_Digest(h, msg.data(), 3, out.data(), &len), CKR_OPERATION_NOT_INITIALIZED);
        EXPECT_EQ(Ex_DestroyDigest(h), CKR_OK);
    }
}

TEST(DigestState, ZeroAndTopBitLengthsAbsorbNothing) {
    const Bytes msg = Ascii("abc");
    const CSP_HANDLE h = StartDigestHandle(CKM_SHA256);
    EXPECT_EQ(Ex_DigestUpdate(h, msg.data(), 0), CKR_OK);
    EXPECT_EQ(Ex_DigestUpdate(h, msg.data(), 0x80000000u), CKR_OK);
    EXPECT_EQ(Ex_DigestUpdate(h, msg.data(), 0xFFFFFFFFu), CKR_OK);
    EXPECT_EQ(Ex_SignUpdate(h, msg.data(), 3), CKR_OK);  // the same entry point
    uint8_t out[32];
    uint32_t len = sizeof out;
    ASSERT_EQ(Ex_DigestFinal(h, out, &len), CKR_OK);
    EXPECT_EQ(ToHex(out, 32), ToHex(OpensslDigest("SHA256", msg)));
    Ex_DestroyDigest(h);
}

// Ex_Digest leaves the digest running: a second call continues from the state
// the first one's padding left, which is the standard hash of
// m1 || padding(m1) || m2.
TEST(DigestState, ExDigestContinuesAfterItsPadding) {
    struct Case {
        uint32_t mechanism;
        const char* name;
        std::size_t block, lenField;
        bool littleEndian;
    };
    const Case cases[] = {{CKM_MD5, "MD5", 64, 8, true},
                          {CKM_SHA_1, "SHA1", 64, 8, false},
                          {CKM_SHA256, "SHA256", 64, 8, false},
                          {CKM_SHA384, "SHA384", 128, 16, false},
                          {CKM_SHA512, "SHA512", 128, 16, false}};
    for (const Case& c : cases) {
        for (std::size_t len1 : {0, 3, 55, 56, 64, 111, 112, 200}) {
            const Bytes m1 = PseudoRandom(len1, 7), m2 = Ascii("second part");
            const CSP_HANDLE h = StartDigestHandle(c.mechanism);
            Bytes d1(64), d2(64);
            uint32_t l1 = 64, l2 = 64;
            ASSERT_EQ(Ex_Digest(h, m1.data(), static_cast<uint32_t>(m1.size()), d1.data(), &l1),
                      CKR_OK);
            ASSERT_EQ(Ex_Digest(h, m2.data(), static_cast<uint32_t>(m2.size()), d2.data(), &l2),
                      CKR_OK);
            d1.resize(l1);
            d2.resize(l2);
            EXPECT_EQ(ToHex(d1), ToHex(OpensslDigest(c.name, m1)));
            Bytes joined = m1;
            const Bytes pad = c.littleEndian ? LittleEndianPadding(len1)
                                             : StandardPadding(len1, c.block, c.lenField);
            joined.insert(joined.end(), pad.begin(), pad.end());
            joined.insert(joined.end(), m2.begin(), m2.end());
            EXPECT_EQ(ToHex(d2), ToHex(OpensslDigest(c.name, joined))) << c.name << " " << len1;
            Ex_DestroyDigest(h);
        }
    }
}

TEST(DigestState, DeletingARunningDigestAndKeyRecordsAlike) {
    const CSP_HANDLE h = StartDigestHandle(CKM_MD2);
    EXPECT_EQ(Ex_DelKey(h), CKR_OK);
    EXPECT_EQ(Ex_DigestUpdate(h, nullptr, 0), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_DestroyDigest(h), CKR_ARGUMENTS_BAD);
}

}  // namespace
}  // namespace hctest
