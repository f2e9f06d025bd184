// SPDX-License-Identifier: Apache-2.0
// Self-tests of the re-exported functions: MD5 (RFC 1321) and SHA-1
// (FIPS 180-2) known answers in one call and in pieces, and X.509 parsing of
// a certificate made for this test, with the armour errors.
#include <cstring>
#include <string>

#include "hostcrypt/hostcrypt.h"
#include "tool.h"
#include "x509_describe.h"

namespace {

const char kMessageDigest[] = "message digest";
const char kTwoBlocks[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

const unsigned char* Bytes(const char* s) { return reinterpret_cast<const unsigned char*>(s); }
int32_t Len(const char* s) { return static_cast<int32_t>(std::strlen(s)); }

bool Md5Functions(std::string& detail) {
    unsigned char out[16];
    md5(Bytes("abc"), 3, out);
    if (tool::ToHex(out, 16) != "900150983cd24fb0d6963f7d28e17f72") {
        detail = "\"abc\"";
        return false;
    }
    md5_context ctx;
    md5_starts(&ctx);
    for (int32_t i = 0; i < Len(kMessageDigest); i += 5)
        md5_update(&ctx, Bytes(kMessageDigest) + i,
                   Len(kMessageDigest) - i < 5 ? Len(kMessageDigest) - i : 5);
    md5_update(&ctx, Bytes("x"), -1);
    md5_finish(&ctx, out);
    if (tool::ToHex(out, 16) != "f96b697d7cb7938d525a2f31aaf161d0") {
        detail = "\"message digest\" in pieces";
        return false;
    }
    return true;
}

bool Sha1Functions(std::string& detail) {
    unsigned char out[20];
    sha1(Bytes("abc"), 3, out);
    if (tool::ToHex(out, 20) != "a9993e364706816aba3e25717850c26c9cd0d89d") {
        detail = "\"abc\"";
        return false;
    }
    sha1_context ctx;
    sha1_starts(&ctx);
    for (int32_t i = 0; i < Len(kTwoBlocks); i += 7)
        sha1_update(&ctx, Bytes(kTwoBlocks) + i, Len(kTwoBlocks) - i < 7 ? Len(kTwoBlocks) - i : 7);
    sha1_update(&ctx, Bytes("x"), 0);
    sha1_finish(&ctx, out);
    if (tool::ToHex(out, 20) != "84983e441c3bd26ebaae4aa1f95129e5e54670f1") {
        detail = "two-block message in pieces";
        return false;
    }
    return true;
}

// Self-signed, RSA-1024, SHA-256 with RSA, made for this test (its private
// key was discarded); valid until 2126 (a GeneralizedTime).
const char kCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIICTDCCAbWgAwIBAgIEXh9+VzANBgkqhkiG9w0BAQsFADA/MQswCQYDVQQGEwJE\n"
    "RTESMBAGA1UECgwJaG9zdGNyeXB0MRwwGgYDVQQDDBNob3N0Y3J5cHQgc2VsZi10\n"
    "ZXN0MCAXDTI2MTIyMjE3MTYyMloYDzIxMjYxMTI4MTcxNjIyWjA/MQswCQYDVQQG\n"
    "EwJERTESMBAGA1UECgwJaG9zdGNyeXB0MRwwGgYDVQQDDBNob3N0Y3J5cHQgc2Vs\n"
    "Zi10ZXN0MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQC+T/w25sbGbNZB66Zb\n"
    "wHk5T7aXHEmOBbSHqD5D+URhesp5xLyKzKZkVDW3WVqIHGT+ajU21TBEv3NfpwI6\n"
    "yTbATLaoWRzqYovQmNjNsL0rIhO+Og61lD0mIg1iBExxKsbevti45OJG7OhE06em\n"
    "IA5hAWSnPJsz0XtJTZk/8QmFUQIDAQABo1MwUTAdBgNVHQ4EFgQUQM7/FkdElg8Z\n"
    "L7SNs8fWTZzU3CAwHwYDVR0jBBgwFoAUQM7/FkdElg8ZL7SNs8fWTZzU3CAwDwYD\n"
    "VR0TAQH/BAUwAwEB/zANBgkqhkiG9w0BAQsFAAOBgQAmXOCetJys5dPIxrsfVJZR\n"
    "cS4yaMxmH26Hdhivn/tBBjVWIPsLsZDqE234iJ/5vyvAr0IE3IqrPnNY2BcWI/5D\n"
    "HcljwgwJCMr86Jct7JWBbjD489pOxmzS3PTZudJc2TqBOdQE5pvBed8Qpprjvplx\n"
    "GWYZ65ifEjyRtpMgOeIlIg==\n"
    "-----END CERTIFICATE-----\n";

bool X509Parsing(std::string& detail) {
    using namespace tool::x509;
    const std::string two = std::string(kCertificate) + kCertificate;
    x509_cert chain;
    std::memset(&chain, 0, sizeof chain);
    int32_t rc = x509parse_crt(&chain, Bytes(two.c_str()), static_cast<int32_t>(two.size()));
    bool ok = rc == 0 && chain.next != nullptr && chain.next->next == nullptr &&
              chain.version == 3 && SerialText(chain.serial) == "5e:1f:7e:57" &&
              NameText(chain.subject) == "C=DE, O=hostcrypt, CN=hostcrypt self-test" &&
              TimeText(chain.valid_from) == "2026-12-22 17:16:22 UTC" &&
              TimeText(chain.valid_to) == "2126-11-28 17:16:22 UTC" && KeyBits(chain.rsa) == 1024 &&
              chain.rsa.len == 128 && chain.rsa.E.n == 1 && chain.rsa.E.p[0] == 65537 &&
              chain.sig_alg == 11 && chain.ca_istrue == 1 && chain.next->raw.len == chain.raw.len;
    hostcrypt_x509_free(&chain);
    if (!ok) {
        detail = "two PEM certificates: " + DescribeResult(rc);
        return false;
    }
    // Armour without its end line, and a Base64 fault.
    const std::string noEnd = std::string(kCertificate).substr(0, std::strlen(kCertificate) - 26);
    rc = x509parse_crt(&chain, Bytes(noEnd.c_str()), static_cast<int32_t>(noEnd.size()));
    if (rc != HC_X509_ERR_INVALID_PEM || chain.version != 0) {
        detail = "missing end line: " + DescribeResult(rc);
        return false;
    }
    std::string badChar = kCertificate;
    badChar[40] = '!';
    rc = x509parse_crt(&chain, Bytes(badChar.c_str()), static_cast<int32_t>(badChar.size()));
    if (rc != (HC_X509_ERR_INVALID_PEM | HC_BASE64_ERR_INVALID_CHARACTER)) {
        detail = "Base64 fault: " + DescribeResult(rc);
        return false;
    }
    hostcrypt_x509_free(&chain);
    return true;
}

const tool::SelfTestRegistration kMd5({500, "MD5 functions", Md5Functions});
const tool::SelfTestRegistration kSha1({510, "SHA-1 functions", Sha1Functions});
const tool::SelfTestRegistration kX509({520, "X.509 parsing", X509Parsing});

}  // namespace
