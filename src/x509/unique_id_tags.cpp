// SPDX-License-Identifier: Apache-2.0
#include "x509/unique_id_tags.h"

#include <mbedtls/asn1.h>

namespace hc::x509 {
namespace {

constexpr unsigned char kConstructedBit = MBEDTLS_ASN1_CONSTRUCTED;

// Steps over one element; false when it does not fit.
bool Skip(unsigned char** p, const unsigned char* end) {
    if (end - *p < 1) return false;
    unsigned char* q = *p + 1;
    std::size_t len = 0;
    if (mbedtls_asn1_get_len(&q, end, &len) != 0) return false;
    *p = q + len;
    return true;
}

bool IsUniqueIdTag(unsigned char tag) {
    const unsigned char primitive = tag & static_cast<unsigned char>(~kConstructedBit);
    return primitive == (MBEDTLS_ASN1_CONTEXT_SPECIFIC | 1) ||
           primitive == (MBEDTLS_ASN1_CONTEXT_SPECIFIC | 2);
}

}  // namespace

UniqueIdTagSwap::UniqueIdTagSwap(unsigned char* der, std::size_t len) {
    unsigned char* p = der;
    const unsigned char* end = der + len;
    std::size_t inner = 0;
    const int sequence = MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE;
    if (mbedtls_asn1_get_tag(&p, end, &inner, sequence) != 0) return;
    if (mbedtls_asn1_get_tag(&p, end, &inner, sequence) != 0) return;
    const unsigned char* tbsEnd = p + inner;
    // [0] version (optional), serial, signature, issuer, validity, subject,
    // subjectPublicKeyInfo.
    if (p < tbsEnd && *p == (MBEDTLS_ASN1_CONTEXT_SPECIFIC | MBEDTLS_ASN1_CONSTRUCTED | 0) &&
        !Skip(&p, tbsEnd))
        return;
    for (int i = 0; i < 6; ++i)
        if (!Skip(&p, tbsEnd)) return;
    for (unsigned char*& slot : swapped_) {
        if (p >= tbsEnd || !IsUniqueIdTag(*p)) return;
        unsigned char* tag = p;
        if (!Skip(&p, tbsEnd)) return;
        *tag ^= kConstructedBit;
        slot = tag;
    }
}

UniqueIdTagSwap::~UniqueIdTagSwap() {
    for (unsigned char* tag : swapped_)
        if (tag != nullptr) *tag ^= kConstructedBit;
}

}  // namespace hc::x509
