// Random bytes: a freshly started generator for every use.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills `len` bytes at `buf`; returns `len`, or 0 when `buf` is null, `len`
// is 0 or the generator fails.
uint32_t FillRandom(uint8_t* buf, uint32_t len);

namespace hc {

// A generator started afresh for one use (one key generation, one padding),
// in the shape that mbed TLS takes as its random source:
//   RandomSource rng;  if (!rng.Ok()) fail;
//   mbedtls_rsa_gen_key(&ctx, &RandomSource::Generate, &rng, ...);
class RandomSource {
  public:
    RandomSource();
    ~RandomSource();
    RandomSource(const RandomSource&) = delete;
    RandomSource& operator=(const RandomSource&) = delete;

    bool Ok() const;
    // mbed TLS f_rng: 0 on success, non-zero when no bytes could be drawn.
    static int Generate(void* self, unsigned char* out, std::size_t len);

  private:
    struct State;
    State* state_;
};

}  // namespace hc
