// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "core/mechanism_copy.h"

namespace {

TEST(MechanismCopy, CopiesParameterBytesPrivately) {
    uint8_t iv[16] = {1, 2, 3};
    CSP_CK_MECHANISM source{CKM_AES_CBC, iv, sizeof iv};
    CSP_CK_MECHANISM copy;
    ASSERT_EQ(CopyMechanism(&source, &copy), CKR_OK);
    EXPECT_EQ(copy.mechanism, CKM_AES_CBC);
    EXPECT_EQ(copy.ulParameterLen, 16u);
    ASSERT_NE(copy.pParameter, nullptr);
    EXPECT_NE(copy.pParameter, static_cast<void*>(iv));
    static_cast<uint8_t*>(copy.pParameter)[0] = 0xEE;  // writing the copy leaves the caller's IV
    EXPECT_EQ(iv[0], 1);
    hc::ReleaseMechanism(&copy);
    EXPECT_EQ(copy.pParameter, nullptr);
}

TEST(MechanismCopy, NullSourceAndEmptyParameter) {
    CSP_CK_MECHANISM copy{7, nullptr, 3};
    ASSERT_EQ(CopyMechanism(nullptr, &copy), CKR_OK);
    EXPECT_EQ(copy.mechanism, 0u);
    EXPECT_EQ(copy.ulParameterLen, 0u);
    CSP_CK_MECHANISM ecb{CKM_AES_ECB, reinterpret_cast<void*>(0x1), 0};
    ASSERT_EQ(CopyMechanism(&ecb, &copy), CKR_OK);
    EXPECT_EQ(copy.pParameter, nullptr);  // length 0: no bytes, no pointer
}

TEST(MechanismCopy, AssignReplacesAndClears) {
    uint8_t a[8] = {0xA}, b[12] = {0xB};
    CSP_CK_MECHANISM target{0, nullptr, 0};
    CSP_CK_MECHANISM first{CKM_DES_CBC, a, sizeof a}, second{CKM_RC2_CBC, b, sizeof b};
    ASSERT_EQ(AssignMechanism(&target, &first), CKR_OK);
    ASSERT_EQ(AssignMechanism(&target, &second), CKR_OK);
    EXPECT_EQ(target.mechanism, CKM_RC2_CBC);
    EXPECT_EQ(target.ulParameterLen, 12u);
    EXPECT_EQ(static_cast<uint8_t*>(target.pParameter)[0], 0xB);
    // A length without parameter bytes is refused and the target kept.
    CSP_CK_MECHANISM broken{CKM_AES_CBC, nullptr, 16};
    EXPECT_EQ(AssignMechanism(&target, &broken), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(target.mechanism, CKM_RC2_CBC);
    ASSERT_EQ(AssignMechanism(&target, nullptr), CKR_OK);
    EXPECT_EQ(target.mechanism, 0u);
    EXPECT_EQ(target.pParameter, nullptr);
}

}  // namespace
