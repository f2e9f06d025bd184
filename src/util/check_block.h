// SPDX-License-Identifier: Apache-2.0
// The fixed block that the key checks sign and recover (Ex_RsaCheckKeyPair,
// test_sm2): the DER DigestInfo prefix of PKCS #1 for SHA-1 followed by
// SHA-1("abc") (FIPS 180-2) standing in for a digest.
#pragma once

#include <cstdint>

namespace hc {

inline constexpr uint8_t kCheckBlock[35] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03,
                                            0x02, 0x1a, 0x05, 0x00, 0x04, 0x14, 0xa9, 0x99, 0x3e,
                                            0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e, 0x25, 0x71,
                                            0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};

}  // namespace hc
