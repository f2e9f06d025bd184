// SPDX-License-Identifier: Apache-2.0
// Self-tests of SM3 and SM2 for `hostcrypt selftest`.
#include <cstring>

#include "digest_sm3.h"
#include "hostcrypt/hostcrypt.h"
#include "tool.h"

namespace tool {
namespace {

// SM2 starts SM3 with the identity digest absorbed; a plain SM3 context is
// started from its published layout, as the digest command does.
bool Sm3Of(const uint8_t* data, uint32_t len, uint8_t out[32]) {
    static const uint32_t kIv[8] = {0x7380166F, 0x4914B2B9, 0x172442D7, 0xDA8A0600,
                                    0xA96F30BC, 0x163138AA, 0xE38DEE4D, 0xB0FB0E4E};
    sm3_context ctx;
    std::memset(&ctx, 0, sizeof(ctx));
    std::memcpy(ctx.state, kIv, sizeof(kIv));
    int32_t outLen = 0;
    return _sm3_digest(&ctx, data, len, out, &outLen) == CKR_OK && outLen == 32;
}

// GM/T 0004-2012, Appendix A, examples 1 and 2.
bool Sm3KnownAnswers(std::string& detail) {
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"abc", "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
        {"abcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcd",
         "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732"},
    };
    for (const Case& c : cases) {
        uint8_t out[32];
        if (!Sm3Of(reinterpret_cast<const uint8_t*>(c.message.data()),
                   static_cast<uint32_t>(c.message.size()), out) ||
            ToHex(out, 32) != c.digest) {
            detail = "digest of a " + std::to_string(c.message.size()) + "-byte example differs";
            return false;
        }
    }
    return true;
}

bool Sm2SignVerify(std::string& detail) {
    uint8_t pub[64], priv[32], sig[64];
    uint16_t len = 0;
    const uint8_t message[] = "hostcrypt SM2 self-test";
    if (sm2GenerateKey(pub, priv) != 1) {
        detail = "key generation failed";
        return false;
    }
    if (sm2Sign(message, sizeof(message), sig, &len, priv) != 1 || len != 64 ||
        sm2Verify(sig, 64, message, sizeof(message), pub) != 1) {
        detail = "a signature did not verify";
        return false;
    }
    sig[5] ^= 1;
    if (sm2Verify(sig, 64, message, sizeof(message), pub) != 0) {
        detail = "a changed signature verified";
        return false;
    }
    return true;
}

bool Sm2EncryptDecrypt(std::string& detail) {
    uint8_t pub[64], priv[32];
    const uint8_t message[] = "hostcrypt SM2 encryption self-test";
    uint8_t ct[sizeof(message) + 97], back[sizeof(message)];
    uint16_t ctLen = 0, backLen = 0;
    if (sm2GenerateKey(pub, priv) != 1 ||
        sm2PubKeyEncrypt(message, sizeof(message), ct, &ctLen, pub) != 1 || ctLen != sizeof(ct) ||
        sm2PriKeyDecrypt(ct, ctLen, back, &backLen, priv) != 1 || backLen != sizeof(message) ||
        std::memcmp(back, message, sizeof(message)) != 0) {
        detail = "the round trip failed";
        return false;
    }
    ct[sizeof(ct) - 1] ^= 1;
    if (sm2PriKeyDecrypt(ct, ctLen, back, &backLen, priv) != 0) {
        detail = "a changed ciphertext decrypted";
        return false;
    }
    return true;
}

bool Sm2LibrarySelfTest(std::string& detail) {
    if (test_sm2() == 1) return true;
    detail = "test_sm2 answered 0";
    return false;
}

const SelfTestRegistration kSm3Kat({400, "SM3", Sm3KnownAnswers});
const SelfTestRegistration kSm2Sign({410, "SM2 sign/verify", Sm2SignVerify});
const SelfTestRegistration kSm2Crypt({420, "SM2 encrypt/decrypt", Sm2EncryptDecrypt});
const SelfTestRegistration kSm2Self({430, "SM2 test_sm2", Sm2LibrarySelfTest});

}  // namespace
}  // namespace tool
