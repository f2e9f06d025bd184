// SPDX-License-Identifier: Apache-2.0
// The digest-with-RSA mechanisms: the digest each one runs and the DER
// DigestInfo prefix its digest is wrapped in (RFC 8017, section 9.2, note 1).
#pragma once

#include <cstdint>

namespace hc {
namespace rsa {

struct DigestSignMechanism {
    uint32_t signMechanism;    // e.g. CKM_SHA256_RSA_PKCS
    uint32_t digestMechanism;  // e.g. CKM_SHA256
    const uint8_t* prefix;
    uint32_t prefixLen;
    uint32_t digestLen;
};

// The longest DigestInfo: SHA-512, 19 + 64 bytes.
constexpr uint32_t kMaxDigestInfoLen = 83;

// The entry of a digest-with-RSA mechanism, or null for any other number.
const DigestSignMechanism* FindDigestSignMechanism(uint32_t mechanism);

}  // namespace rsa
}  // namespace hc
