// SPDX-License-Identifier: Apache-2.0
// What x509parse_crt accepts and refuses, and in which order: versions, the
// PKCS#1 RSA signature algorithms, RSA keys only, the two signature OIDs,
// and faults in single fields (made by changing one byte of a certificate).
#include <gtest/gtest.h>

#include <algorithm>

#include "cert_testing.h"

namespace {

using namespace hctest::x509;
using hctest::Bytes;

int32_t Parse(const Bytes& der, x509_cert& chain) {
    return x509parse_crt(&chain, der.data(), static_cast<int32_t>(der.size()));
}

// Offset of the n-th (0-based) occurrence of `pattern` in `der`.
std::size_t Find(const Bytes& der, const Bytes& pattern, int n = 0) {
    auto it = der.begin();
    for (int i = 0;; ++i) {
        it = std::search(it, der.end(), pattern.begin(), pattern.end());
        if (it == der.end()) {
            ADD_FAILURE() << "pattern not found";
            return 0;
        }
        if (i == n) return static_cast<std::size_t>(it - der.begin());
        ++it;
    }
}

const Bytes kPkcs1 = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01};

Bytes NameDer(X509* cert) {
    unsigned char* buf = nullptr;
    const int len = i2d_X509_NAME(X509_get_subject_name(cert), &buf);
    Bytes out(buf, buf + len);
    OPENSSL_free(buf);
    return out;
}

// Byte changes, each aimed at one field of a certificate made by MakeCert.
Bytes BreakIssuer(X509* cert) {  // the first SET of the issuer gets a wrong tag
    Bytes der = ToDer(cert);
    der[Find(der, NameDer(cert)) + 2] = 0x32;
    return der;
}
Bytes BreakBasicConstraints(X509* cert) {  // the extension's OCTET STRING tag
    Bytes der = ToDer(cert);
    der[Find(der, {0x06, 0x03, 0x55, 0x1D, 0x13, 0x01, 0x01, 0xFF}) + 8] = 0x05;
    return der;
}

TEST(X509Restrictions, SignatureAlgorithmsOfPkcs1AreAcceptedWithTheirArc) {
    struct Case {
        const char* digest;
        int arc;
    };
    for (const Case& c : {Case{"MD5", 4}, Case{"SHA1", 5}, Case{"SHA224", 14}, Case{"SHA256", 11},
                          Case{"SHA384", 12}, Case{"SHA512", 13}}) {
        CertRecipe recipe;
        recipe.digest = c.digest;
        X509Ptr cert = MakeCert(recipe);
        x509_cert chain{};
        ASSERT_EQ(Parse(ToDer(cert.get()), chain), 0) << c.digest;
        EXPECT_EQ(chain.sig_alg, c.arc) << c.digest;
        ExpectRecordMatches(chain, cert.get(), c.digest);
        hostcrypt_x509_free(&chain);
    }
}

TEST(X509Restrictions, Md2AndMd4ArcsAreAccepted) {
    // OpenSSL no longer signs with MD2 or MD4; both OIDs are set by hand (the
    // parser does not check signatures).
    for (uint8_t arc : {2, 3}) {
        Bytes der = ToDer(MakeCert(CertRecipe{}).get());
        der[Find(der, kPkcs1, 0) + 8] = arc;
        der[Find(der, kPkcs1, 2) + 8] = arc;  // occurrence 1 is the key's rsaEncryption
        x509_cert chain{};
        EXPECT_EQ(Parse(der, chain), 0) << int(arc);
        EXPECT_EQ(chain.sig_alg, arc);
        hostcrypt_x509_free(&chain);
    }
}

TEST(X509Restrictions, VersionsOneAndThree) {
    CertRecipe v1;
    v1.version = 1;
    X509Ptr cert = MakeCert(v1);
    x509_cert chain{};
    ASSERT_EQ(Parse(ToDer(cert.get()), chain), 0);
    EXPECT_EQ(chain.version, 1);
    EXPECT_EQ(chain.v3_ext.p, nullptr);
    EXPECT_EQ(chain.ca_istrue, 0);
    ExpectRecordMatches(chain, cert.get(), "version 1");
    hostcrypt_x509_free(&chain);

    X509Ptr v3 = MakeCert(CertRecipe{});
    ASSERT_EQ(Parse(ToDer(v3.get()), chain), 0);
    EXPECT_EQ(chain.ca_istrue, 1);
    EXPECT_EQ(chain.max_pathlen, 3) << "path length 2, stored plus one";
    hostcrypt_x509_free(&chain);
}

// One row per refused certificate; the class is the first one reached in the
// parse order (version, signature algorithm, names and validity, key, the
// rest).
TEST(X509Restrictions, RefusalsComeInParseOrder) {
    CertRecipe ecdsa;
    ecdsa.ecSigner = true;
    ecdsa.digest = "SHA256";
    CertRecipe ecKey;
    ecKey.ecKey = true;
    CertRecipe pss;
    pss.pss = true;
    X509Ptr rsaCert = MakeCert(CertRecipe{});
    X509Ptr ecdsaCert = MakeCert(ecdsa);
    X509Ptr ecKeyCert = MakeCert(ecKey);

    Bytes version5 = ToDer(rsaCert.get());
    version5[Find(version5, {0xA0, 0x03, 0x02, 0x01, 0x02}) + 4] = 0x04;
    Bytes ecdsaVersion5 = ToDer(ecdsaCert.get());
    ecdsaVersion5[Find(ecdsaVersion5, {0xA0, 0x03, 0x02, 0x01, 0x02}) + 4] = 0x04;
    Bytes mismatch = ToDer(rsaCert.get());
    mismatch[Find(mismatch, kPkcs1, 2) + 8] = 12;  // outer algorithm: SHA-384 instead of SHA-256
    Bytes unknownArc = ToDer(rsaCert.get());
    unknownArc[Find(unknownArc, kPkcs1, 0) + 8] = 15;
    unknownArc[Find(unknownArc, kPkcs1, 2) + 8] = 15;
    Bytes badSerial = ToDer(rsaCert.get());
    badSerial[Find(badSerial, {0x02, 0x04, 0x01, 0x23, 0x45, 0x67})] = 0x03;
    Bytes badDate = ToDer(rsaCert.get());
    badDate[Find(badDate, hctest::Ascii("200102030405Z")) - 2] = 0x19;  // UTCTime tag

    struct Case {
        const char* name;
        Bytes der;
        int32_t want;
    };
    const std::vector<Case> cases = {
        {"ECDSA signature", ToDer(ecdsaCert.get()), HC_X509_ERR_UNKNOWN_SIG_ALG},
        {"RSASSA-PSS signature", ToDer(MakeCert(pss).get()), HC_X509_ERR_UNKNOWN_SIG_ALG},
        {"PKCS#1 arc outside the list", unknownArc, HC_X509_ERR_UNKNOWN_SIG_ALG},
        {"EC key signed with RSA", ToDer(ecKeyCert.get()), HC_X509_ERR_UNKNOWN_PK_ALG},
        {"version 5", version5, HC_X509_ERR_UNKNOWN_VERSION},
        {"version 5 before the ECDSA signature", ecdsaVersion5, HC_X509_ERR_UNKNOWN_VERSION},
        {"signature algorithms differ", mismatch, HC_X509_ERR_SIG_MISMATCH},
        {"serial with a wrong tag", badSerial,
         HC_X509_ERR_INVALID_SERIAL | HC_ASN1_ERR_UNEXPECTED_TAG},
        {"validity with a wrong tag", badDate,
         HC_X509_ERR_INVALID_DATE | HC_ASN1_ERR_UNEXPECTED_TAG},
        {"issuer with a wrong tag", BreakIssuer(rsaCert.get()),
         HC_X509_ERR_INVALID_NAME | HC_ASN1_ERR_UNEXPECTED_TAG},
        {"ECDSA signature before a broken issuer", BreakIssuer(ecdsaCert.get()),
         HC_X509_ERR_UNKNOWN_SIG_ALG},
        {"broken extension", BreakBasicConstraints(rsaCert.get()),
         HC_X509_ERR_INVALID_EXTENSIONS | HC_ASN1_ERR_UNEXPECTED_TAG},
        {"EC key before a broken extension", BreakBasicConstraints(ecKeyCert.get()),
         HC_X509_ERR_UNKNOWN_PK_ALG},
    };
    for (const Case& c : cases) {
        x509_cert chain{};
        EXPECT_EQ(Parse(c.der, chain), c.want) << c.name;
        EXPECT_TRUE(AllZero(chain)) << c.name;
    }
}

TEST(X509Restrictions, LimbsAreLeastSignificantFirst) {
    X509Ptr cert = MakeCert(CertRecipe{});
    x509_cert chain{};
    ASSERT_EQ(Parse(ToDer(cert.get()), chain), 0);
    ASSERT_EQ(chain.rsa.E.n, 1);
    EXPECT_EQ(chain.rsa.E.p[0], 65537u);
    EXPECT_EQ(chain.rsa.N.n, 32);
    EXPECT_EQ(chain.rsa.N.p[0] & 1u, 1u) << "an RSA modulus is odd";
    EXPECT_NE(chain.rsa.N.p[31] & 0x80000000u, 0u) << "top bit of a 1024-bit modulus";
    hostcrypt_x509_free(&chain);
}

}  // namespace
