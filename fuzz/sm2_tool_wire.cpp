// SPDX-License-Identifier: Apache-2.0
// The signature and ciphertext readers of `hostcrypt sm2` on any bytes: no
// crash, and whatever they accept comes back unchanged through the DER
// writer and the reader again.  The command is no library, so its source is
// compiled into this target.
#include <cstdlib>
#include <cstring>

#include "../tools/sm2_wire_formats.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tool::sm2;
    const std::vector<uint8_t> in(data, data + size);
    std::string error;
    uint8_t rs[64], back[64];
    if (SignatureFromBytes(in, rs, error)) {
        if (!SignatureFromBytes(SignatureToDer(rs), back, error) || std::memcmp(rs, back, 64) != 0)
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    std::vector<uint8_t> ct, again;
    error.clear();
    if (CiphertextFromBytes(in, ct, error)) {
        // The DER form has no format byte: C1 comes back with 0x04.
        if (!CiphertextFromBytes(CiphertextToDer(ct), again, error) || again.size() != ct.size() ||
            std::memcmp(again.data() + 1, ct.data() + 1, ct.size() - 1) != 0 || again[0] != 0x04)
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
