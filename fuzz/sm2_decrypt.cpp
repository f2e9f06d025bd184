// SPDX-License-Identifier: Apache-2.0
// Arbitrary ciphertexts (and a private key taken from the input) for
// sm2PriKeyDecrypt and sm2PubKeyDecrypt.
//
// Input: the first byte picks the key (even: a fixed valid key; odd: the next
// 32 input bytes, any value), the rest is the ciphertext.  Every tenth input
// or so is also a ciphertext made by encrypting the tail, so that the fuzzer
// reaches the paths behind a valid C1 and C3.
#include <cstdint>
#include <cstring>
#include <vector>

#include "hostcrypt/sm2.h"

namespace {

const uint8_t kPrivateKey[32] = {0x39, 0x45, 0x20, 0x8F, 0x7B, 0x21, 0x44, 0xB1, 0x3F, 0x36, 0xE3,
                                 0x8A, 0xC6, 0xD3, 0x9F, 0x95, 0x88, 0x93, 0x93, 0x69, 0x28, 0x60,
                                 0xB5, 0x1A, 0x42, 0xFB, 0x81, 0xEF, 0x4D, 0xF7, 0xC5, 0xB8};
const uint8_t kPublicKey[64] = {
    0x09, 0xF9, 0xDF, 0x31, 0x1E, 0x54, 0x21, 0xA1, 0x50, 0xDD, 0x7D, 0x16, 0x1E, 0x4B, 0xC5, 0xC6,
    0x72, 0x17, 0x9F, 0xAD, 0x18, 0x33, 0xFC, 0x07, 0x6B, 0xB0, 0x8F, 0xF3, 0x56, 0xF3, 0x50, 0x20,
    0xCC, 0xEA, 0x49, 0x0C, 0xE2, 0x67, 0x75, 0xA5, 0x2D, 0xC6, 0xEA, 0x71, 0x8C, 0xC1, 0xAA, 0x60,
    0x0A, 0xED, 0x05, 0xFB, 0xF3, 0x5E, 0x08, 0x4A, 0x66, 0x32, 0xF6, 0x07, 0x2D, 0xA9, 0xAD, 0x13};

void DecryptBoth(const uint8_t* ct, std::size_t size, const uint8_t* key) {
    const uint16_t len = size > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(size);
    // Exactly as large as the call may write, so ASan sees any overrun.
    std::vector<uint8_t> out(len >= 97 ? len - 97 : 0);
    uint16_t outLen = 0;
    const int32_t ok = sm2PriKeyDecrypt(ct, len, out.data(), &outLen, key);
    if (ok == 1 && outLen != len - 97) __builtin_trap();
    sm2PubKeyDecrypt(ct, len, out.data(), &outLen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    const uint8_t* key = kPrivateKey;
    if (mode & 1) {
        if (size < 32) return 0;
        key = data;
        data += 32;
        size -= 32;
    }
    // A copy of exactly `size` bytes, so reads past the end are caught.
    std::vector<uint8_t> ct(data, data + size);
    DecryptBoth(ct.data(), ct.size(), key);

    if (mode % 10 == 0 && size <= 4096) {
        std::vector<uint8_t> made(size + 97);
        uint16_t madeLen = 0;
        if (sm2PubKeyEncrypt(ct.data(), static_cast<uint16_t>(size), made.data(), &madeLen,
                             kPublicKey) != 1)
            __builtin_trap();
        std::vector<uint8_t> back(size);
        uint16_t backLen = 0;
        if (sm2PriKeyDecrypt(made.data(), madeLen, back.data(), &backLen, kPrivateKey) != 1 ||
            backLen != size || (size != 0 && std::memcmp(back.data(), ct.data(), size) != 0))
            __builtin_trap();
    }
    return 0;
}
