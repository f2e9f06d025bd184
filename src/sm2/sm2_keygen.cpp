// SPDX-License-Identifier: Apache-2.0
// SM2 key-pair generation, the key-pair check and the self-test.
#include <cstring>

#include "hostcrypt/sm2.h"
#include "sm2/private_key.h"
#include "sm2/scalar_draw.h"
#include "util/check_block.h"
#include "util/declassify.h"
#include "util/wipe.h"

namespace hc {
namespace {

// The probe of sm2Check: the DER DigestInfo prefix of PKCS #1 for MD5 and a
// fixed 16-byte digest value.
const uint8_t kCheckProbe[34] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                                 0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10,
                                 0x5D, 0x41, 0x40, 0x2A, 0xBC, 0x4B, 0x2A, 0x76, 0xB9,
                                 0x71, 0x9D, 0x91, 0x10, 0x17, 0xC5, 0x92};

bool EncryptionRoundTrip(const uint8_t* publicKey, const uint8_t* privateKey) {
    uint8_t ciphertext[sizeof(kCheckProbe) + SM2_CIPHERTEXT_OVERHEAD];
    uint16_t ciphertextLength = 0;
    if (sm2PubKeyEncrypt(kCheckProbe, sizeof(kCheckProbe), ciphertext, &ciphertextLength,
                         publicKey) != 1 ||
        ciphertextLength != sizeof(ciphertext))
        return false;
    uint8_t plaintext[sizeof(kCheckProbe)];
    uint16_t plaintextLength = 0;
    if (sm2PriKeyDecrypt(ciphertext, ciphertextLength, plaintext, &plaintextLength, privateKey) !=
        1)
        return false;
    if (plaintextLength != sizeof(kCheckProbe)) return false;
    // The plaintext is secret until the verdict: compared without a branch.
    uint8_t diff = 0;
    for (std::size_t i = 0; i < sizeof(kCheckProbe); ++i)
        diff |= static_cast<uint8_t>(plaintext[i] ^ kCheckProbe[i]);
    hc::SecureWipe(plaintext, sizeof(plaintext));
    return hc::DeclassifyValue(diff) == 0;
}

}  // namespace
}  // namespace hc

extern "C" HOSTCRYPT_API int32_t sm2GenerateKey(uint8_t* publicKey, uint8_t* privateKey) {
    if (publicKey == nullptr || privateKey == nullptr) return 0;
    uint8_t d[32];
    if (!hc::Sm2RandomBytes(d, sizeof(d))) return 0;
    // The key's first byte is 0x13, 0x17, 0x1B or 0x1F and its last byte has
    // the bits 0x13 set, so d lies far inside [1, n - 2].
    d[0] = static_cast<uint8_t>((d[0] & 0x0C) | 0x13);
    d[31] = static_cast<uint8_t>(d[31] | 0x13);
    hc::sm2::Sc scalar;
    uint8_t xy[64];
    const bool ok = hc::LoadPrivateScalar(scalar, d);
    if (ok) {
        hc::PublicKeyOf(xy, scalar);
        std::memcpy(publicKey, xy, sizeof(xy));
        std::memcpy(privateKey, d, sizeof(d));
    }
    hc::SecureWipe(&scalar, sizeof(scalar));
    hc::SecureWipe(d, sizeof(d));
    return ok ? 1 : 0;
}

extern "C" HOSTCRYPT_API unsigned char sm2Check(const uint8_t* publicKey,
                                                const uint8_t* privateKey) {
    if (publicKey == nullptr || privateKey == nullptr) return 0;
    return hc::EncryptionRoundTrip(publicKey, privateKey) ? 1 : 0;
}

extern "C" HOSTCRYPT_API int32_t test_sm2(void) {
    uint8_t publicKey[64];
    uint8_t privateKey[32];
    if (sm2GenerateKey(publicKey, privateKey) != 1) return 0;
    // The check block, then zeros up to 1024 bytes.
    uint8_t message[1024];
    std::memset(message, 0, sizeof(message));
    std::memcpy(message, hc::kCheckBlock, sizeof(hc::kCheckBlock));
    uint8_t e[32];
    uint8_t signature[64];
    uint16_t signatureLength = 0;
    const bool ok = sm3DigestForSign(message, sizeof(message), publicKey, e) == 1 &&
                    sm2SignHashV(e, signature, &signatureLength, privateKey) == 1 &&
                    signatureLength == 64 && sm2VerifyHashV(signature, 64, e, publicKey) == 1 &&
                    hc::EncryptionRoundTrip(publicKey, privateKey);
    hc::SecureWipe(privateKey, sizeof(privateKey));
    return ok ? 1 : 0;
}
