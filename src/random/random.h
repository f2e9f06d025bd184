// Random bytes: HAVEGE output XORed with the kernel's bytes.  FillRandom starts
// a fresh generator for every call; a RandomSource is one generator for as long
// as its owner keeps it.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills `len` bytes at `buf`; returns `len`, or 0 when `buf` is null, `len`
// is 0, or the generator or the kernel's bytes fail.
uint32_t FillRandom(uint8_t* buf, uint32_t len);

namespace hc {

// A generator started when it is made and kept by its owner: one key
// generation, one padding, or (RSA blinding) one loaded private key.  In the
// shape that mbed TLS takes as its random source:
//   RandomSource rng;  if (!rng.Ok()) fail;
//   mbedtls_rsa_gen_key(&ctx, &RandomSource::Generate, &rng, ...);
class RandomSource {
  public:
    RandomSource();
    ~RandomSource();
    RandomSource(const RandomSource&) = delete;
    RandomSource& operator=(const RandomSource&) = delete;

    bool Ok() const;
    // mbed TLS f_rng: 0 on success (and for len 0); non-zero for a null or
    // failed source, a null `out`, or when the bytes could not be drawn.
    static int Generate(void* self, unsigned char* out, std::size_t len);

  private:
    struct State;
    State* state_;
};

}  // namespace hc
