// mbed TLS's finish functions pad and process the last block but leave the
// message counter where it was.  The digest objects promise that updates after
// Final continue from the state the padding left, as if the padding and the
// length field had been message bytes; these helpers advance the counter by
// exactly what the padding added, which makes that continuation a standard hash
// of message || padding || more.
#pragma once

#include <cstdint>

namespace hc::digest {

// 64-byte block hashes (MD5, SHA-1, SHA-256): total[0] low and total[1] high
// 32 bits of the byte count.
inline void AdvancePastPadding64(uint32_t total[2]) {
    const uint32_t last = total[0] & 0x3F;
    const uint32_t added = (last < 56 ? 56 - last : 120 - last) + 8;
    const uint32_t before = total[0];
    total[0] += added;
    if (total[0] < before) ++total[1];
}

// 128-byte block hashes (SHA-384, SHA-512): 128-bit byte count.
inline void AdvancePastPadding128(uint64_t total[2]) {
    const uint64_t last = total[0] & 0x7F;
    const uint64_t added = (last < 112 ? 112 - last : 240 - last) + 16;
    const uint64_t before = total[0];
    total[0] += added;
    if (total[0] < before) ++total[1];
}

}  // namespace hc::digest
