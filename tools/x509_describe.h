// SPDX-License-Identifier: Apache-2.0
// Text for the x509 command and its self-test: result codes of x509parse_crt
// and the fields of a parsed record.
#pragma once

#include <cstdint>
#include <string>

#include "hostcrypt/hostcrypt.h"

namespace tool::x509 {

// "-0x1A0 (unsupported signature algorithm)", "-0x2E (invalid PEM: Base64: invalid character)", ...
std::string DescribeResult(int32_t rc);
// "C=DE, O=Example, CN=Root": the attributes in certificate order.
std::string NameText(const x509_name& first);
// "2011-05-05 09:37:37 UTC"
std::string TimeText(const x509_time& t);
// Serial as colon-separated hex bytes.
std::string SerialText(const x509_buf& serial);
// Number of bits of the modulus.
int KeyBits(const rsa_context& rsa);
// "sha256WithRSAEncryption" for sig_alg 11, ...
std::string SignatureName(int32_t sigAlg);

}  // namespace tool::x509
