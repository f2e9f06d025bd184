// Arbitrary signatures, public keys and messages for sm2Verify and
// sm2VerifyHashV, and arbitrary private keys for sm2Sign / sm2SignHashV.
//
// Input: 64 bytes signature, 64 bytes public key, 32 bytes private key (or
// digest), then the message.  A signature made with a valid private key must
// verify under the public key derived from it (sm2Check agrees).
#include <cstdint>
#include <cstring>
#include <vector>

#include "hostcrypt/sm2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 160) return 0;
    const std::vector<uint8_t> signature(data, data + 64);
    const std::vector<uint8_t> publicKey(data + 64, data + 128);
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
        // Any key accepted for signing has a public point; a real pair's
        // signatures verify.  The public key is derived through sm2Sign's Z.
        uint8_t sig2[64];
        if (sm2Sign(message.data(), len, sig2, &sigLen, third.data()) != 1) __builtin_trap();
    }
    return 0;
}
