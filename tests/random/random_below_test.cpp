// SPDX-License-Identifier: Apache-2.0
// The uniform draw below a bound: results always in [1, bound - 1], every
// value of a small range reached about equally often, an empty range refused,
// and the range check against OpenSSL's big-number comparison.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <map>
#include <random>
#include <vector>

#include "random/random.h"
#include "test_util.h"

namespace {

using hctest::Bytes;

TEST(RandomBelow, RefusesEmptyRangesAndBadArguments) {
    const std::vector<Bytes> empty = {{0x00}, {0x01}, {0x00, 0x00}, {0x00, 0x01}, {0, 0, 0, 1}};
    for (const Bytes& bound : empty) {
        SCOPED_TRACE(hctest::ToHex(bound));
        Bytes out(bound.size(), 0xAA);
        EXPECT_FALSE(
            hc::FillRandomBelow(out.data(), bound.data(), static_cast<uint32_t>(out.size())));
        EXPECT_EQ(out, Bytes(bound.size(), 0x00));
    }
    const Bytes bound = {0x10};
    uint8_t out = 0;
    EXPECT_FALSE(hc::FillRandomBelow(nullptr, bound.data(), 1));
    EXPECT_FALSE(hc::FillRandomBelow(&out, nullptr, 1));
    EXPECT_FALSE(hc::FillRandomBelow(&out, bound.data(), 0));
}

// Small ranges, with and without leading zero bytes and bits: every value in
// [1, bound - 1] comes up, each about equally often, nothing else ever does.
TEST(RandomBelow, SmallRangesAreCoveredEvenly) {
    const struct {
        Bytes bound;
        uint32_t range;  // bound - 1
    } cases[] = {
        {{0x02}, 1},
        {{0x03}, 2},
        {{0x05}, 4},
        {{0x00, 0x05}, 4},
        {{0x00, 0x81}, 128},
        {{0x01, 0x00}, 255},
        {{0x00, 0x00, 0x11}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hctest::ToHex(c.bound));
        const auto len = static_cast<uint32_t>(c.bound.size());
        const uint32_t draws = 200 * c.range;
        std::map<uint32_t, uint32_t> count;
        for (uint32_t i = 0; i < draws; ++i) {
            Bytes out(len);
            ASSERT_TRUE(hc::FillRandomBelow(out.data(), c.bound.data(), len));
            uint32_t value = 0;
            for (uint8_t b : out) value = value << 8 | b;
            ASSERT_GE(value, 1u);
            ASSERT_LE(value, c.range);
            ++count[value];
        }
        EXPECT_EQ(count.size(), c.range) << "a value of the range never came up";
        for (const auto& [value, n] : count) {
            EXPECT_GT(n, 120u) << value;  // 200 expected each
            EXPECT_LT(n, 290u) << value;
        }
    }
}

// Large bounds: the SM2 order, a 2048-bit modulus-like number just above a
// power of two (about half the draws rejected), and 2^2047.
TEST(RandomBelow, LargeBoundsAgainstOpenSslComparison) {
    Bytes justAbove(256, 0x00);
    justAbove[0] = 0x80;
    justAbove[255] = 0x01;
    Bytes power(256, 0x00);
    power[0] = 0x80;
    const std::vector<Bytes> bounds = {
        hctest::FromHex("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123"),
        justAbove, power};
    for (const Bytes& bound : bounds) {
        SCOPED_TRACE(bound.size());
        BIGNUM* b = BN_bin2bn(bound.data(), static_cast<int>(bound.size()), nullptr);
        ASSERT_NE(b, nullptr);
        bool topBitSeen = false;
        for (int i = 0; i < 200; ++i) {
            Bytes out(bound.size());
            ASSERT_TRUE(
                hc::FillRandomBelow(out.data(), bound.data(), static_cast<uint32_t>(out.size())));
            BIGNUM* v = BN_bin2bn(out.data(), static_cast<int>(out.size()), nullptr);
            ASSERT_NE(v, nullptr);
            EXPECT_LT(BN_cmp(v, b), 0);
            EXPECT_FALSE(BN_is_zero(v));
            topBitSeen |= BN_num_bits(v) == BN_num_bits(b) || BN_num_bits(v) == BN_num_bits(b) - 1;
            BN_free(v);
        }
        EXPECT_TRUE(topBitSeen) << "draws do not reach the bound's bit length";
        BN_free(b);
    }
}

// The range check itself, on edge values and on pseudo-random pairs, against
// BN_cmp.
TEST(RandomBelow, InRangeMaskAgreesWithOpenSsl) {
    const struct {
        Bytes value, bound;
        uint8_t mask;
    } edges[] = {
        {{0x00, 0x00}, {0x01, 0x00}, 0x00}, {{0x00, 0x01}, {0x01, 0x00}, 0xFF},
        {{0x00, 0xFF}, {0x01, 0x00}, 0xFF}, {{0x01, 0x00}, {0x01, 0x00}, 0x00},
        {{0x01, 0x01}, {0x01, 0x00}, 0x00}, {{0xFF, 0xFF}, {0xFF, 0xFF}, 0x00},
        {{0xFF, 0xFE}, {0xFF, 0xFF}, 0xFF}, {{0x7F, 0xFF}, {0x80, 0x00}, 0xFF},
    };
    for (const auto& e : edges)
        EXPECT_EQ(hc::InRangeMask(e.value.data(), e.bound.data(), 2), e.mask)
            << hctest::ToHex(e.value) << " < " << hctest::ToHex(e.bound);
    std::mt19937 rng = hctest::SeededRng();
    for (int i = 0; i < 2000; ++i) {
        const std::size_t len = 1 + rng() % 40;
        Bytes value(len), bound(len);
        for (std::size_t k = 0; k < len; ++k) value[k] = static_cast<uint8_t>(rng());
        bound = value;
        // Equal, one byte changed up or down, or unrelated.
        const std::size_t at = rng() % len;
        switch (i % 4) {
            case 0:
                break;
            case 1:
                bound[at] = static_cast<uint8_t>(bound[at] + 1);
                break;
            case 2:
                bound[at] = static_cast<uint8_t>(bound[at] - 1);
                break;
            default:
                for (uint8_t& b : bound) b = static_cast<uint8_t>(rng());
        }
        if (i % 16 == 3) value.assign(len, 0);
        BIGNUM* v = BN_bin2bn(value.data(), static_cast<int>(len), nullptr);
        BIGNUM* b = BN_bin2bn(bound.data(), static_cast<int>(len), nullptr);
        const uint8_t want = !BN_is_zero(v) && BN_cmp(v, b) < 0 ? 0xFF : 0x00;
        BN_free(v);
        BN_free(b);
        ASSERT_EQ(hc::InRangeMask(value.data(), bound.data(), static_cast<uint32_t>(len)), want)
            << hctest::ToHex(value) << " < " << hctest::ToHex(bound);
    }
}

}  // namespace
