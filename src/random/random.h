// Random bytes: HAVEGE words XORed with the kernel's bytes.  Each thread
// keeps one HAVEGE generator, started at its first draw; the kernel's bytes
// are fetched per request, in one system call.
#pragma once

#include <cstdint>

// Fills `len` bytes at `buf`; returns `len`, or 0 when `buf` is null, `len`
// is 0, or the generator or the kernel's bytes fail.
uint32_t FillRandom(uint8_t* buf, uint32_t len);
