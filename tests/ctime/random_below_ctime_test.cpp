// SPDX-License-Identifier: Apache-2.0
// The range check of the uniform draw below a bound, with the drawn value
// marked secret: memcheck (the `valgrind` stage) reports any branch or memory
// index that depends on it.  Only the verdict is made public, by the caller.
// Outside valgrind these run as ordinary checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "random/random.h"
#include "util/declassify.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ConstantTime, RangeCheckOfTheDrawBelowABoundDoesNotBranchOnTheValue) {
    const Bytes bound = {0x80, 0x00, 0x00, 0x01};
    const struct {
        Bytes value;
        bool inRange;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, false}, {{0x00, 0x00, 0x00, 0x01}, true},
        {{0x80, 0x00, 0x00, 0x00}, true},  {{0x80, 0x00, 0x00, 0x01}, false},
        {{0xFF, 0xFF, 0xFF, 0xFF}, false}, {{0x12, 0x34, 0x56, 0x78}, true},
    };
    for (const auto& c : cases) {
        Bytes value = c.value;
        hc::Classify(value.data(), value.size());
        const uint8_t mask = hc::DeclassifyValue(
            hc::InRangeMask(value.data(), bound.data(), static_cast<uint32_t>(value.size())));
        EXPECT_EQ(mask, c.inRange ? 0xFF : 0x00);
    }
    // The draw itself: its bytes come out of the generator; only the verdict
    // on each is looked at.
    Bytes out(bound.size());
    ASSERT_TRUE(hc::FillRandomBelow(out.data(), bound.data(), static_cast<uint32_t>(out.size())));
}

}  // namespace
