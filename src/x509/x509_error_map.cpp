// SPDX-License-Identifier: Apache-2.0
#include "x509/x509_error_map.h"

#include <mbedtls/asn1.h>
#include <mbedtls/base64.h>
#include <mbedtls/bignum.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509.h>

namespace hc::x509 {
namespace {

constexpr int kHighMask = 0xFF80;
constexpr int kLowMask = 0x007F;

// The PK module's codes lie in -0x3880 .. -0x3F80.
bool IsPkCode(int high) { return high >= 0x3880 && high <= 0x3F80; }

}  // namespace

int32_t Asn1LowerCode(int mbedtlsAsn1Code) {
    switch (mbedtlsAsn1Code) {
        case MBEDTLS_ERR_ASN1_OUT_OF_DATA:
            return HC_ASN1_ERR_OUT_OF_DATA;
        case MBEDTLS_ERR_ASN1_UNEXPECTED_TAG:
            return HC_ASN1_ERR_UNEXPECTED_TAG;
        case MBEDTLS_ERR_ASN1_INVALID_LENGTH:
            return HC_ASN1_ERR_INVALID_LENGTH;
        case MBEDTLS_ERR_ASN1_LENGTH_MISMATCH:
            return HC_ASN1_ERR_LENGTH_MISMATCH;
        default:
            return 0;  // invalid data and the like have no counterpart
    }
}

int32_t Base64LowerCode(int mbedtlsBase64Code) {
    switch (mbedtlsBase64Code) {
        case MBEDTLS_ERR_BASE64_BUFFER_TOO_SMALL:
            return HC_BASE64_ERR_BUFFER_TOO_SMALL;
        case MBEDTLS_ERR_BASE64_INVALID_CHARACTER:
            return HC_BASE64_ERR_INVALID_CHARACTER;
        default:
            return 0;
    }
}

int32_t MapMbedtlsError(int mbedtlsCode) {
    const int magnitude = -mbedtlsCode;
    const int high = magnitude & kHighMask;
    const int low = magnitude & kLowMask;
    if (low == -MBEDTLS_ERR_ASN1_ALLOC_FAILED || high == -MBEDTLS_ERR_X509_ALLOC_FAILED ||
        high == -MBEDTLS_ERR_PK_ALLOC_FAILED ||
        (IsPkCode(high) && low == -MBEDTLS_ERR_MPI_ALLOC_FAILED))
        return kNullOrNoMemory;

    int32_t cls;
    switch (-high) {
        case 0:  // a bare ASN.1 code: the outer structure
        case MBEDTLS_ERR_X509_INVALID_FORMAT:
            cls = HC_X509_ERR_INVALID_FORMAT;
            break;
        case MBEDTLS_ERR_X509_INVALID_VERSION:
            cls = HC_X509_ERR_INVALID_VERSION;
            break;
        case MBEDTLS_ERR_X509_INVALID_SERIAL:
            cls = HC_X509_ERR_INVALID_SERIAL;
            break;
        case MBEDTLS_ERR_X509_INVALID_ALG:
            cls = HC_X509_ERR_INVALID_ALG;
            break;
        case MBEDTLS_ERR_X509_INVALID_NAME:
            cls = HC_X509_ERR_INVALID_NAME;
            break;
        case MBEDTLS_ERR_X509_INVALID_DATE:
            cls = HC_X509_ERR_INVALID_DATE;
            break;
        case MBEDTLS_ERR_X509_INVALID_SIGNATURE:
            cls = HC_X509_ERR_INVALID_SIGNATURE;
            break;
        case MBEDTLS_ERR_X509_INVALID_EXTENSIONS:
        // An unsupported critical extension (or policy) of an RSA certificate.
        case MBEDTLS_ERR_X509_FEATURE_UNAVAILABLE:
        case MBEDTLS_ERR_X509_UNKNOWN_OID:
            cls = HC_X509_ERR_INVALID_EXTENSIONS;
            break;
        case MBEDTLS_ERR_X509_UNKNOWN_VERSION:
            cls = HC_X509_ERR_UNKNOWN_VERSION;
            break;
        case MBEDTLS_ERR_X509_UNKNOWN_SIG_ALG:
            cls = HC_X509_ERR_UNKNOWN_SIG_ALG;
            break;
        case MBEDTLS_ERR_X509_SIG_MISMATCH:
            cls = HC_X509_ERR_SIG_MISMATCH;
            break;
        case MBEDTLS_ERR_PK_UNKNOWN_PK_ALG:
            cls = HC_X509_ERR_UNKNOWN_PK_ALG;
            break;
        default:
            cls = IsPkCode(high) ? HC_X509_ERR_INVALID_PUBKEY : HC_X509_ERR_INVALID_FORMAT;
            break;
    }
    return cls | Asn1LowerCode(-low);
}

FailureStage StageOf(int mbedtlsCode) {
    switch (-((-mbedtlsCode) & kHighMask)) {
        case MBEDTLS_ERR_X509_INVALID_VERSION:
        case MBEDTLS_ERR_X509_INVALID_SERIAL:
        case MBEDTLS_ERR_X509_UNKNOWN_VERSION:
        case MBEDTLS_ERR_X509_UNKNOWN_SIG_ALG:
            return FailureStage::kBeforeSignatureAlgorithm;
        case MBEDTLS_ERR_X509_INVALID_NAME:
        case MBEDTLS_ERR_X509_INVALID_DATE:
            return FailureStage::kNamesOrValidity;
        default:
            return FailureStage::kKeyOrLater;
    }
}

}  // namespace hc::x509
