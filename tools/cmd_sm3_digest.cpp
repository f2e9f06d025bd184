// SPDX-License-Identifier: Apache-2.0
// Plain SM3 over a stream through the library's SM3 exports.
//
// The library exports no plain SM3 start (its only start, _sm3_digestinit,
// absorbs an SM2 identity digest first), so the context is started here from
// its published layout: the GM/T 0004 initial value, no bits, no bytes held.
#include <cstring>

#include "digest_sm3.h"
#include "hostcrypt/hostcrypt.h"
#include "tool.h"

namespace tool {

void StartPlainSm3(sm3_context& ctx) {
    static const uint32_t kIv[8] = {0x7380166F, 0x4914B2B9, 0x172442D7, 0xDA8A0600,
                                    0xA96F30BC, 0x163138AA, 0xE38DEE4D, 0xB0FB0E4E};
    std::memset(&ctx, 0, sizeof(ctx));
    std::memcpy(ctx.state, kIv, sizeof(kIv));
}

bool DigestSm3Stream(const std::string& path, std::string& hexOut, std::string& error,
                     ByteProgress& progress) {
    sm3_context ctx;
    StartPlainSm3(ctx);
    bool tooLong = false;
    const bool read = StreamFile(
        path, 1 << 16,
        [&](const uint8_t* p, std::size_t n) {
            progress.Add(n);
            if (_sm3_digestupdate(&ctx, p, static_cast<uint32_t>(n)) != CKR_OK) {
                tooLong = true;
                return false;
            }
            return true;
        },
        error);
    if (!read) return false;
    if (tooLong) {
        error = path + ": longer than SM3 takes (536870911 bytes)";
        return false;
    }
    uint8_t digest[SM3_DIGEST_LENGTH];
    int32_t len = 0;
    if (_sm3_digestfinal(&ctx, digest, &len) != CKR_OK || len != SM3_DIGEST_LENGTH) {
        error = "SM3 failed";
        return false;
    }
    hexOut = ToHex(digest, sizeof(digest));
    return true;
}

}  // namespace tool
