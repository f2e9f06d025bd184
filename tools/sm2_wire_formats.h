// SPDX-License-Identifier: Apache-2.0
// The DER forms of SM2 signatures and ciphertexts that other tools exchange,
// beside the library's fixed layouts:
//   signature   r || s (64 bytes)          <->  SEQUENCE { r INTEGER, s INTEGER }
//   ciphertext  C1 || C2 || C3 (len + 97)  <->  SEQUENCE { x INTEGER, y INTEGER,
//               hash OCTET STRING (C3), ciphertext OCTET STRING (C2) }
// (GM/T 0009; the order OpenSSL writes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {
namespace sm2 {

std::vector<uint8_t> SignatureToDer(const uint8_t rs[64]);
// Accepts the 64-byte r || s layout or a DER signature (detected by its form)
// and writes r || s; false with `error` set for anything else.
bool SignatureFromBytes(const std::vector<uint8_t>& in, uint8_t rs[64], std::string& error);

// `c1c2c3` is the library's layout (at least 97 bytes).
std::vector<uint8_t> CiphertextToDer(const std::vector<uint8_t>& c1c2c3);
// Accepts C1 || C2 || C3 or the DER form (a DER SEQUENCE starts with 0x30,
// C1 with 0x04) and writes C1 || C2 || C3; false with `error` set otherwise.
bool CiphertextFromBytes(const std::vector<uint8_t>& in, std::vector<uint8_t>& c1c2c3,
                         std::string& error);

}  // namespace sm2
}  // namespace tool
