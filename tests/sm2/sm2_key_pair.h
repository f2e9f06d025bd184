// A fresh SM2 key pair from sm2GenerateKey, for the SM2 tests.
#pragma once

#include <gtest/gtest.h>

#include "hostcrypt/sm2.h"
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

}  // namespace sm2test
