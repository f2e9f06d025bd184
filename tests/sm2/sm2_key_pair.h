// SPDX-License-Identifier: Apache-2.0
// A fresh SM2 key pair from sm2GenerateKey, and the private scalar of a key,
// for the SM2 tests.
#pragma once

#include <gtest/gtest.h>

#include "hostcrypt/sm2.h"
#include "sm2/private_key.h"
#include "test_util.h"

namespace sm2test {

struct KeyPair {
    hctest::Bytes priv, pub;
};

inline KeyPair NewPair() {
    KeyPair kp{hctest::Bytes(32), hctest::Bytes(64)};
    EXPECT_EQ(sm2GenerateKey(kp.pub.data(), kp.priv.data()), 1);
    return kp;
}

// The private scalar of a 32-byte key in [1, n - 2], as the signing core takes it.
inline hc::sm2::Sc PrivateScalar(const hctest::Bytes& priv) {
    hc::sm2::Sc d{};
    EXPECT_EQ(priv.size(), 32u);
    EXPECT_TRUE(hc::LoadPrivateScalar(d, priv.data()));
    return d;
}

}  // namespace sm2test
