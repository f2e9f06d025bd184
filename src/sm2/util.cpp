#include "sm2/util.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>

#include "sm3/sm3.h"
#include "util/openssl_context.h"
#include "util/wipe.h"

namespace hc {

const uint8_t kSm2OrderBytes[32] = {
    0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x72, 0x03, 0xDF, 0x6B, 0x21, 0xC6, 0x05, 0x2B, 0x53, 0xBB, 0xF4, 0x09, 0x39, 0xD5, 0x41, 0x23};

void bytes_to_hex(char dest[65], const uint8_t src[32]) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < 32; ++i) {
        dest[2 * i] = kDigits[src[i] >> 4];
        dest[2 * i + 1] = kDigits[src[i] & 15];
    }
    dest[64] = '\0';
}

int bn_to_fixed(int width, const BIGNUM* number, uint8_t* dest) {
    if (width < 0 || width > 64) return 0;
    const int bytes = BN_num_bytes(number);
    if (bytes > width) return 0;
    // BN_bn2binpad writes leading zeros itself and does not branch on the value.
    if (BN_bn2binpad(number, dest, width) != width) return 0;
    return bytes;
}

bool bn_write_fixed32(const BIGNUM* number, uint8_t dest[32]) {
    return BN_bn2binpad(number, dest, 32) == 32;
}

Sm2Kdf::Sm2Kdf(const uint8_t* z, uint32_t zLength) {
    sm3_start(&base_);
    sm3_absorb(&base_, z, zLength);
}

Sm2Kdf::~Sm2Kdf() { SecureWipe(&base_, sizeof(base_)); }

void Sm2Kdf::NextBlock(uint8_t out[32]) {
    sm3_context ctx = base_;
    const uint8_t ct[4] = {static_cast<uint8_t>(counter_ >> 24),
                           static_cast<uint8_t>(counter_ >> 16),
                           static_cast<uint8_t>(counter_ >> 8), static_cast<uint8_t>(counter_)};
    ++counter_;
    sm3_absorb(&ctx, ct, 4);
    sm3_finish(&ctx, out);
    SecureWipe(&ctx, sizeof(ctx));
}

uint8_t* sm2_kdf(const uint8_t* z, uint32_t zLength, uint32_t klenBits) {
    if (klenBits == 0) return nullptr;
    const std::size_t blocks = (std::size_t{klenBits} + 255) / 256;
    auto* out = static_cast<uint8_t*>(OPENSSL_malloc(blocks * 32));
    if (out == nullptr) return nullptr;
    Sm2Kdf kdf(z, zLength);
    for (std::size_t i = 0; i < blocks; ++i) kdf.NextBlock(out + 32 * i);
    return out;
}

bool random_scalar(uint8_t dest[32]) {
    // Values of 0 or at least n are drawn again; n is so close to 2^256 that a
    // second draw is needed about once in 2^32 tries.
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (RAND_bytes_ex(hc::OpenSslContext(), dest, 32, 0) != 1) break;
        uint8_t any = 0;
        for (int i = 0; i < 32; ++i) any |= dest[i];
        if (any != 0 && std::memcmp(dest, kSm2OrderBytes, 32) < 0) return true;
    }
    SecureWipe(dest, 32);
    return false;
}

}  // namespace hc
