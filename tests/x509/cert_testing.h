// SPDX-License-Identifier: Apache-2.0
// Certificates for the X.509 tests: the machine's CA bundle, certificates
// made with OpenSSL for the cases the bundle does not show, and a field-by-field
// comparison of a parsed record with OpenSSL's reading of the same certificate.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "hostcrypt/x509.h"
#include "test_util.h"

namespace hctest::x509 {

constexpr const char kCaBundle[] = "/etc/ssl/certs/ca-certificates.crt";

struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// The PEM blocks of a file, each "-----BEGIN ...-----\n" to "-----END ...-----\n".
std::vector<std::string> ReadPemBlocks(const std::string& path);

X509Ptr FromPem(const std::string& pem);
X509Ptr FromDer(const Bytes& der);
Bytes ToDer(X509* cert);
std::string ToPem(X509* cert);

// A certificate made here.  Defaults: version 3, RSA-1024 key, SHA-256 with
// RSA, subject C/O/OU/CN, basic constraints CA:TRUE with path length 2.
struct CertRecipe {
    int version = 3;
    bool ecKey = false;             // subject key on P-256 instead of RSA
    bool ecSigner = false;          // signed with ECDSA by a P-256 issuer key
    bool pss = false;               // RSASSA-PSS signature
    const char* digest = "SHA256";  // digest of the signature
    bool basicConstraints = true;
    long serial = 0x1234567;
};
X509Ptr MakeCert(const CertRecipe& recipe);

// The RSA key shared by the certificates made here (generated once).
EVP_PKEY* SharedRsaKey();

// The PKCS#1 arc of OpenSSL's signature NID, or 0 if this library refuses it.
int ExpectedSignatureArc(int nid);

// Compares every field of `record` with OpenSSL's reading of `cert`; reports
// through gtest with `where` in each message.
void ExpectRecordMatches(const x509_cert& record, X509* cert, const std::string& where);

// The certificate's expected result: 0, or the class of the restriction it
// first runs into (unsupported signature algorithm before non-RSA key).
int32_t ExpectedResult(X509* cert);

// Number of records in the chain that hold a certificate.
int FilledRecords(const x509_cert& chain);
bool AllZero(const x509_cert& record);

}  // namespace hctest::x509
