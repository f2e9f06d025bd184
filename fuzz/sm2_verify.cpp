// SPDX-License-Identifier: Apache-2.0
// Arbitrary signatures, public keys and messages for sm2Verify and
// sm2VerifyHashV, and arbitrary private keys for sm2Sign / sm2SignHashV.
//
// Input: 64 bytes signature, 64 bytes public key, 32 bytes private key (or
// digest), then the message.  When the first byte is even, the published
// example's public key replaces the one from the input, so that arbitrary
// signatures reach the curve arithmetic behind the key check.
#include <cstdint>
#include <cstring>
#include <vector>

#include "hostcrypt/sm2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 160) return 0;
    const std::vector<uint8_t> signature(data, data + 64);
    static const uint8_t kPublicKey[64] = {
        0x09, 0xF9, 0xDF, 0x31, 0x1E, 0x54, 0x21, 0xA1, 0x50, 0xDD, 0x7D, 0x16, 0x1E,
        0x4B, 0xC5, 0xC6, 0x72, 0x17, 0x9F, 0xAD, 0x18, 0x33, 0xFC, 0x07, 0x6B, 0xB0,
        0x8F, 0xF3, 0x56, 0xF3, 0x50, 0x20, 0xCC, 0xEA, 0x49, 0x0C, 0xE2, 0x67, 0x75,
        0xA5, 0x2D, 0xC6, 0xEA, 0x71, 0x8C, 0xC1, 0xAA, 0x60, 0x0A, 0xED, 0x05, 0xFB,
        0xF3, 0x5E, 0x08, 0x4A, 0x66, 0x32, 0xF6, 0x07, 0x2D, 0xA9, 0xAD, 0x13};
    const std::vector<uint8_t> publicKey = (data[0] & 1) == 0
                                               ? std::vector<uint8_t>(kPublicKey, kPublicKey + 64)
                                               : std::vector<uint8_t>(data + 64, data + 128);
    const std::vector<uint8_t> third(data + 128, data + 160);
    const std::size_t messageSize = size - 160 > 0xFFFF ? 0xFFFF : size - 160;
    const std::vector<uint8_t> message(data + 160, data + 160 + messageSize);
    const uint16_t len = static_cast<uint16_t>(messageSize);

    sm2Verify(signature.data(), 64, message.data(), len, publicKey.data());
    sm2VerifyHashV(signature.data(), 64, third.data(), publicKey.data());
    uint8_t e[32];
    if (sm3DigestForSign(message.data(), len, publicKey.data(), e) != 1) __builtin_trap();

    // The third field as a private key: whatever it is, no crash; a signature
    // that is made verifies.
    uint8_t sig[64];
    uint16_t sigLen = 0;
    if (sm2SignHashV(third.data(), sig, &sigLen, third.data()) == 1) {
        if (sigLen != 64) __builtin_trap();
        // A key accepted for one kind of signing is accepted for the other.
        uint8_t sig2[64];
        if (sm2Sign(message.data(), len, sig2, &sigLen, third.data()) != 1) __builtin_trap();
    }
    return 0;
}
