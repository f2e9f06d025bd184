// SPDX-License-Identifier: Apache-2.0
// The SM2 identity digest Z, the message digest e = SM3(Z || M), and the two
// exports built on them: sm3DigestForSign and _sm3_digestinit.
//
// The hash inputs are streamed into SM3 piece by piece, so neither the
// identity nor the message has a length limit beyond SM3's own.
#include <cstring>

#include "hostcrypt/sm2.h"
#include "sm2/sm2_ops.h"
#include "sm3/sm3.h"
#include "util/wipe.h"

namespace hc {

const uint8_t kSm2DefaultId[16] = {'1', '2', '3', '4', '5', '6', '7', '8',
                                   '1', '2', '3', '4', '5', '6', '7', '8'};

const uint8_t kSm2CurveZBytes[128] = {
    // a
    0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC,
    // b
    0x28, 0xE9, 0xFA, 0x9E, 0x9D, 0x9F, 0x5E, 0x34, 0x4D, 0x5A, 0x9E, 0x4B, 0xCF, 0x65, 0x09, 0xA7,
    0xF3, 0x97, 0x89, 0xF5, 0x15, 0xAB, 0x8F, 0x92, 0xDD, 0xBC, 0xBD, 0x41, 0x4D, 0x94, 0x0E, 0x93,
    // xG
    0x32, 0xC4, 0xAE, 0x2C, 0x1F, 0x19, 0x81, 0x19, 0x5F, 0x99, 0x04, 0x46, 0x6A, 0x39, 0xC9, 0x94,
    0x8F, 0xE3, 0x0B, 0xBF, 0xF2, 0x66, 0x0B, 0xE1, 0x71, 0x5A, 0x45, 0x89, 0x33, 0x4C, 0x74, 0xC7,
    // yG
    0xBC, 0x37, 0x36, 0xA2, 0xF4, 0xF6, 0x77, 0x9C, 0x59, 0xBD, 0xCE, 0xE3, 0x6B, 0x69, 0x21, 0x53,
    0xD0, 0xA9, 0x87, 0x7C, 0xC6, 0x2A, 0x47, 0x40, 0x02, 0xDF, 0x32, 0xE5, 0x21, 0x39, 0xF0, 0xA0};

bool sm2_z_digest(const uint8_t* id, uint32_t idLength, const uint8_t* x, uint32_t xLength,
                  const uint8_t* y, uint32_t yLength, uint8_t z[32]) {
    // ENTL is the identity's length in bits in 16 bits.
    if (idLength > 0xFFFFu / 8) return false;
    const uint64_t total = 2 + uint64_t{idLength} + sizeof(kSm2CurveZBytes) + xLength + yLength;
    if (total > kSm3MaxMessageBytes) return false;
    const uint32_t bits = idLength * 8;
    const uint8_t entl[2] = {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
    sm3_context ctx;
    sm3_start(&ctx);
    sm3_absorb(&ctx, entl, 2);
    if (idLength != 0) sm3_absorb(&ctx, id, idLength);
    sm3_absorb(&ctx, kSm2CurveZBytes, sizeof(kSm2CurveZBytes));
    if (xLength != 0) sm3_absorb(&ctx, x, xLength);
    if (yLength != 0) sm3_absorb(&ctx, y, yLength);
    sm3_finish(&ctx, z);
    return true;
}

bool Sm2MessageDigest(const uint8_t publicKey[64], const uint8_t* message, uint32_t length,
                      uint8_t e[32]) {
    if (length > kSm3MaxMessageBytes - 32) return false;
    uint8_t z[32];
    if (!sm2_z_digest(kSm2DefaultId, sizeof(kSm2DefaultId), publicKey, 32, publicKey + 32, 32, z))
        return false;
    sm3_context ctx;
    sm3_start(&ctx);
    sm3_absorb(&ctx, z, 32);
    if (length != 0) sm3_absorb(&ctx, message, length);
    sm3_finish(&ctx, e);
    return true;
}

}  // namespace hc

extern "C" HOSTCRYPT_API unsigned char sm3DigestForSign(const uint8_t* message, uint32_t length,
                                                        const uint8_t* publicKey, uint8_t* digest) {
    if ((message == nullptr && length != 0) || publicKey == nullptr || digest == nullptr) return 0;
    return hc::Sm2MessageDigest(publicKey, message, length, digest) ? 1 : 0;
}

extern "C" HOSTCRYPT_API CSP_RV _sm3_digestinit(const uint8_t* id, uint32_t idLength,
                                                const uint8_t* x, uint32_t xLength,
                                                const uint8_t* y, uint32_t yLength,
                                                sm3_context* ctx) {
    if (ctx == nullptr || (id == nullptr && idLength != 0) || (x == nullptr && xLength != 0) ||
        (y == nullptr && yLength != 0))
        return CKR_ARGUMENTS_BAD;
    uint8_t z[32];
    if (!hc::sm2_z_digest(id, idLength, x, xLength, y, yLength, z)) return CKR_ARGUMENTS_BAD;
    // Z waits in the block, not yet compressed: state = IV, bit_count = 0,
    // block_used = 32.  The rest of the block is zeroed rather than left
    // with whatever the caller's memory held.
    sm3_context started;
    std::memset(&started, 0, sizeof(started));
    hc::sm3_start(&started);
    hc::sm3_absorb(&started, z, 32);
    std::memcpy(ctx, &started, sizeof(started));
    return CKR_OK;
}
