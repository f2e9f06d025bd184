// SPDX-License-Identifier: Apache-2.0
// Known-answer self-tests of the symmetric ciphers, random bytes and the
// triple-DES exports, through the public calls.
#include <cstring>
#include <string>
#include <vector>

#include "hostcrypt/hostcrypt.h"
#include "tool.h"

namespace tool {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const char* text) {
    Bytes b;
    ParseHex(text, b);
    return b;
}

// Encrypts and decrypts `plain` through the handle calls and compares.
bool KnownAnswer(uint32_t keyGen, uint32_t mechanism, const char* key, const Bytes& param,
                 const char* plain, const char* cipher, std::string& detail) {
    CSP_CK_MECHANISM gen{keyGen, nullptr, 0};
    CSP_HANDLE h = 0;
    if (Ex_GenKey(&gen, &h, 0) != CKR_OK) {
        detail = "key generation failed";
        return false;
    }
    Bytes k = Hex(key), p = Hex(plain), want = Hex(cipher), prm = param;
    CSP_KEY_VALUE kv{k.data(), static_cast<uint32_t>(k.size())};
    CSP_CK_MECHANISM m{mechanism, prm.empty() ? nullptr : prm.data(),
                       static_cast<uint32_t>(prm.size())};
    Bytes ct(p.size() + 32), back(p.size() + 32);
    uint32_t ctLen = static_cast<uint32_t>(ct.size()), backLen = static_cast<uint32_t>(back.size());
    const bool ok =
        Ex_SetKey(h, &kv) == CKR_OK && Ex_EncryptInit(&m, h) == CKR_OK &&
        Ex_Encrypt(h, p.data(), static_cast<uint32_t>(p.size()), ct.data(), &ctLen) == CKR_OK &&
        Ex_DecryptInit(&m, h) == CKR_OK &&
        Ex_Decrypt(h, ct.data(), ctLen, back.data(), &backLen) == CKR_OK;
    Ex_DelKey(h);
    ct.resize(ok ? ctLen : 0);
    back.resize(ok ? backLen : 0);
    if (!ok) {
        detail = "a call failed";
        return false;
    }
    if (ct != want) {
        detail = "got " + ToHex(ct);
        return false;
    }
    if (back != p) {
        detail = "decryption does not invert";
        return false;
    }
    return true;
}

Bytes Rc2Param(uint32_t bits) {
    Bytes p(4);
    std::memcpy(p.data(), &bits, 4);
    return p;
}

bool AesTest(std::string& d) {  // FIPS-197 C.1, SP 800-38A F.2.1 (first block)
    return KnownAnswer(CKM_AES_KEY_GEN, CKM_AES_ECB, "000102030405060708090a0b0c0d0e0f", {},
                       "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a", d) &&
           KnownAnswer(CKM_AES_KEY_GEN, CKM_AES_CBC, "2b7e151628aed2a6abf7158809cf4f3c",
                       Hex("000102030405060708090a0b0c0d0e0f"), "6bc1bee22e409f96e93d7e117393172a",
                       "7649abac8119b246cee98e9b12e9197d", d);
}
bool DesTest(std::string& d) {  // SP 800-20 Table A.1
    return KnownAnswer(CKM_DES_KEY_GEN, CKM_DES_ECB, "0101010101010101", {}, "8000000000000000",
                       "95f8a5e5dd31d900", d);
}
bool TripleDesTest(std::string& d) {  // SP 800-67 Appendix B
    return KnownAnswer(CKM_DES3_KEY_GEN, CKM_DES3_ECB,
                       "0123456789abcdef23456789abcdef01456789abcdef0123", {},
                       "54686520717566636b2062726f776e20666f78206a756d70",
                       "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900", d);
}
bool Rc2Test(std::string& d) {  // RFC 2268 section 5
    return KnownAnswer(CKM_RC2_KEY_GEN, CKM_RC2_ECB, "88bca90e90875a7f0f79c384627bafb2",
                       Rc2Param(128), "0000000000000000", "2269552ab0f85ca6", d);
}
bool Rc4Test(std::string& d) {  // RFC 6229, 40-bit key, offset 0
    return KnownAnswer(CKM_RC4_KEY_GEN, CKM_RC4, "0102030405", {},
                       "00000000000000000000000000000000", "b2396305f03dc027ccc3524a0a1118a8", d);
}
bool TripleDesExportTest(std::string& d) {
    const Bytes key = Hex("0123456789abcdef23456789abcdef01456789abcdef0123");
    const Bytes plain = Hex("54686520717566636b2062726f776e20666f78206a756d70");
    Bytes ct(24), back(24);
    uint32_t len = 24, backLen = 0;
    if (Ex_3DES_ECB_Encry(key.data(), plain.data(), 24, ct.data(), &len) != 1 ||
        Ex_3DES_ECB_Decry(key.data(), ct.data(), 24, back.data(), &backLen) != 1) {
        d = "a call failed";
        return false;
    }
    if (ToHex(ct) != "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900" || back != plain) {
        d = "got " + ToHex(ct);
        return false;
    }
    return true;
}
bool RandomTest(std::string& d) {
    Bytes a(32), b(32);
    if (Ex_GenRandomBytes(a.data(), 32) != CKR_OK || Ex_GenRandomBytes(b.data(), 32) != CKR_OK) {
        d = "the generator failed";
        return false;
    }
    if (a == b || a == Bytes(32, 0)) {
        d = "repeated output";
        return false;
    }
    return true;
}

const SelfTestRegistration kAes({200, "AES", AesTest});
const SelfTestRegistration kDes({210, "DES", DesTest});
const SelfTestRegistration kDes3({220, "Triple DES", TripleDesTest});
const SelfTestRegistration kRc2({230, "RC2", Rc2Test});
const SelfTestRegistration kRc4({240, "RC4", Rc4Test});
const SelfTestRegistration kDes3Export({250, "Triple DES ECB export", TripleDesExportTest});
const SelfTestRegistration kRandom({290, "Random bytes", RandomTest});

}  // namespace
}  // namespace tool
