// The random bytes of PKCS#1 v1.5 encryption padding.  A block needs some 150
// to 250 of them; drawing each from the library's generator costs more than
// the public-key operation itself (the generator's HAVEGE words are the
// price).  So one draw of kPaddingSeedLen bytes from that generator
// (FillRandom: HAVEGE words XORed with the kernel's bytes) seeds SHA-256 in
// counter mode, SHA-256(seed || 32-bit block number), for this one request.
// The seed is drawn afresh for every request and wiped after it: nothing
// survives a call, and a forked child, whose draws differ from its parent's,
// never repeats its padding.
#pragma once

#include <cstdint>

namespace hc {
namespace rsa {

constexpr uint32_t kPaddingSeedLen = 32;

// Fills `len` bytes (len > 0); false when the generator fails.
bool PaddingBytes(uint8_t* out, uint32_t len);

}  // namespace rsa
}  // namespace hc
