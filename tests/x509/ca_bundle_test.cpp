// SPDX-License-Identifier: Apache-2.0
// Every certificate of the machine's CA bundle (certificates nobody here
// wrote), compared field by field with OpenSSL's reading, one by one and as
// one PEM input.
#include <gtest/gtest.h>

#include <map>

#include "cert_testing.h"

namespace {

using namespace hctest::x509;

class CaBundle : public ::testing::Test {
  protected:
    void SetUp() override {
        blocks_ = ReadPemBlocks(kCaBundle);
        ASSERT_GT(blocks_.size(), 50u)
            << kCaBundle << " missing or nearly empty (package ca-certificates)";
    }
    std::vector<std::string> blocks_;
};

TEST_F(CaBundle, EachCertificateAsPemAndAsDer) {
    std::map<int32_t, int> results;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const std::string where = "bundle certificate " + std::to_string(i);
        X509Ptr ref = FromPem(blocks_[i]);
        ASSERT_NE(ref, nullptr) << where;
        const int32_t want = ExpectedResult(ref.get());
        const hctest::Bytes der = ToDer(ref.get());
        for (int asDer = 0; asDer < 2; ++asDer) {
            x509_cert chain{};
            const int32_t rc =
                asDer ? x509parse_crt(&chain, der.data(), static_cast<int32_t>(der.size()))
                      : x509parse_crt(&chain,
                                      reinterpret_cast<const unsigned char*>(blocks_[i].data()),
                                      static_cast<int32_t>(blocks_[i].size()));
            EXPECT_EQ(rc, want) << where << (asDer ? " (DER)" : " (PEM)");
            if (rc == 0) {
                ExpectRecordMatches(chain, ref.get(), where);
                EXPECT_EQ(chain.next, nullptr) << where;
            } else {
                EXPECT_TRUE(AllZero(chain)) << where;
            }
            if (!asDer) ++results[rc];
            hostcrypt_x509_free(&chain);
        }
    }
    // The bundle has both kinds; if one vanished the test would prove less.
    EXPECT_GT(results[0], 50);
    EXPECT_GT(results[HC_X509_ERR_UNKNOWN_SIG_ALG], 0);
    for (const auto& r : results) std::printf("  result %d: %d certificates\n", r.first, r.second);
}

TEST_F(CaBundle, WholeBundleAsOneInputStopsAtTheFirstRefusedCertificate) {
    std::string all;
    for (const std::string& b : blocks_) all += b;
    x509_cert chain{};
    const int32_t rc = x509parse_crt(&chain, reinterpret_cast<const unsigned char*>(all.data()),
                                     static_cast<int32_t>(all.size()));
    // The records up to the first refused certificate, in order; that one is
    // zero and ends the chain.
    std::size_t firstRefused = blocks_.size();
    for (std::size_t i = 0; i < blocks_.size() && firstRefused == blocks_.size(); ++i)
        if (ExpectedResult(FromPem(blocks_[i]).get()) != 0) firstRefused = i;
    ASSERT_LT(firstRefused, blocks_.size());
    EXPECT_EQ(rc, ExpectedResult(FromPem(blocks_[firstRefused]).get()));
    const x509_cert* c = &chain;
    for (std::size_t i = 0; i < firstRefused; ++i, c = c->next) {
        ASSERT_NE(c, nullptr);
        ExpectRecordMatches(*c, FromPem(blocks_[i]).get(), "chain record " + std::to_string(i));
    }
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(AllZero(*c));
    hostcrypt_x509_free(&chain);
    EXPECT_TRUE(AllZero(chain));
}

TEST_F(CaBundle, AllRsaCertificatesAsOneInputFormOneChainInOrder) {
    std::string all;
    std::vector<X509Ptr> refs;
    for (const std::string& b : blocks_) {
        X509Ptr ref = FromPem(b);
        if (ExpectedResult(ref.get()) != 0) continue;
        all += b;
        refs.push_back(std::move(ref));
    }
    x509_cert chain{};
    ASSERT_EQ(x509parse_crt(&chain, reinterpret_cast<const unsigned char*>(all.data()),
                            static_cast<int32_t>(all.size())),
              0);
    const x509_cert* c = &chain;
    for (std::size_t i = 0; i < refs.size(); ++i, c = c->next) {
        ASSERT_NE(c, nullptr) << "chain ends after " << i;
        ExpectRecordMatches(*c, refs[i].get(), "chain record " + std::to_string(i));
    }
    EXPECT_EQ(c, nullptr);
    hostcrypt_x509_free(&chain);
    EXPECT_TRUE(AllZero(chain));
}

}  // namespace
