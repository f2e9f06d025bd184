// SPDX-License-Identifier: Apache-2.0
// The triple-DES ECB convenience exports: results, what the caller sees,
// debug strings, and that no temporary record is left behind.
#include <gtest/gtest.h>

#include "cipher_test_util.h"
#include "core/context.h"
#include "lock/operation_lock.h"

namespace {

using ctest::Bytes;

const Bytes kKey = hctest::FromHex("0123456789abcdef23456789abcdef01456789abcdef0123");

class TripleDesExports : public testing::Test {
  protected:
    void SetUp() override { before_ = hc::LiveContextCount(); }
    void TearDown() override {
        EXPECT_EQ(hc::LiveContextCount(), before_) << "a temporary record was left behind";
        EXPECT_EQ(hc::OperationLock().Snapshot().holders, 0) << "the lock was not released";
    }
    std::size_t before_ = 0;
};

TEST_F(TripleDesExports, KnownAnswerAndRoundTrip) {
    // NIST SP 800-67, Appendix B.
    const Bytes plain = hctest::FromHex("54686520717566636b2062726f776e20666f78206a756d70");
    Bytes ct(24);
    uint32_t len = 24;
    ASSERT_EQ(Ex_3DES_ECB_Encry(kKey.data(), plain.data(), 24, ct.data(), &len), 1);
    EXPECT_EQ(len, 24u);
    EXPECT_EQ(hctest::ToHex(ct), "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900");
    Bytes back(24);
    uint32_t backLen = 0;
    ASSERT_EQ(Ex_3DES_ECB_Decry(kKey.data(), ct.data(), 24, back.data(), &backLen), 1);
    EXPECT_EQ(backLen, 24u);
    EXPECT_EQ(back, plain);
    // Three equal parts are single DES (NIST SP 800-20, Table A.1).
    const Bytes same = hctest::FromHex("010101010101010101010101010101010101010101010101");
    const Bytes block = hctest::FromHex("8000000000000000");
    Bytes out(8);
    len = 8;
    ASSERT_EQ(Ex_3DES_ECB_Encry(same.data(), block.data(), 8, out.data(), &len), 1);
    EXPECT_EQ(hctest::ToHex(out), "95f8a5e5dd31d900");
}

TEST_F(TripleDesExports, WhatTheCallerSees) {
    const Bytes data = hctest::PseudoRandom(16, 71);
    Bytes out(16, 0);
    uint32_t len;
    // Empty or null input.
    len = 16;
    EXPECT_EQ(Ex_3DES_ECB_Encry(kKey.data(), nullptr, 16, out.data(), &len), 0);
    EXPECT_EQ(Ex_3DES_ECB_Encry(kKey.data(), data.data(), 0, out.data(), &len), 0);
    EXPECT_EQ(Ex_3DES_ECB_Decry(kKey.data(), nullptr, 16, out.data(), &len), 0);
    EXPECT_EQ(Ex_3DES_ECB_Decry(kKey.data(), data.data(), 0, out.data(), &len), 0);
    // Not a multiple of 8: encryption reports 0, decryption writes no length.
    len = 77;
    EXPECT_EQ(Ex_3DES_ECB_Encry(kKey.data(), data.data(), 12, out.data(), &len), 0);
    EXPECT_EQ(len, 0u);
    len = 77;
    EXPECT_EQ(Ex_3DES_ECB_Decry(kKey.data(), data.data(), 12, out.data(), &len), 0);
    EXPECT_EQ(len, 77u);
    // A length query, and a capacity too small.
    len = 0;
    EXPECT_EQ(Ex_3DES_ECB_Encry(kKey.data(), data.data(), 16, nullptr, &len), 1);
    EXPECT_EQ(len, 16u);
    len = 8;
    EXPECT_EQ(Ex_3DES_ECB_Encry(kKey.data(), data.data(), 16, out.data(), &len), 0);
    EXPECT_EQ(len, 16u);
    // Decryption reads no capacity; both outputs may be absent.
    EXPECT_EQ(Ex_3DES_ECB_Decry(kKey.data(), data.data(), 16, nullptr, nullptr), 1);
    len = 0;
    EXPECT_EQ(Ex_3DES_ECB_Decry(kKey.data(), data.data(), 16, nullptr, &len), 1);
    EXPECT_EQ(len, 16u);
    EXPECT_EQ(Ex_3DES_ECB_Decry(kKey.data(), data.data(), 16, out.data(), nullptr), 1);
    // Missing key or length pointer.
    len = 16;
    EXPECT_EQ(Ex_3DES_ECB_Encry(nullptr, data.data(), 16, out.data(), &len), 0);
    EXPECT_EQ(Ex_3DES_ECB_Decry(nullptr, data.data(), 16, out.data(), &len), 0);
    EXPECT_EQ(Ex_3DES_ECB_Encry(kKey.data(), data.data(), 16, out.data(), nullptr), 0);
}

std::string SizesLine() {
    struct CkMechanism {
        unsigned long a;
        void* b;
        unsigned long c;
    };
    return "sizeof(CSP_CK_MECHANISM)=" + std::to_string(sizeof(CSP_CK_MECHANISM)) +
           ",sizeof(CK_MECHANISM)=" + std::to_string(sizeof(CkMechanism)) +
           ";sizeof(unsigned long  int)=" + std::to_string(sizeof(unsigned long int)) +
           ",sizeof(unsigned long)=" + std::to_string(sizeof(unsigned long));
}

TEST_F(TripleDesExports, DebugStrings) {
    const Bytes data = hctest::PseudoRandom(16, 72);
    Bytes out(16);
    uint32_t len = 16;
    const std::vector<std::string> start = {
        "Ex_3DES_ECB_Encry 1", "Ex_3DES_ECB_Encry 2", "Ex_3DES_ECB_Encry 3", "Ex_3DES_ECB_Encry 4",
        "EncryptInit 1",       "EncryptInit 2",       SizesLine(),           "EncryptInit 3",
        "EncryptInit 4",       "Ex_3DES_ECB_Encry 5"};
    {
        ctest::DebugCapture capture;
        ASSERT_EQ(Ex_3DES_ECB_Encry(kKey.data(), data.data(), 16, out.data(), &len), 1);
        std::vector<std::string> want = start;
        want.push_back("Ex_3DES_ECB_Encry 6");
        want.push_back("Ex_3DES_ECB_Encry 7");
        EXPECT_EQ(capture.lines, want);
    }
    {
        ctest::DebugCapture capture;
        ASSERT_EQ(Ex_3DES_ECB_Encry(kKey.data(), data.data(), 12, out.data(), &len), 0);
        EXPECT_EQ(capture.lines, start);  // failed in the single-part call
    }
    {
        ctest::DebugCapture capture;
        ASSERT_EQ(Ex_3DES_ECB_Encry(nullptr, data.data(), 16, out.data(), &len), 0);
        const std::vector<std::string> want = {"Ex_3DES_ECB_Encry 1", "Ex_3DES_ECB_Encry 2",
                                               "Ex_3DES_ECB_Encry 3"};
        EXPECT_EQ(capture.lines, want);  // failed in setting the key
    }
    {
        ctest::DebugCapture capture;
        ASSERT_EQ(Ex_3DES_ECB_Decry(kKey.data(), data.data(), 16, out.data(), &len), 1);
        EXPECT_TRUE(capture.lines.empty());
    }
}

}  // namespace
