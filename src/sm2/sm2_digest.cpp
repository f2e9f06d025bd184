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

bool sm2_z_digest(const ec_param* curve, const uint8_t* id, uint32_t idLength, const uint8_t* x,
                  uint32_t xLength, const uint8_t* y, uint32_t yLength, uint8_t z[32]) {
    // ENTL is the identity's length in bits in 16 bits.
    if (idLength > 0xFFFFu / 8) return false;
    const uint64_t total = 2 + uint64_t{idLength} + sizeof(curve->curve_bytes) + xLength + yLength;
    if (total > kSm3MaxMessageBytes) return false;
    const uint32_t bits = idLength * 8;
    const uint8_t entl[2] = {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
    sm3_context ctx;
    sm3_start(&ctx);
    sm3_absorb(&ctx, entl, 2);
    if (idLength != 0) sm3_absorb(&ctx, id, idLength);
    sm3_absorb(&ctx, curve->curve_bytes, sizeof(curve->curve_bytes));
    if (xLength != 0) sm3_absorb(&ctx, x, xLength);
    if (yLength != 0) sm3_absorb(&ctx, y, yLength);
    sm3_finish(&ctx, z);
    return true;
}

bool sm2_message_digest(const ec_param* curve, const uint8_t publicKey[64], const uint8_t* message,
                        uint32_t length, uint8_t e[32]) {
    if (length > kSm3MaxMessageBytes - 32) return false;
    uint8_t z[32];
    if (!sm2_z_digest(curve, kSm2DefaultId, sizeof(kSm2DefaultId), publicKey, 32, publicKey + 32,
                      32, z))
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
    const hc::ec_param* curve = hc::sm2_shared_curve();
    if (curve == nullptr) return 0;
    return hc::sm2_message_digest(curve, publicKey, message, length, digest) ? 1 : 0;
}

extern "C" HOSTCRYPT_API CSP_RV _sm3_digestinit(const uint8_t* id, uint32_t idLength,
                                                const uint8_t* x, uint32_t xLength,
                                                const uint8_t* y, uint32_t yLength,
                                                sm3_context* ctx) {
    if (ctx == nullptr || (id == nullptr && idLength != 0) || (x == nullptr && xLength != 0) ||
        (y == nullptr && yLength != 0))
        return CKR_ARGUMENTS_BAD;
    const hc::ec_param* curve = hc::sm2_shared_curve();
    if (curve == nullptr) return CKR_GENERAL_ERROR;
    uint8_t z[32];
    if (!hc::sm2_z_digest(curve, id, idLength, x, xLength, y, yLength, z)) return CKR_ARGUMENTS_BAD;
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
