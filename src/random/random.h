// Random bytes: HAVEGE words XORed with the kernel's bytes.  Each thread
// keeps one HAVEGE generator, started at its first draw, and a reserve of
// kernel bytes, each used once and never by a forked child (random.cpp).
// This is the only source of the library's secrets: OpenSSL's random
// generator is never used, since a host can replace it process-wide.
#pragma once

#include <cstdint>

// Fills `len` bytes at `buf`; returns `len`, or 0 when `buf` is null, `len`
// is 0, or the generator or the kernel's bytes fail.
uint32_t FillRandom(uint8_t* buf, uint32_t len);
