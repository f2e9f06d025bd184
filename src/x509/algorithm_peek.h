// SPDX-License-Identifier: Apache-2.0
// A light walk over a certificate's skeleton that finds the two algorithm
// OIDs this library restricts: the signature algorithm inside the
// to-be-signed part and the public key algorithm.  It lets the restrictions
// apply at their place in the parse order even when mbed TLS stopped at a
// later field.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hc::x509 {

struct AlgorithmOids {
    const uint8_t* signature = nullptr;  // OID contents, or null when not reached
    std::size_t signatureLen = 0;
    const uint8_t* publicKey = nullptr;  // OID contents, or null when not reached
    std::size_t publicKeyLen = 0;
};

AlgorithmOids PeekAlgorithmOids(const uint8_t* der, std::size_t len);

// The last arc of an accepted PKCS#1 signature OID (1.2.840.113549.1.1.x with
// x in 2, 3, 4, 5, 11, 12, 13, 14), or 0 for any other OID.
int32_t Pkcs1SignatureArc(const uint8_t* oid, std::size_t len);

// True for rsaEncryption (1.2.840.113549.1.1.1).
bool IsRsaEncryption(const uint8_t* oid, std::size_t len);

}  // namespace hc::x509
