// SPDX-License-Identifier: Apache-2.0
// Key files of the sm2 command.  Besides the library's own layouts (a private
// key of 32 bytes, a public key of 64 bytes X || Y, as hex or raw bytes), keys
// come in the forms other tools write, as PEM or DER:
//   private  PKCS#8 PrivateKeyInfo ("PRIVATE KEY"), SEC 1 ECPrivateKey
//            ("EC PRIVATE KEY", also labelled "SM2 PRIVATE KEY")
//   public   SubjectPublicKeyInfo ("PUBLIC KEY"), the key of an X.509
//            certificate ("CERTIFICATE"), or the public half carried in a
//            private key file
// The curve must be SM2 (OID 1.2.156.10197.1.301), named either as the
// parameter of id-ecPublicKey or as the algorithm itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {
namespace sm2 {

// `value` is the key as hex on the command line, or the name of a file.
// False with a one-line `error` for anything that is not an SM2 key.
bool LoadPrivateKey(const std::string& value, uint8_t d[32], std::string& error);
bool LoadPublicKey(const std::string& value, uint8_t xy[64], std::string& error);

// The same on the bytes of a file already read; `name` labels the errors.
bool PrivateKeyFromFile(const std::string& name, const std::vector<uint8_t>& content, uint8_t d[32],
                        std::string& error);
bool PublicKeyFromFile(const std::string& name, const std::vector<uint8_t>& content, uint8_t xy[64],
                       std::string& error);

// The public point d*G of a private key (X || Y); false when d is 0 or not
// below the group order.
bool PublicKeyOf(const uint8_t d[32], uint8_t xy[64]);

// PKCS#8 "PRIVATE KEY" (with the public key inside, as OpenSSL writes it) and
// SubjectPublicKeyInfo "PUBLIC KEY" PEM texts.
bool PrivateKeyPem(const uint8_t d[32], const uint8_t xy[64], std::string& pem);
bool PublicKeyPem(const uint8_t xy[64], std::string& pem);

}  // namespace sm2
}  // namespace tool
