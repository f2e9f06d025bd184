// SPDX-License-Identifier: Apache-2.0
// The key-file reader of `hostcrypt sm2` on any bytes: hex, raw, PEM and DER
// (PKCS#8, SEC 1, public key info, certificates) never crash or leak, and
// every refusal comes with a message.  The command is no library, so its
// sources are compiled into this target.
#include <cstdlib>

#include "../tools/sm2_key_files.cpp"
#include "../tools/tool_util.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> content(data, data + size);
    uint8_t d[32], xy[64];
    std::string error;
    if (!tool::sm2::PrivateKeyFromFile("input", content, d, error) && error.empty()) std::abort();
    error.clear();
    if (!tool::sm2::PublicKeyFromFile("input", content, xy, error) && error.empty()) std::abort();
    return 0;
}
