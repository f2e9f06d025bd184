// SPDX-License-Identifier: Apache-2.0
// Arbitrary key-pair records and inputs through every RSA entry point:
// init + sign / verify / encrypt / decrypt on handles, and the single calls.
//
// Input layout: a CSP_RSA_KEY_PAIR (1860 bytes, zero-filled when the input is
// shorter), one byte choosing the operation, one choosing the mechanism, then
// the data (the first k bytes of it double as a signature).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hostcrypt/hostcrypt.h"

namespace {

const uint32_t kMechanisms[] = {CKM_RSA_PKCS,
                                CKM_RSA_X_509,
                                CKM_MD2_RSA_PKCS,
                                CKM_MD5_RSA_PKCS,
                                CKM_SHA1_RSA_PKCS,
                                CKM_SHA256_RSA_PKCS,
                                CKM_SHA384_RSA_PKCS,
                                CKM_SHA512_RSA_PKCS,
                                0x2,
                                CKM_RSA_PKCS_KEY_PAIR_GEN};

// Asks for the length first, then calls with a buffer of exactly that size
// (so that AddressSanitizer sees any write beyond what was announced).
template <typename Call>
void WithAnnouncedBuffer(Call call) {
    uint32_t len = 0;
    if (call(nullptr, &len) != CKR_OK || len > (1u << 20)) return;
    std::vector<uint8_t> out(len == 0 ? 1 : len);
    call(out.data(), &len);
}

void HandleOperations(const CSP_RSA_KEY_PAIR& kp, uint8_t op, uint32_t mechanism,
                      const uint8_t* data, uint32_t len) {
    CSP_HANDLE h = 0;
    if (Ex_SetKeyPair(&kp, &h) != CKR_OK) return;
    CSP_CK_MECHANISM m = {mechanism, nullptr, 0};
    const uint32_t half = len / 2;
    switch (op % 6) {
        case 0:
            if (Ex_SignInit(&m, h) == CKR_OK)
                WithAnnouncedBuffer(
                    [&](uint8_t* o, uint32_t* l) { return Ex_Sign(h, data, len, o, l); });
            break;
        case 1:
            if (Ex_SignInit(&m, h) == CKR_OK) {
                Ex_SignUpdate(h, data, half);
                Ex_SignUpdate(h, data + half, len - half);
                WithAnnouncedBuffer([&](uint8_t* o, uint32_t* l) { return Ex_SignFinal(h, o, l); });
            }
            break;
        case 2:
            if (Ex_VerifyInit(&m, h) == CKR_OK) Ex_Verify(h, data + half, len - half, data, half);
            break;
        case 3:
            if (Ex_VerifyInit(&m, h) == CKR_OK) {
                Ex_VerifyUpdate(h, data + half, len - half);
                Ex_VerifyFinal(h, data, half);
            }
            break;
        case 4:
            if (Ex_EncryptInit(&m, h) == CKR_OK)
                WithAnnouncedBuffer(
                    [&](uint8_t* o, uint32_t* l) { return Ex_Encrypt(h, data, len, o, l); });
            break;
        default:
            if (Ex_DecryptInit(&m, h) == CKR_OK) {
                uint32_t cap = 0;
                if (Ex_Decrypt(h, data, len, nullptr, &cap) == CKR_OK && cap <= (1u << 20)) {
                    std::vector<uint8_t> out(cap == 0 ? 1 : cap);
                    Ex_Decrypt(h, data, len, out.data(), &cap);
                }
            }
            break;
    }
    Ex_DelKey(h);
}

void SingleCalls(const CSP_RSA_KEY_PAIR& kp, uint8_t op, const uint8_t* data, uint32_t len) {
    // The components in the record's own fields (260 bytes each, wider than
    // any width the calls read); bits straight from the record.
    const auto bits = static_cast<int32_t>(kp.bits);
    uint8_t out[8 * 260];
    uint32_t outLen = sizeof out;
    switch (op % 5) {
        case 0:
            Ex_RsaPriKeyEncry(bits, kp.modulus, kp.privateExponent, kp.prime1, kp.prime2,
                              kp.exponent1, kp.exponent2, kp.coefficient, data, len, out, &outLen);
            break;
        case 1:
            if (len <= 4 * 256)
                Ex_RsaPriKeyDecry(bits, kp.modulus, kp.privateExponent, kp.prime1, kp.prime2,
                                  kp.exponent1, kp.exponent2, kp.coefficient, data, len, out,
                                  &outLen);
            break;
        case 2:
            Ex_RsaPriKeyDecryEx(bits, kp.modulus, kp.privateExponent, kp.prime1, kp.prime2,
                                kp.exponent1, kp.exponent2, kp.coefficient, data, len, out,
                                &outLen);
            break;
        case 3:
            if (len <= 4 * 245)
                Ex_RsaPubKeyEncry(bits, kp.modulus, kp.publicExponent, data, len, out, &outLen);
            break;
        default: {
            uint8_t signature[256] = {};
            std::memcpy(signature, data, len < sizeof signature ? len : sizeof signature);
            Ex_RsaPubKeyDecry(bits, kp.modulus, kp.publicExponent, signature, len, out, &outLen);
            Ex_RsaCheckKeyPair(&kp);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, std::size_t size) {
    CSP_RSA_KEY_PAIR kp;
    std::memset(&kp, 0, sizeof kp);
    std::memcpy(&kp, input, size < sizeof kp ? size : sizeof kp);
    if (size < sizeof kp + 2) return 0;
    const uint8_t op = input[sizeof kp];
    const uint32_t mechanism =
        kMechanisms[input[sizeof kp + 1] % (sizeof kMechanisms / sizeof kMechanisms[0])];
    const uint8_t* data = input + sizeof kp + 2;
    const auto len = static_cast<uint32_t>(size - sizeof kp - 2);
    if (op & 0x80)
        SingleCalls(kp, op, data, len);
    else
        HandleOperations(kp, op, mechanism, data, len);
    return 0;
}
