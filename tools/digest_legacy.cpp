// SPDX-License-Identifier: Apache-2.0
#include "digest_legacy.h"

#include <cstring>

#include "hostcrypt/hostcrypt.h"
#include "tool.h"

namespace {

template <typename Context, std::size_t kDigestLen>
bool Stream(void (*starts)(Context*), void (*update)(Context*, const unsigned char*, int32_t),
            void (*finish)(Context*, unsigned char*), const std::string& path, std::string& hexOut,
            std::string& error, tool::ByteProgress& progress) {
    Context ctx;
    std::memset(&ctx, 0, sizeof ctx);
    starts(&ctx);
    // Chunks of 64 KiB always fit the functions' signed 32-bit length.
    if (!tool::StreamFile(
            path, 1 << 16,
            [&](const uint8_t* p, std::size_t n) {
                progress.Add(n);
                update(&ctx, p, static_cast<int32_t>(n));
                return true;
            },
            error))
        return false;
    unsigned char out[kDigestLen];
    finish(&ctx, out);
    hexOut = tool::ToHex(out, kDigestLen);
    return true;
}

}  // namespace

bool tool::DigestLegacyStream(const std::string& alg, const std::string& path, std::string& hexOut,
                              std::string& error, tool::ByteProgress& progress) {
    if (alg == "md5")
        return Stream<md5_context, 16>(md5_starts, md5_update, md5_finish, path, hexOut, error,
                                       progress);
    if (alg == "sha1")
        return Stream<sha1_context, 20>(sha1_starts, sha1_update, sha1_finish, path, hexOut, error,
                                        progress);
    error = "no re-exported functions for '" + alg + "'";
    return false;
}
