// SPDX-License-Identifier: Apache-2.0
// Key files of the rsa command: PEM or DER keys (PKCS#1 and PKCS#8, through
// mbed TLS's pk module) and the library's raw 1860-byte key-pair record.
#pragma once

#include <string>
#include <vector>

#include "hostcrypt/hostcrypt.h"

namespace tool {
namespace rsa {

enum class KeyFormat { kPkcs1Pem, kPkcs8Pem, kPublicPem, kRecord };

// Parses "pem" (PKCS#1), "pkcs8", "public" or "record"; false for anything else.
bool ParseKeyFormat(const std::string& name, KeyFormat& format);

// Reads a key file: a record of exactly 1860 bytes, else a private key (PEM
// or DER, PKCS#1 or PKCS#8, unencrypted), else a public key.  `isPrivate`
// says whether private components are present.
bool LoadKey(const std::string& path, CSP_RSA_KEY_PAIR& kp, bool& isPrivate, std::string& error);

// Writes the key in `format` (a public-key PEM needs only n and e).
bool SaveKey(const std::string& path, const CSP_RSA_KEY_PAIR& kp, KeyFormat format,
             std::string& error);

}  // namespace rsa
}  // namespace tool
