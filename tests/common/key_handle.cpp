// SPDX-License-Identifier: Apache-2.0
#include "common/key_handle.h"

#include <gtest/gtest.h>

namespace hctest {

KeyHandle::KeyHandle(uint32_t keyGenMechanism) {
    CSP_CK_MECHANISM gen{keyGenMechanism, nullptr, 0};
    EXPECT_EQ(Ex_GenKey(&gen, &handle_, 0), CKR_OK);
}

KeyHandle::KeyHandle(uint32_t keyGenMechanism, const Bytes& value) : KeyHandle(keyGenMechanism) {
    Bytes copy = value;
    CSP_KEY_VALUE kv{copy.data(), static_cast<uint32_t>(copy.size())};
    EXPECT_EQ(Ex_SetKey(handle_, &kv), CKR_OK);
}

KeyHandle::KeyHandle(const CSP_RSA_KEY_PAIR& kp) {
    EXPECT_EQ(Ex_SetKeyPair(&kp, &handle_), CKR_OK);
}

KeyHandle::~KeyHandle() {
    if (handle_ != 0) Ex_DelKey(handle_);
}

}  // namespace hctest
