// SPDX-License-Identifier: Apache-2.0
// Filling an x509_cert record from mbed TLS's reading of a certificate.
#pragma once

#include <mbedtls/x509_crt.h>

#include "hostcrypt/x509.h"

namespace hc::x509 {

// Fills `record` (all zero on entry) from `crt`, which mbed TLS parsed in place
// from `der` (the record takes that buffer as its raw copy only on success).
// Every pointer but the allocated name records and limbs points into `der`.
// `sigArc` is the accepted last arc of the signature OID.  Returns 0, or
// 1 when out of memory (the record then owns what was allocated so far, and
// ReleaseRecord frees it; `der` stays the caller's).
int32_t FillRecord(x509_cert& record, const mbedtls_x509_crt& crt, unsigned char* der,
                   std::size_t derLen, int32_t sigArc);

}  // namespace hc::x509
