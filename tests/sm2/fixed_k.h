// SPDX-License-Identifier: Apache-2.0
// A scalar source that hands out one fixed k, to reproduce published examples.
#pragma once

#include <cstring>

#include "common/test_util.h"
#include "sm2/sm2_ops.h"

namespace sm2test {

inline hc::Sm2ScalarSource FixedK(const hctest::Bytes& k) {
    return hc::Sm2ScalarSource{[](void* user, uint8_t out[32]) {
                                   std::memcpy(out, static_cast<const hctest::Bytes*>(user)->data(),
                                               32);
                                   return true;
                               },
                               const_cast<hctest::Bytes*>(&k)};
}

}  // namespace sm2test
