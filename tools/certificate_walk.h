// SPDX-License-Identifier: Apache-2.0
// The fields of an X.509 certificate that the x509 command shows, read by
// the tool itself from the DER: for certificates whose algorithms
// x509parse_crt does not take (SM2, ECDSA, EdDSA), so that a bundle is
// listed whole.  Nothing is verified.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostcrypt/hostcrypt.h"

namespace tool::x509 {

struct CertificateFacts {
    int version = 0;
    std::vector<uint8_t> serial;
    std::string issuer, subject;  // as NameText writes them
    x509_time validFrom{}, validTo{};
    std::string keyAlgorithm;        // "SM2", "EC secp384r1", "RSA", "Ed25519", or a dotted OID
    std::string signatureAlgorithm;  // "SM2 with SM3", "ECDSA with SHA256", ... or a dotted OID
    bool sm2Key = false;
    uint8_t sm2Public[64] = {};  // X || Y when sm2Key
};

// False with `error` set when `der` is not one whole, well-formed certificate.
bool WalkCertificate(const std::vector<uint8_t>& der, CertificateFacts& facts, std::string& error);

}  // namespace tool::x509
