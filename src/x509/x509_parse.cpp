// SPDX-License-Identifier: Apache-2.0
// x509parse_crt and hostcrypt_x509_free: certificate chains in the caller's
// x509_cert records, parsed by mbed TLS and restricted to RSA keys signed with
// one of the PKCS#1 RSA signature algorithms.
#include <mbedtls/asn1.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include <cstdlib>
#include <cstring>

#include "hostcrypt/x509.h"
#include "x509/algorithm_peek.h"
#include "x509/pem_block.h"
#include "x509/record_fill.h"
#include "x509/record_release.h"
#include "x509/unique_id_tags.h"
#include "x509/x509_error_map.h"

namespace hc::x509 {
namespace {

// The record to fill: the first one from `from` on that holds no
// certificate, or a zeroed record linked after the last one.  Null when out
// of memory.
x509_cert* RecordToFill(x509_cert* from) {
    x509_cert* cur = from;
    while (cur->version != 0 && cur->next != nullptr) cur = cur->next;
    if (cur->version == 0) return cur;
    x509_cert* fresh = static_cast<x509_cert*>(std::calloc(1, sizeof(x509_cert)));
    if (fresh == nullptr) return nullptr;
    cur->next = fresh;
    return fresh;
}

// The checks that mbed TLS's parser does not make, at their place in the
// parse order: the signature algorithm right after the version check, the
// key algorithm right after the names and validity.  `mbedCode` is mbed TLS's
// result (0 on success).  Returns 0 or the error to report.
int32_t ApplyRestrictions(const uint8_t* der, std::size_t len, int mbedCode) {
    if (mbedCode != 0 && StageOf(mbedCode) == FailureStage::kBeforeSignatureAlgorithm)
        return MapMbedtlsError(mbedCode);
    const AlgorithmOids oids = PeekAlgorithmOids(der, len);
    if (oids.signature != nullptr && Pkcs1SignatureArc(oids.signature, oids.signatureLen) == 0)
        return HC_X509_ERR_UNKNOWN_SIG_ALG;
    if (mbedCode != 0 && StageOf(mbedCode) == FailureStage::kNamesOrValidity)
        return MapMbedtlsError(mbedCode);
    if (oids.publicKey != nullptr && !IsRsaEncryption(oids.publicKey, oids.publicKeyLen))
        return HC_X509_ERR_UNKNOWN_PK_ALG;
    if (mbedCode != 0) return MapMbedtlsError(mbedCode);
    return 0;
}

// mbed TLS's reading of the certificate, with the unique identifiers in their
// standard form.
int ParseWithMbedtls(mbedtls_x509_crt& crt, unsigned char* der, std::size_t len) {
    const UniqueIdTagSwap standardUniqueIds(der, len);
    return mbedtls_x509_crt_parse_der_nocopy(&crt, der, len);
}

// mbed TLS answers a bare "invalid public key" also when it could not
// allocate the key's numbers.  Asked again, a key that is really invalid is
// refused the same way; any other outcome means that memory ran out the first
// time.
bool KeyRefusedAgain(unsigned char* der, std::size_t len) {
    mbedtls_x509_crt again;
    mbedtls_x509_crt_init(&again);
    const int code = ParseWithMbedtls(again, der, len);
    mbedtls_x509_crt_free(&again);
    return code == MBEDTLS_ERR_PK_INVALID_PUBKEY;
}

// Parses one DER certificate into `record` (all zero on entry).  Takes
// ownership of `der`.  On failure nothing stays allocated.
int32_t ParseDer(x509_cert& record, uint8_t* der, std::size_t len) {
    // The outer SEQUENCE must span exactly the input: one whole certificate.
    {
        unsigned char* p = der;
        const unsigned char* end = der + len;
        std::size_t inner = 0;
        const int rc = len == 0
                           ? MBEDTLS_ERR_ASN1_OUT_OF_DATA
                           : mbedtls_asn1_get_tag(&p, end, &inner,
                                                  MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE);
        if (rc != 0 || p + inner != end) {
            std::free(der);
            return HC_X509_ERR_INVALID_FORMAT |
                   Asn1LowerCode(rc != 0 ? rc : MBEDTLS_ERR_ASN1_LENGTH_MISMATCH);
        }
    }
    mbedtls_x509_crt crt;
    mbedtls_x509_crt_init(&crt);
    // In place: every pointer mbed TLS records points into `der`, which
    // becomes the record's raw copy.
    const int mbedCode = ParseWithMbedtls(crt, der, len);
    if (mbedCode == MBEDTLS_ERR_PK_INVALID_PUBKEY && !KeyRefusedAgain(der, len)) {
        mbedtls_x509_crt_free(&crt);
        std::free(der);
        return kNullOrNoMemory;
    }
    int32_t rc = ApplyRestrictions(der, len, mbedCode);
    // On success the same restrictions, once more on mbed TLS's own reading.
    const int32_t sigArc = rc == 0 ? Pkcs1SignatureArc(crt.sig_oid.p, crt.sig_oid.len) : 0;
    if (rc == 0 && sigArc == 0) rc = HC_X509_ERR_UNKNOWN_SIG_ALG;
    if (rc == 0 && mbedtls_pk_get_type(&crt.pk) != MBEDTLS_PK_RSA) rc = HC_X509_ERR_UNKNOWN_PK_ALG;
    if (rc == 0) {
        rc = FillRecord(record, crt, der, len, sigArc);
        if (rc != 0) ReleaseRecord(record);
    }
    mbedtls_x509_crt_free(&crt);
    if (rc != 0) std::free(der);
    return rc;
}

}  // namespace
}  // namespace hc::x509

extern "C" HOSTCRYPT_API int32_t x509parse_crt(x509_cert* chain, const unsigned char* buf,
                                               int32_t buflen) {
    using namespace hc::x509;
    if (chain == nullptr || buf == nullptr) return kNullOrNoMemory;
    const uint8_t* in = buf;
    std::size_t left = buflen > 0 ? static_cast<std::size_t>(buflen) : 0;
    // The input read as text ends at its first NUL; found once, so that many
    // PEM blocks cost one pass.  A PEM block never reaches past it.
    std::size_t textLeft = TextLength(in, left);
    x509_cert* cur = chain;
    for (;;) {
        cur = RecordToFill(cur);
        if (cur == nullptr) return kNullOrNoMemory;
        // Built aside and moved in only when whole, so that a failure never
        // frees anything the record held before.
        x509_cert staged;
        std::memset(&staged, 0, sizeof staged);
        DerPiece piece;
        int32_t rc = TakeCertificateBytes(in, left, textLeft, piece);
        if (rc == 0) rc = ParseDer(staged, piece.der, piece.len);
        if (rc != 0) {
            std::memset(cur, 0, sizeof *cur);
            return rc;
        }
        // The record filled holds no certificate (version 0): the library
        // never links records after such a one, so its `next` is either null
        // or whatever a caller's unzeroed head held, and is not followed.
        staged.next = nullptr;
        *cur = staged;
        in += piece.consumed;
        left -= piece.consumed;
        textLeft = textLeft > piece.consumed ? textLeft - piece.consumed : 0;
        if (left == 0) return 0;
    }
}

extern "C" HOSTCRYPT_API void hostcrypt_x509_free(x509_cert* chain) {
    if (chain == nullptr) return;
    // A head with version 0 holds no certificate and no records after it (a
    // failed parse leaves it all zero): there is nothing to follow, and an
    // unzeroed head's stale pointers must not be freed.
    if (chain->version == 0) {
        std::memset(chain, 0, sizeof *chain);
        return;
    }
    x509_cert* next = chain->next;
    hc::x509::ReleaseRecord(*chain);
    while (next != nullptr) {
        x509_cert* after = next->next;
        hc::x509::ReleaseRecord(*next);
        std::free(next);
        next = after;
    }
}
