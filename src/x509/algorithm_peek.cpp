// SPDX-License-Identifier: Apache-2.0
#include "x509/algorithm_peek.h"

#include <mbedtls/asn1.h>

#include <cstring>

namespace hc::x509 {
namespace {

// 1.2.840.113549.1.1 in DER, the arc x follows.
constexpr uint8_t kPkcs1Prefix[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01};

bool Enter(unsigned char** p, const unsigned char* end, int tag, const unsigned char** innerEnd) {
    std::size_t len = 0;
    if (mbedtls_asn1_get_tag(p, end, &len, tag) != 0) return false;
    *innerEnd = *p + len;
    return true;
}

// Steps over one element of any (single-byte) tag.
bool Skip(unsigned char** p, const unsigned char* end) {
    if (*p >= end) return false;
    ++*p;
    std::size_t len = 0;
    if (mbedtls_asn1_get_len(p, end, &len) != 0) return false;
    *p += len;
    return true;
}

}  // namespace

AlgorithmOids PeekAlgorithmOids(const uint8_t* der, std::size_t len) {
    AlgorithmOids found;
    // mbed TLS's reader takes non-const pointers but only reads through them.
    unsigned char* p = const_cast<unsigned char*>(der);
    const unsigned char* end = der + len;
    const unsigned char* certEnd = nullptr;
    const unsigned char* tbsEnd = nullptr;
    constexpr int kSequence = MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE;
    if (!Enter(&p, end, kSequence, &certEnd) || !Enter(&p, certEnd, kSequence, &tbsEnd))
        return found;
    if (p < tbsEnd && *p == (MBEDTLS_ASN1_CONTEXT_SPECIFIC | MBEDTLS_ASN1_CONSTRUCTED | 0) &&
        !Skip(&p, tbsEnd))
        return found;
    if (!Skip(&p, tbsEnd)) return found;  // serial
    mbedtls_asn1_buf oid, params;
    if (mbedtls_asn1_get_alg(&p, tbsEnd, &oid, &params) != 0) return found;
    found.signature = oid.p;
    found.signatureLen = oid.len;
    for (int i = 0; i < 3; ++i)  // issuer, validity, subject
        if (!Skip(&p, tbsEnd)) return found;
    const unsigned char* keyEnd = nullptr;
    if (!Enter(&p, tbsEnd, kSequence, &keyEnd)) return found;
    if (mbedtls_asn1_get_alg(&p, keyEnd, &oid, &params) != 0) return found;
    found.publicKey = oid.p;
    found.publicKeyLen = oid.len;
    return found;
}

int32_t Pkcs1SignatureArc(const uint8_t* oid, std::size_t len) {
    if (oid == nullptr || len != sizeof kPkcs1Prefix + 1 ||
        std::memcmp(oid, kPkcs1Prefix, sizeof kPkcs1Prefix) != 0)
        return 0;
    switch (oid[sizeof kPkcs1Prefix]) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 11:
        case 12:
        case 13:
        case 14:
            return oid[sizeof kPkcs1Prefix];
        default:
            return 0;
    }
}

bool IsRsaEncryption(const uint8_t* oid, std::size_t len) {
    return oid != nullptr && len == sizeof kPkcs1Prefix + 1 &&
           std::memcmp(oid, kPkcs1Prefix, sizeof kPkcs1Prefix) == 0 &&
           oid[sizeof kPkcs1Prefix] == 1;
}

}  // namespace hc::x509
