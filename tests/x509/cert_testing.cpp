// SPDX-License-Identifier: Apache-2.0
#include "cert_testing.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace hctest::x509 {
namespace {

Bytes BufBytes(const x509_buf& b) {
    if (b.p == nullptr || b.len <= 0) return {};
    return Bytes(b.p, b.p + b.len);
}

// The contents of a DER element (after its tag and length).
Bytes DerContents(const Bytes& tlv) {
    if (tlv.size() < 2) return {};
    std::size_t start = 2;
    if (tlv[1] & 0x80) start += tlv[1] & 0x7F;
    return Bytes(tlv.begin() + static_cast<long>(start), tlv.end());
}

Bytes LimbsToBytes(const mpi& m) {
    Bytes out;
    for (int i = m.n - 1; i >= 0; --i)
        for (int b = 3; b >= 0; --b) out.push_back(static_cast<uint8_t>(m.p[i] >> (8 * b)));
    std::size_t lead = 0;
    while (lead < out.size() && out[lead] == 0) ++lead;
    return Bytes(out.begin() + static_cast<long>(lead), out.end());
}

Bytes BnBytes(const BIGNUM* bn) {
    Bytes out(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    return out;
}

void ExpectTime(const x509_time& t, const ASN1_TIME* ref, const std::string& where) {
    std::tm tm{};
    ASSERT_EQ(ASN1_TIME_to_tm(ref, &tm), 1) << where;
    EXPECT_EQ(t.year, tm.tm_year + 1900) << where;
    EXPECT_EQ(t.mon, tm.tm_mon + 1) << where;
    EXPECT_EQ(t.day, tm.tm_mday) << where;
    EXPECT_EQ(t.hour, tm.tm_hour) << where;
    EXPECT_EQ(t.min, tm.tm_min) << where;
    EXPECT_EQ(t.sec, tm.tm_sec) << where;
}

void ExpectName(const x509_name& first, const X509_NAME* ref, const std::string& where) {
    const x509_name* n = &first;
    const int count = X509_NAME_entry_count(ref);
    for (int i = 0; i < count; ++i) {
        ASSERT_NE(n, nullptr) << where << ": attribute " << i << " missing";
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(ref, i);
        const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(e);
        const Bytes oid(OBJ_get0_data(obj), OBJ_get0_data(obj) + OBJ_length(obj));
        EXPECT_EQ(ToHex(BufBytes(n->oid)), ToHex(oid)) << where << ": attribute " << i;
        const ASN1_STRING* val = X509_NAME_ENTRY_get_data(e);
        const Bytes value(ASN1_STRING_get0_data(val),
                          ASN1_STRING_get0_data(val) + ASN1_STRING_length(val));
        EXPECT_EQ(ToHex(BufBytes(n->val)), ToHex(value)) << where << ": attribute " << i;
        EXPECT_EQ(n->val.tag, ASN1_STRING_type(val)) << where << ": attribute " << i;
        n = n->next;
    }
    if (count == 0) {
        EXPECT_EQ(first.oid.p, nullptr) << where;
    } else {
        EXPECT_EQ(n, nullptr) << where << ": more attributes than OpenSSL reads";
    }
}

bool Inside(const x509_buf& b, const x509_buf& raw) {
    if (b.p == nullptr) return b.len == 0;
    return b.len >= 0 && b.p >= raw.p && b.p + b.len <= raw.p + raw.len;
}

}  // namespace

std::vector<std::string> ReadPemBlocks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::string> blocks;
    const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----\n";
    std::size_t pos = 0;
    for (;;) {
        const std::size_t b = text.find(begin, pos);
        if (b == std::string::npos) break;
        const std::size_t e = text.find(end, b);
        if (e == std::string::npos) break;
        blocks.push_back(text.substr(b, e + end.size() - b));
        pos = e + end.size();
    }
    return blocks;
}

X509Ptr FromPem(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return X509Ptr(x);
}

X509Ptr FromDer(const Bytes& der) {
    const unsigned char* p = der.data();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

Bytes ToDer(X509* cert) {
    unsigned char* buf = nullptr;
    const int len = i2d_X509(cert, &buf);
    Bytes out(buf, buf + (len > 0 ? len : 0));
    OPENSSL_free(buf);
    return out;
}

std::string ToPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    return out;
}

EVP_PKEY* SharedRsaKey() {
    static PkeyPtr key(EVP_RSA_gen(1024));
    return key.get();
}

namespace {
EVP_PKEY* SharedEcKey() {
    static char curve[] = "P-256";  // the key generation macro takes a non-const name
    static PkeyPtr key(EVP_EC_gen(curve));
    return key.get();
}
}  // namespace

X509Ptr MakeCert(const CertRecipe& recipe) {
    X509Ptr x(X509_new());
    X509_set_version(x.get(), recipe.version - 1);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), recipe.serial);
    ASN1_TIME_set_string(X509_getm_notBefore(x.get()), "200102030405Z");
    ASN1_TIME_set_string(X509_getm_notAfter(x.get()), "20510607080910Z");
    X509_NAME* name = X509_get_subject_name(x.get());
    const char* const attrs[][2] = {
        {"C", "DE"}, {"O", "Example Trust"}, {"OU", "Test Unit"}, {"CN", "Test Root"}};
    for (const auto& a : attrs)
        X509_NAME_add_entry_by_txt(name, a[0], MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(a[1]), -1, -1, 0);
    X509_set_issuer_name(x.get(), name);
    X509_set_pubkey(x.get(), recipe.ecKey ? SharedEcKey() : SharedRsaKey());
    if (recipe.basicConstraints && recipe.version == 3) {
        X509V3_CTX ctx;
        X509V3_set_ctx(&ctx, x.get(), x.get(), nullptr, nullptr, 0);
        X509_EXTENSION* ext =
            X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE,pathlen:2");
        X509_add_ext(x.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    EVP_PKEY* signer = recipe.ecSigner ? SharedEcKey() : SharedRsaKey();
    EVP_MD_CTX* mctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = nullptr;
    EVP_DigestSignInit_ex(mctx, &pctx, recipe.digest, nullptr, nullptr, signer, nullptr);
    if (recipe.pss) EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING);
    const int signedLen = X509_sign_ctx(x.get(), mctx);
    EVP_MD_CTX_free(mctx);
    EXPECT_GT(signedLen, 0) << "OpenSSL could not sign the test certificate";
    return x;
}

int ExpectedSignatureArc(int nid) {
    switch (nid) {
        case NID_md2WithRSAEncryption:
            return 2;
        case NID_md4WithRSAEncryption:
            return 3;
        case NID_md5WithRSAEncryption:
            return 4;
        case NID_sha1WithRSAEncryption:
            return 5;
        case NID_sha256WithRSAEncryption:
            return 11;
        case NID_sha384WithRSAEncryption:
            return 12;
        case NID_sha512WithRSAEncryption:
            return 13;
        case NID_sha224WithRSAEncryption:
            return 14;
        default:
            return 0;
    }
}

int32_t ExpectedResult(X509* cert) {
    if (ExpectedSignatureArc(X509_get_signature_nid(cert)) == 0) return HC_X509_ERR_UNKNOWN_SIG_ALG;
    if (EVP_PKEY_get_base_id(X509_get0_pubkey(cert)) != EVP_PKEY_RSA)
        return HC_X509_ERR_UNKNOWN_PK_ALG;
    return 0;
}

void ExpectRecordMatches(const x509_cert& r, X509* cert, const std::string& where) {
    const Bytes der = ToDer(cert);
    ASSERT_EQ(ToHex(BufBytes(r.raw)), ToHex(der)) << where;
    EXPECT_EQ(r.raw.tag, 0x30) << where;
    EXPECT_EQ(r.version, X509_get_version(cert) + 1) << where;

    // Every pointer lies in the record's own copy.
    for (const x509_buf* b :
         {&r.tbs, &r.serial, &r.sig_oid1, &r.issuer_raw, &r.subject_raw, &r.pk_oid, &r.issuer_id,
          &r.subject_id, &r.v3_ext, &r.sig_oid2, &r.sig})
        EXPECT_TRUE(Inside(*b, r.raw)) << where;

    unsigned char* buf = nullptr;
    int len = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert), &buf);
    const Bytes serial = DerContents(Bytes(buf, buf + len));
    OPENSSL_free(buf);
    EXPECT_EQ(ToHex(BufBytes(r.serial)), ToHex(serial)) << where;
    EXPECT_EQ(r.serial.tag, 0x02) << where;

    buf = nullptr;
    len = i2d_X509_NAME(X509_get_issuer_name(cert), &buf);
    EXPECT_EQ(ToHex(BufBytes(r.issuer_raw)), ToHex(Bytes(buf, buf + len))) << where;
    OPENSSL_free(buf);
    buf = nullptr;
    len = i2d_X509_NAME(X509_get_subject_name(cert), &buf);
    EXPECT_EQ(ToHex(BufBytes(r.subject_raw)), ToHex(Bytes(buf, buf + len))) << where;
    OPENSSL_free(buf);
    ExpectName(r.issuer, X509_get_issuer_name(cert), where + " issuer");
    ExpectName(r.subject, X509_get_subject_name(cert), where + " subject");
    ExpectTime(r.valid_from, X509_get0_notBefore(cert), where + " notBefore");
    ExpectTime(r.valid_to, X509_get0_notAfter(cert), where + " notAfter");

    const int arc = ExpectedSignatureArc(X509_get_signature_nid(cert));
    EXPECT_EQ(r.sig_alg, arc) << where;
    const Bytes sigOid = {
        0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, static_cast<uint8_t>(arc)};
    EXPECT_EQ(ToHex(BufBytes(r.sig_oid1)), ToHex(sigOid)) << where;
    EXPECT_EQ(ToHex(BufBytes(r.sig_oid2)), ToHex(sigOid)) << where;
    EXPECT_EQ(r.sig_oid1.tag, 0x06) << where;
    const ASN1_BIT_STRING* sig = nullptr;
    const X509_ALGOR* alg = nullptr;
    X509_get0_signature(&sig, &alg, cert);
    EXPECT_EQ(ToHex(BufBytes(r.sig)), ToHex(Bytes(sig->data, sig->data + sig->length))) << where;
    // The to-be-signed part runs from after the outer header to the outer algorithm.
    EXPECT_EQ(r.tbs.p, r.raw.p + (der.size() - DerContents(der).size())) << where;
    // Outer AlgorithmIdentifier: SEQUENCE and OID headers of two bytes each.
    EXPECT_EQ(r.tbs.p + r.tbs.len, r.sig_oid2.p - 4) << where;

    const Bytes rsaOid = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
    EXPECT_EQ(ToHex(BufBytes(r.pk_oid)), ToHex(rsaOid)) << where;
    const RSA* rsa = EVP_PKEY_get0_RSA(X509_get0_pubkey(cert));
    ASSERT_NE(rsa, nullptr) << where;
    const BIGNUM *n = nullptr, *e = nullptr;
    RSA_get0_key(rsa, &n, &e, nullptr);
    EXPECT_EQ(ToHex(LimbsToBytes(r.rsa.N)), ToHex(BnBytes(n))) << where;
    EXPECT_EQ(ToHex(LimbsToBytes(r.rsa.E)), ToHex(BnBytes(e))) << where;
    EXPECT_EQ(r.rsa.N.s, 1) << where;
    EXPECT_EQ(r.rsa.N.n, (BN_num_bytes(n) + 3) / 4) << where;
    EXPECT_EQ(r.rsa.len, BN_num_bytes(n)) << where;
    EXPECT_EQ(r.rsa.D.p, nullptr) << where;

    int critical = 0;
    BASIC_CONSTRAINTS* bc = static_cast<BASIC_CONSTRAINTS*>(
        X509_get_ext_d2i(cert, NID_basic_constraints, &critical, nullptr));
    const int wantCa = bc != nullptr && bc->ca ? 1 : 0;
    const int wantPath = bc != nullptr && bc->pathlen != nullptr
                             ? static_cast<int>(ASN1_INTEGER_get(bc->pathlen)) + 1
                             : 0;
    BASIC_CONSTRAINTS_free(bc);
    EXPECT_EQ(r.ca_istrue, wantCa) << where;
    if (wantCa) {
        EXPECT_EQ(r.max_pathlen, wantPath) << where;
    }
    if (r.version < 3) {
        EXPECT_EQ(r.v3_ext.p, nullptr) << where;
    } else if (X509_get_ext_count(cert) > 0) {
        EXPECT_NE(r.v3_ext.p, nullptr) << where;
    }
}

int FilledRecords(const x509_cert& chain) {
    int n = 0;
    for (const x509_cert* c = &chain; c != nullptr; c = c->next)
        if (c->version != 0) ++n;
    return n;
}

bool AllZero(const x509_cert& record) {
    static const x509_cert zero{};
    return std::memcmp(&record, &zero, sizeof record) == 0;
}

}  // namespace hctest::x509
