// SPDX-License-Identifier: Apache-2.0
#include "x509/record_fill.h"

#include <mbedtls/asn1.h>
#include <mbedtls/bignum.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>

#include <cstdlib>
#include <cstring>

#include "x509/x509_error_map.h"

namespace hc::x509 {
namespace {

x509_buf ToBuf(const mbedtls_x509_buf& from) {
    x509_buf b{};
    if (from.p == nullptr) return b;  // absent: all zero
    b.tag = from.tag;
    b.len = static_cast<int32_t>(from.len);
    b.p = from.p;
    return b;
}

// A piece of DER that starts with its own header: its tag is its first byte.
x509_buf WholeElement(unsigned char* p, std::size_t len) {
    x509_buf b{};
    b.tag = len > 0 ? p[0] : 0;
    b.len = static_cast<int32_t>(len);
    b.p = p;
    return b;
}

// Copies a name list: the first attribute into `first`, the rest into
// records allocated here.  False when out of memory.
bool CopyName(const mbedtls_x509_name& from, x509_name& first) {
    if (from.oid.p == nullptr) return true;  // empty name
    const mbedtls_x509_name* src = &from;
    x509_name* dst = &first;
    for (;;) {
        dst->oid = ToBuf(src->oid);
        dst->val = ToBuf(src->val);
        src = src->next;
        if (src == nullptr) return true;
        x509_name* more = static_cast<x509_name*>(std::calloc(1, sizeof(x509_name)));
        if (more == nullptr) return false;
        dst->next = more;
        dst = more;
    }
}

// A number as 32-bit limbs, least significant first, on every platform.
bool CopyNumber(const mbedtls_mpi& from, mpi& to) {
    std::size_t bytes = mbedtls_mpi_size(&from);
    if (bytes == 0) bytes = 1;  // zero still gets one limb
    unsigned char* be = static_cast<unsigned char*>(std::malloc(bytes));
    if (be == nullptr) return false;
    const std::size_t limbs = (bytes + 3) / 4;
    uint32_t* p = static_cast<uint32_t*>(std::calloc(limbs, sizeof(uint32_t)));
    if (p == nullptr || mbedtls_mpi_write_binary(&from, be, bytes) != 0) {
        std::free(be);
        std::free(p);
        return false;
    }
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::size_t fromLeast = bytes - 1 - i;
        p[fromLeast / 4] |= static_cast<uint32_t>(be[i]) << (8 * (fromLeast % 4));
    }
    std::free(be);
    to.s = from.s < 0 ? -1 : 1;
    to.n = static_cast<int32_t>(limbs);
    to.p = p;
    return true;
}

// The algorithm OID of an AlgorithmIdentifier at p (which mbed TLS has
// already read successfully); all zero if it cannot be read.
x509_buf AlgorithmOidAt(unsigned char* p, const unsigned char* end) {
    mbedtls_asn1_buf oid{}, params{};
    if (mbedtls_asn1_get_alg(&p, end, &oid, &params) != 0) return x509_buf{};
    return ToBuf(oid);
}

x509_time ToTime(const mbedtls_x509_time& t) {
    return x509_time{t.year, t.mon, t.day, t.hour, t.min, t.sec};
}

}  // namespace

int32_t FillRecord(x509_cert& record, const mbedtls_x509_crt& crt, unsigned char* der,
                   std::size_t derLen, int32_t sigArc) {
    const unsigned char* derEnd = der + derLen;
    record.tbs = WholeElement(crt.tbs.p, crt.tbs.len);
    record.version = crt.version;
    record.serial = ToBuf(crt.serial);
    record.sig_oid1 = ToBuf(crt.sig_oid);
    record.issuer_raw = WholeElement(crt.issuer_raw.p, crt.issuer_raw.len);
    record.subject_raw = WholeElement(crt.subject_raw.p, crt.subject_raw.len);
    record.valid_from = ToTime(crt.valid_from);
    record.valid_to = ToTime(crt.valid_to);

    // SubjectPublicKeyInfo: SEQUENCE { AlgorithmIdentifier, BIT STRING }.
    {
        unsigned char* p = crt.pk_raw.p;
        const unsigned char* keyEnd = crt.pk_raw.p + crt.pk_raw.len;
        std::size_t len = 0;
        if (mbedtls_asn1_get_tag(&p, keyEnd, &len,
                                 MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE) == 0)
            record.pk_oid = AlgorithmOidAt(p, keyEnd);
    }
    // mbed TLS noted the tags as it read them, swapped (x509/unique_id_tags.h);
    // only the standard primitive form gets this far.
    record.issuer_id = ToBuf(crt.issuer_id);
    if (record.issuer_id.p != nullptr) record.issuer_id.tag = MBEDTLS_ASN1_CONTEXT_SPECIFIC | 1;
    record.subject_id = ToBuf(crt.subject_id);
    if (record.subject_id.p != nullptr) record.subject_id.tag = MBEDTLS_ASN1_CONTEXT_SPECIFIC | 2;
    record.v3_ext = ToBuf(crt.v3_ext);
    record.ca_istrue = crt.ca_istrue;
    record.max_pathlen = crt.max_pathlen;
    // The outer AlgorithmIdentifier follows the to-be-signed part.
    record.sig_oid2 = AlgorithmOidAt(crt.tbs.p + crt.tbs.len, derEnd);
    record.sig = ToBuf(crt.sig);
    record.sig_alg = sigArc;

    const mbedtls_rsa_context* rsa = mbedtls_pk_rsa(crt.pk);
    record.rsa.len = static_cast<int32_t>(mbedtls_rsa_get_len(rsa));
    if (!CopyNumber(rsa->N, record.rsa.N) || !CopyNumber(rsa->E, record.rsa.E))
        return kNullOrNoMemory;
    if (!CopyName(crt.issuer, record.issuer) || !CopyName(crt.subject, record.subject))
        return kNullOrNoMemory;

    record.raw = WholeElement(der, derLen);
    return 0;
}

}  // namespace hc::x509
