// Random bytes: HAVEGE words XORed with the kernel's bytes.  Each thread
// keeps one HAVEGE generator, started at its first draw; the kernel's bytes
// are fetched per request, in one system call.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills `len` bytes at `buf`; returns `len`, or 0 when `buf` is null, `len`
// is 0, or the generator or the kernel's bytes fail.
uint32_t FillRandom(uint8_t* buf, uint32_t len);

namespace hc {

// The same draw in the shape of mbed TLS's random-source callback (f_rng,
// p_rng), for the code that hands a source to mbed TLS:
//   RandomSource rng;  if (!rng.Ok()) fail;
//   mbedtls_rsa_gen_key(&ctx, &RandomSource::Generate, &rng, ...);
// It holds nothing of its own: every draw goes to the calling thread's
// generator.
class RandomSource {
  public:
    RandomSource() = default;
    RandomSource(const RandomSource&) = delete;
    RandomSource& operator=(const RandomSource&) = delete;

    bool Ok() const { return true; }
    // mbed TLS f_rng: 0 on success (and for len 0); non-zero for a null
    // source, a null `out`, or when the bytes could not be drawn.
    static int Generate(void* self, unsigned char* out, std::size_t len);
};

}  // namespace hc
