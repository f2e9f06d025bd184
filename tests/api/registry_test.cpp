#include <gtest/gtest.h>

#include "api/context.h"
#include "hostcrypt/hostcrypt.h"

namespace {

TEST(Registry, RefusesUnregisteredHandles) {
    EXPECT_EQ(Ex_DelKey(0), CKR_ARGUMENTS_BAD);
    int never_issued = 0;
    EXPECT_EQ(Ex_DelKey(reinterpret_cast<CSP_HANDLE>(&never_issued)), CKR_ARGUMENTS_BAD);
}

TEST(Registry, DeleteTwice) {
    CContextObj* record = CreateContext();
    ASSERT_NE(record, nullptr);
    const CSP_HANDLE h = HandleOf(record);
    EXPECT_EQ(FindContext(h), record);
    EXPECT_EQ(Ex_DestroyDigest(h), CKR_OK);
    EXPECT_EQ(FindContext(h), nullptr);
    EXPECT_EQ(Ex_DelKey(h), CKR_ARGUMENTS_BAD);
}

}  // namespace
