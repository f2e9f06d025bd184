// SPDX-License-Identifier: Apache-2.0
// Result codes of x509parse_crt, and their mapping from mbed TLS's codes.
//
// A failure is a negative class ORed with the positive code of the lower layer
// (ASN.1 0x14..0x1A, Base64 0x10/0x12).  mbed TLS composes its codes as a
// high-level part (bits 7..14) plus a low-level part (bits 0..6); the high part
// picks the class, and the ASN.1 and Base64 low parts that have a counterpart
// become the lower-layer code.
#pragma once

#include <cstdint>

#include "hostcrypt/x509.h"

namespace hc::x509 {

// Null argument or memory exhausted.
constexpr int32_t kNullOrNoMemory = 1;

// Where in the parse order an mbed TLS failure arose, as far as it matters for
// the checks that this library adds (RSA signature algorithm, RSA key).
enum class FailureStage {
    kBeforeSignatureAlgorithm,  // version, serial, unknown version, unknown signature OID
    kNamesOrValidity,  // issuer, validity, subject: after the signature OID, before the key
    kKeyOrLater,       // the key, unique IDs, extensions, outer algorithm, signature, trailer
};

// The class and lower-layer code of an mbed TLS X.509, PK or ASN.1 failure;
// kNullOrNoMemory for an allocation failure.
int32_t MapMbedtlsError(int mbedtlsCode);

// The stage of an mbed TLS X.509 or PK failure.  Codes whose stage is not
// fixed by their class (invalid format, invalid algorithm) are reported as
// kKeyOrLater; the caller's structure peek tells whether the signature OID was
// reached.
FailureStage StageOf(int mbedtlsCode);

// The lower-layer code of mbed TLS's ASN.1 code (positive), 0 when it has none.
int32_t Asn1LowerCode(int mbedtlsAsn1Code);

// The lower-layer code of mbed TLS's Base64 code (positive), 0 when it has none.
int32_t Base64LowerCode(int mbedtlsBase64Code);

}  // namespace hc::x509
