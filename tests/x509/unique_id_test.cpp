// SPDX-License-Identifier: Apache-2.0
// Certificates with issuerUniqueID / subjectUniqueID ([1] / [2] IMPLICIT BIT
// STRING, RFC 5280 4.1.2.8): the standard primitive encoding parses, the
// identifiers' contents land in issuer_id / subject_id, and the constructed
// encoding that DER never produces is refused.  OpenSSL reads the same bytes
// as the independent referee.
#include <gtest/gtest.h>

#include <cstring>

#include "cert_testing.h"

namespace {

using namespace hctest::x509;
using hctest::Bytes;

// One DER element: where it starts, its header length and content length.
struct Element {
    std::size_t at, header, content;
    std::size_t end() const { return at + header + content; }
};

Element ReadElement(const Bytes& der, std::size_t at) {
    std::size_t len = der.at(at + 1), header = 2;
    if (len & 0x80) {
        const std::size_t n = len & 0x7F;
        len = 0;
        for (std::size_t i = 0; i < n; ++i) len = len << 8 | der.at(at + 2 + i);
        header += n;
    }
    return {at, header, len};
}

Bytes Encode(uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    const std::size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n < 0x100) {
        out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
    } else {
        out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// The certificate with `extra` inserted into its to-be-signed part right after
// the SubjectPublicKeyInfo (before any extensions).  The signature no longer
// matches, which parsing does not check.
Bytes WithElementsAfterKey(const Bytes& der, const Bytes& extra) {
    const Element cert = ReadElement(der, 0);
    const Element tbs = ReadElement(der, cert.header);
    std::size_t at = tbs.at + tbs.header;
    if (der[at] == 0xA0) at = ReadElement(der, at).end();         // [0] version
    for (int i = 0; i < 6; ++i) at = ReadElement(der, at).end();  // serial .. key
    Bytes tbsContent(der.begin() + tbs.at + tbs.header, der.begin() + at);
    tbsContent.insert(tbsContent.end(), extra.begin(), extra.end());
    tbsContent.insert(tbsContent.end(), der.begin() + at, der.begin() + tbs.end());
    Bytes certContent = Encode(0x30, tbsContent);
    certContent.insert(certContent.end(), der.begin() + tbs.end(), der.begin() + cert.end());
    return Encode(0x30, certContent);
}

// The certificate with the tag of its extensions element replaced.
Bytes WithExtensionsTag(const Bytes& der, uint8_t tag) {
    const Element cert = ReadElement(der, 0);
    const Element tbs = ReadElement(der, cert.header);
    std::size_t at = tbs.at + tbs.header;
    while (der[at] != 0xA3) at = ReadElement(der, at).end();
    Bytes out = der;
    out[at] = tag;
    return out;
}

Bytes DerOf(int version, bool extensions) {
    CertRecipe recipe;
    recipe.version = version;
    recipe.basicConstraints = extensions;
    return ToDer(MakeCert(recipe).get());
}

bool OpenSslParses(const Bytes& der) { return FromDer(der) != nullptr; }

const Bytes kIssuerBits = {0x00, 0xA1, 0xB2, 0xC3, 0xD4};  // unused-bits octet, then bits
const Bytes kSubjectBits = {0x00, 0x5E, 0x6F};

TEST(X509UniqueIds, StandardEncodingParses) {
    struct Case {
        const char* name;
        int version;
        bool extensions;
        bool issuer, subject;
    };
    const Case cases[] = {
        {"v2, both", 2, false, true, true},
        {"v2, subject only", 2, false, false, true},
        {"v3, both, with extensions", 3, true, true, true},
        {"v3, issuer only, with extensions", 3, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes ids;
        if (c.issuer) ids = Encode(0x81, kIssuerBits);
        if (c.subject) {
            const Bytes s = Encode(0x82, kSubjectBits);
            ids.insert(ids.end(), s.begin(), s.end());
        }
        const Bytes der = WithElementsAfterKey(DerOf(c.version, c.extensions), ids);
        X509Ptr ref = FromDer(der);
        ASSERT_NE(ref, nullptr) << "OpenSSL reads the standard encoding";
        const ASN1_BIT_STRING *refIssuer = nullptr, *refSubject = nullptr;
        X509_get0_uids(ref.get(), &refIssuer, &refSubject);

        x509_cert chain{};
        ASSERT_EQ(x509parse_crt(&chain, der.data(), static_cast<int32_t>(der.size())), 0);
        EXPECT_EQ(chain.version, c.version);
        const struct {
            const x509_buf& got;
            bool present;
            const Bytes& want;
            int tag;
            const ASN1_BIT_STRING* ref;
        } ids2[] = {{chain.issuer_id, c.issuer, kIssuerBits, 0x81, refIssuer},
                    {chain.subject_id, c.subject, kSubjectBits, 0x82, refSubject}};
        for (const auto& id : ids2) {
            if (!id.present) {
                EXPECT_EQ(id.got.p, nullptr);
                EXPECT_EQ(id.got.len, 0);
                EXPECT_EQ(id.ref, nullptr);
                continue;
            }
            ASSERT_NE(id.got.p, nullptr);
            EXPECT_EQ(id.got.tag, id.tag);
            EXPECT_EQ(Bytes(id.got.p, id.got.p + id.got.len), id.want);
            // The bits after the unused-bits octet are OpenSSL's reading.
            ASSERT_NE(id.ref, nullptr);
            EXPECT_EQ(Bytes(id.got.p + 1, id.got.p + id.got.len),
                      Bytes(id.ref->data, id.ref->data + id.ref->length));
        }
        // The extensions are still read as extensions.
        EXPECT_EQ(chain.ca_istrue, c.extensions ? 1 : 0);
        EXPECT_EQ(chain.v3_ext.p != nullptr, c.extensions);
        // The record keeps the certificate as given.
        EXPECT_EQ(Bytes(chain.raw.p, chain.raw.p + chain.raw.len), der);
        hostcrypt_x509_free(&chain);
    }
}

// Encodings that this DER reader refuses, the record staying zero: the
// identifier numbers with the constructed bit set (the raw bits under 0xA1 /
// 0xA2, which OpenSSL refuses too, and the BER form of a constructed BIT
// STRING, which DER forbids and OpenSSL tolerates), extensions under an
// identifier's number, and identifiers in a version 1 certificate (RFC 5280
// 4.1.2.8; OpenSSL does not check the version there).
TEST(X509UniqueIds, NonStandardEncodingsAreRefused) {
    const Bytes rawUnderA1 = Encode(0xA1, kIssuerBits);
    const Bytes rawUnderA2 = Encode(0xA2, kSubjectBits);
    const Bytes berIssuer = Encode(0xA1, Encode(0x03, kIssuerBits));
    Bytes bothBer = berIssuer;
    const Bytes berSubject = Encode(0xA2, Encode(0x03, kSubjectBits));
    bothBer.insert(bothBer.end(), berSubject.begin(), berSubject.end());
    const struct {
        const char* name;
        Bytes der;
        bool openSslRefuses;
    } cases[] = {
        {"v2, issuer id under 0xA1", WithElementsAfterKey(DerOf(2, false), rawUnderA1), true},
        {"v3, subject id under 0xA2", WithElementsAfterKey(DerOf(3, true), rawUnderA2), true},
        {"v2, BER constructed issuer id", WithElementsAfterKey(DerOf(2, false), berIssuer), false},
        {"v3, both BER constructed", WithElementsAfterKey(DerOf(3, true), bothBer), false},
        {"v3, extensions tagged [1]", WithExtensionsTag(DerOf(3, true), 0xA1), true},
        {"v3, extensions tagged [2]", WithExtensionsTag(DerOf(3, true), 0xA2), true},
        {"v1, standard issuer id", WithElementsAfterKey(DerOf(1, false), Encode(0x81, kIssuerBits)),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.openSslRefuses) {
            EXPECT_FALSE(OpenSslParses(c.der));
        }
        x509_cert chain{};
        EXPECT_LT(x509parse_crt(&chain, c.der.data(), static_cast<int32_t>(c.der.size())), 0);
        EXPECT_TRUE(AllZero(chain));
    }
}

// The caller zeroes the head before the first parse; a head that holds no
// certificate (version 0) starts a new chain whatever its other fields hold,
// and releasing such a head follows none of its pointers.
TEST(X509Chain, UnzeroedHeadWithVersionZeroStartsANewChain) {
    const Bytes der = DerOf(3, true);
    x509_cert chain;
    std::memset(&chain, 0xA5, sizeof chain);
    chain.version = 0;
    hostcrypt_x509_free(&chain);  // nothing to release: all zero afterwards
    EXPECT_TRUE(AllZero(chain));

    std::memset(&chain, 0xA5, sizeof chain);
    chain.version = 0;
    ASSERT_EQ(x509parse_crt(&chain, der.data(), static_cast<int32_t>(der.size())), 0);
    EXPECT_EQ(chain.next, nullptr);
    ASSERT_EQ(x509parse_crt(&chain, der.data(), static_cast<int32_t>(der.size())), 0);
    ASSERT_NE(chain.next, nullptr);
    EXPECT_EQ(chain.next->next, nullptr);
    hostcrypt_x509_free(&chain);
    EXPECT_TRUE(AllZero(chain));
}

}  // namespace
