// SPDX-License-Identifier: Apache-2.0
// x509parse_crt's input rules: PEM armour, DER framing, chains and appending,
// the zeroed record after a failure, bad arguments, and release.
#include <gtest/gtest.h>

#include <cstring>

#include "cert_testing.h"

namespace {

using namespace hctest::x509;
using hctest::Bytes;

const unsigned char* Text(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}
int32_t Len(const std::string& s) { return static_cast<int32_t>(s.size()); }

class X509Input : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        cert_ = MakeCert(CertRecipe{}).release();
        CertRecipe other;
        other.serial = 99;
        other.digest = "SHA1";
        other_ = MakeCert(other).release();
    }
    static void TearDownTestSuite() {
        X509_free(cert_);
        X509_free(other_);
    }
    void TearDown() override { hostcrypt_x509_free(&chain_); }

    static X509* cert_;
    static X509* other_;
    x509_cert chain_{};
};
X509* X509Input::cert_ = nullptr;
X509* X509Input::other_ = nullptr;

TEST_F(X509Input, OneDerCertificate) {
    const Bytes der = ToDer(cert_);
    ASSERT_EQ(x509parse_crt(&chain_, der.data(), static_cast<int32_t>(der.size())), 0);
    EXPECT_EQ(chain_.version, 3);
    EXPECT_EQ(chain_.rsa.len, 128);
    EXPECT_EQ(chain_.next, nullptr);
    EXPECT_NE(chain_.raw.p, der.data()) << "the record keeps its own copy";
    ExpectRecordMatches(chain_, cert_, "DER");
}

TEST_F(X509Input, PemWithCrLfAndTextAround) {
    std::string pem = ToPem(cert_);
    std::string crlf;
    for (char c : pem) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string input = "Subject: test root\r\n" + crlf;
    ASSERT_EQ(x509parse_crt(&chain_, Text(input), Len(input)), 0);
    ExpectRecordMatches(chain_, cert_, "CRLF PEM");
}

// Armour and framing faults: each leaves the record all zero.
TEST_F(X509Input, ArmourAndFramingFaults) {
    const std::string pem = ToPem(cert_);
    const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    const std::size_t endAt = pem.find(end);
    const std::string body = pem.substr(begin.size() + 1, endAt - begin.size() - 1);
    const Bytes der = ToDer(cert_);
    std::string badChar = pem;
    badChar[begin.size() + 10] = '*';
    Bytes longer = der;
    longer.push_back(0);
    const Bytes shorter(der.begin(), der.end() - 1);

    struct Case {
        const char* name;
        Bytes input;
        int32_t want;
    };
    const std::vector<Case> cases = {
        {"end line missing", hctest::Ascii(pem.substr(0, endAt)), -0x40},
        {"end line only before the begin line", hctest::Ascii(end + "\n" + pem.substr(0, endAt)),
         -0x40},
        {"no line end after the begin line", hctest::Ascii(begin + " " + body + end + "\n"), -0x40},
        {"CR without LF after the begin line", hctest::Ascii(begin + "\r" + body + end + "\n"),
         -0x40},
        {"no line end after the end line", hctest::Ascii(pem.substr(0, endAt + end.size())), -0x40},
        {"Base64 character error", hctest::Ascii(badChar), -0x2E},
        {"empty armour", hctest::Ascii(begin + "\n" + end + "\n"), -0x4C},
        {"DER with a byte too many", longer, -0x46},
        {"DER one byte short", shorter, -0x4C},
        {"DER not a sequence", hctest::Ascii("hello"), -0x4A},
        {"empty input", Bytes{}, -0x4C},
    };
    for (const Case& c : cases) {
        x509_cert record{};
        const unsigned char dummy = 0;
        EXPECT_EQ(x509parse_crt(&record, c.input.empty() ? &dummy : c.input.data(),
                                static_cast<int32_t>(c.input.size())),
                  c.want)
            << c.name;
        EXPECT_TRUE(AllZero(record)) << c.name;
    }
}

TEST_F(X509Input, OnlyTheGivenLengthIsRead) {
    // The armour is looked for within the length: an end line past it is not seen.
    const std::string pem = ToPem(cert_);
    const std::size_t endAt = pem.find("-----END");
    EXPECT_EQ(x509parse_crt(&chain_, Text(pem), static_cast<int32_t>(endAt)), -0x40);
    // ...and the text ends at a NUL: a begin line after it makes no PEM.
    const std::string hidden = std::string("x\0", 2) + pem;
    EXPECT_EQ(x509parse_crt(&chain_, Text(hidden), Len(hidden)),
              -0x4A);  // DER: 'x' is no SEQUENCE tag
    // A negative length reads nothing.
    EXPECT_EQ(x509parse_crt(&chain_, Text(pem), -5), -0x4C);
    EXPECT_TRUE(AllZero(chain_));
}

TEST_F(X509Input, TwoPemCertificatesThenAppendAThird) {
    const std::string two = ToPem(cert_) + ToPem(other_);
    ASSERT_EQ(x509parse_crt(&chain_, Text(two), Len(two)), 0);
    ASSERT_NE(chain_.next, nullptr);
    EXPECT_EQ(chain_.next->next, nullptr);
    ExpectRecordMatches(chain_, cert_, "first");
    ExpectRecordMatches(*chain_.next, other_, "second");
    EXPECT_EQ(chain_.next->sig_alg, 5);

    const Bytes der = ToDer(cert_);
    ASSERT_EQ(x509parse_crt(&chain_, der.data(), static_cast<int32_t>(der.size())), 0);
    EXPECT_EQ(FilledRecords(chain_), 3);
    ASSERT_NE(chain_.next->next, nullptr);
    ExpectRecordMatches(*chain_.next->next, cert_, "third");
}

TEST_F(X509Input, BytesAfterTheLastEndLineAreAFurtherCertificate) {
    const std::string pem = ToPem(cert_);
    struct Case {
        std::string trailer;
        int32_t want;
    };
    for (const Case& c :
         {Case{"garbage", -0x4A}, Case{"\n", -0x4A}, Case{std::string(1, '\0'), -0x4A}}) {
        x509_cert chain{};
        const std::string input = pem + c.trailer;
        EXPECT_EQ(x509parse_crt(&chain, Text(input), Len(input)), c.want);
        EXPECT_EQ(chain.version, 3) << "the certificate before stays";
        ASSERT_NE(chain.next, nullptr);
        EXPECT_TRUE(AllZero(*chain.next)) << "the failed record is zero";
        hostcrypt_x509_free(&chain);
    }
    // A DER certificate after the PEM one is parsed too.
    std::string mixed = pem;
    const Bytes der = ToDer(other_);
    mixed.append(der.begin(), der.end());
    ASSERT_EQ(x509parse_crt(&chain_, Text(mixed), Len(mixed)), 0);
    ASSERT_NE(chain_.next, nullptr);
    ExpectRecordMatches(*chain_.next, other_, "DER after PEM");
}

TEST_F(X509Input, ThousandsOfPemBlocksInOneInput) {
    // One pass over the input and no recursion per certificate.
    const std::string pem = ToPem(cert_);
    std::string many;
    for (int i = 0; i < 3000; ++i) many += pem;
    ASSERT_EQ(x509parse_crt(&chain_, Text(many), Len(many)), 0);
    EXPECT_EQ(FilledRecords(chain_), 3000);
}

TEST_F(X509Input, FailureZeroesOnlyTheRecordBeingFilledAndItIsReusedNext) {
    const Bytes der = ToDer(cert_);
    ASSERT_EQ(x509parse_crt(&chain_, der.data(), static_cast<int32_t>(der.size())), 0);
    const Bytes bad(der.begin(), der.begin() + 40);
    EXPECT_EQ(x509parse_crt(&chain_, bad.data(), static_cast<int32_t>(bad.size())), -0x4C);
    ExpectRecordMatches(chain_, cert_, "earlier record");
    ASSERT_NE(chain_.next, nullptr);
    x509_cert* failed = chain_.next;
    EXPECT_TRUE(AllZero(*failed));
    // The zeroed record is filled by the next parse; no further record is added.
    const Bytes der2 = ToDer(other_);
    ASSERT_EQ(x509parse_crt(&chain_, der2.data(), static_cast<int32_t>(der2.size())), 0);
    EXPECT_EQ(chain_.next, failed);
    EXPECT_EQ(failed->next, nullptr);
    ExpectRecordMatches(*failed, other_, "refilled record");
}

TEST_F(X509Input, NullArgumentsGiveOne) {
    const Bytes der = ToDer(cert_);
    EXPECT_EQ(x509parse_crt(nullptr, der.data(), static_cast<int32_t>(der.size())), 1);
    EXPECT_EQ(x509parse_crt(&chain_, nullptr, 10), 1);
    EXPECT_TRUE(AllZero(chain_));
    hostcrypt_x509_free(nullptr);
}

TEST_F(X509Input, FreeReleasesTheChainAndZeroesTheFirstRecord) {
    const std::string three = ToPem(cert_) + ToPem(other_) + ToPem(cert_);
    ASSERT_EQ(x509parse_crt(&chain_, Text(three), Len(three)), 0);
    EXPECT_EQ(FilledRecords(chain_), 3);
    hostcrypt_x509_free(&chain_);
    EXPECT_TRUE(AllZero(chain_));
    hostcrypt_x509_free(&chain_);  // twice is harmless
    ASSERT_EQ(x509parse_crt(&chain_, Text(three), Len(three)), 0);
    EXPECT_EQ(FilledRecords(chain_), 3);
}

// The record sizes are static assertions in x509.h; the limb width of 64-bit
// builds is not among them.
TEST(X509Records, MpiLimbsAre32BitsEverywhere) {
    EXPECT_EQ(sizeof(*static_cast<mpi*>(nullptr)->p), 4u);
}

}  // namespace
