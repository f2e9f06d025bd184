// SPDX-License-Identifier: Apache-2.0
// The SSE2 form of the SM3 compression function (also built for BMI2, and
// for BMI2 with AVX): the rounds of the portable form with the message
// expansion in vector registers.
#include "sm3/sm3_forms.h"

#if defined(HC_SM3_HAVE_SSE2_FORM)
#include <emmintrin.h>

#include "sm3/sm3_rounds.h"

namespace hc::sm3 {
namespace {

// Rounds that take W(j) and W'(j) from the 8-word scratch `wq` (filled per
// group of four rounds by the vector expansion).
#define HC_SM3_VROUND1(k, j, A, B, C, D, E, F, G, H)                      \
    do {                                                                  \
        const uint32_t a12 = Rotl(A, 12);                                 \
        const uint32_t ss1 = Rotl(a12 + (E) + kT.t[j], 7);                \
        const uint32_t ss2 = ss1 ^ a12;                                   \
        const uint32_t tt1 = ((A) ^ (B) ^ (C)) + (D) + ss2 + wq[4 + (k)]; \
        const uint32_t tt2 = ((E) ^ (F) ^ (G)) + (H) + ss1 + wq[k];       \
        (B) = Rotl(B, 9);                                                 \
        (F) = Rotl(F, 19);                                                \
        (D) = tt1;                                                        \
        (H) = P0(tt2);                                                    \
    } while (0)

#define HC_SM3_VROUND2(k, j, A, B, C, D, E, F, G, H)                                        \
    do {                                                                                    \
        const uint32_t a12 = Rotl(A, 12);                                                   \
        const uint32_t ss1 = Rotl(a12 + (E) + kT.t[j], 7);                                  \
        const uint32_t ss2 = ss1 ^ a12;                                                     \
        const uint32_t tt1 = (((A) & (B)) | ((C) & ((A) | (B)))) + (D) + ss2 + wq[4 + (k)]; \
        const uint32_t tt2 = ((G) ^ ((E) & ((F) ^ (G)))) + (H) + ss1 + wq[k];               \
        (B) = Rotl(B, 9);                                                                   \
        (F) = Rotl(F, 19);                                                                  \
        (D) = tt1;                                                                          \
        (H) = P0(tt2);                                                                      \
    } while (0)

#define HC_SM3_VFOUR(R, j)                 \
    R(0, j, a, b, c, d, e, f, g, h);       \
    R(1, (j) + 1, d, a, b, c, h, e, f, g); \
    R(2, (j) + 2, c, d, a, b, g, h, e, f); \
    R(3, (j) + 3, b, c, d, a, f, g, h, e)

// The vector form: the same sixteen-word ring, held as four 128-bit
// registers, four words of the expansion at a time, so the scalar units are
// left to the rounds.  W(i) needs W(i - 3), so a group of four needs a fix:
// its last word lacks the term rotl(W(i - 3), 15) = rotl(first new word, 15)
// inside P1, which (P1 being linear over XOR) is added afterwards.
HC_SM3_INLINE __m128i VRotl(__m128i x, int n) {
    return _mm_or_si128(_mm_slli_epi32(x, n), _mm_srli_epi32(x, 32 - n));
}
HC_SM3_INLINE __m128i VP1(__m128i x) {
    return _mm_xor_si128(x, _mm_xor_si128(VRotl(x, 15), VRotl(x, 23)));
}

// W(4m .. 4m+3) from q0 = W(4m-16 ..), q1 = W(4m-12 ..), q2 = W(4m-8 ..), q3 = W(4m-4 ..).
HC_SM3_INLINE __m128i VExpand(__m128i q0, __m128i q1, __m128i q2, __m128i q3) {
    const __m128i m9 = _mm_or_si128(_mm_srli_si128(q1, 12), _mm_slli_si128(q2, 4));  // W(i-9)
    const __m128i m3 = _mm_srli_si128(q3, 4);  // W(i-3), last lane 0
    const __m128i m13 = _mm_or_si128(_mm_srli_si128(q0, 12), _mm_slli_si128(q1, 4));  // W(i-13)
    const __m128i m6 = _mm_or_si128(_mm_srli_si128(q2, 8), _mm_slli_si128(q3, 8));    // W(i-6)
    __m128i r = VP1(_mm_xor_si128(_mm_xor_si128(q0, m9), VRotl(m3, 15)));
    r = _mm_xor_si128(r, _mm_xor_si128(VRotl(m13, 7), m6));
    const __m128i fix = _mm_slli_si128(r, 12);  // first new word into the last lane
    return _mm_xor_si128(r, VP1(VRotl(fix, 15)));
}

// Rounds 4g .. 4g+3 read W(j) from q[g] and W'(j) = W(j) ^ W(j+4) from q[g] ^ q[g+1],
// stored to a scratch of eight words.  The empty asm makes the compiler read
// them back as memory operands of the additions instead of moving each word
// out of its vector register (which costs more than the load).
#define HC_SM3_VPREP(cur, next)                                                    \
    _mm_store_si128(reinterpret_cast<__m128i*>(wq), cur);                          \
    _mm_store_si128(reinterpret_cast<__m128i*>(wq + 4), _mm_xor_si128(cur, next)); \
    __asm__ volatile("" : : "r"(wq) : "memory")

HC_SM3_INLINE void CompressVector(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    uint32_t s0 = state[0], s1 = state[1], s2 = state[2], s3 = state[3];
    uint32_t s4 = state[4], s5 = state[5], s6 = state[6], s7 = state[7];
    alignas(16) uint32_t wq[8];
    for (; blocks != 0; --blocks, data += 64) {
        alignas(16) uint32_t w[16];
        for (std::size_t i = 0; i < 16; ++i) w[i] = LoadBigEndian32(data + 4 * i);
        __m128i q0 = _mm_load_si128(reinterpret_cast<const __m128i*>(w));
        __m128i q1 = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 4));
        __m128i q2 = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 8));
        __m128i q3 = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 12));
        uint32_t a = s0, b = s1, c = s2, d = s3, e = s4, f = s5, g = s6, h = s7;

        HC_SM3_VPREP(q0, q1);
        HC_SM3_VFOUR(HC_SM3_VROUND1, 0);
        HC_SM3_VPREP(q1, q2);
        HC_SM3_VFOUR(HC_SM3_VROUND1, 4);
        HC_SM3_VPREP(q2, q3);
        HC_SM3_VFOUR(HC_SM3_VROUND1, 8);
        q0 = VExpand(q0, q1, q2, q3);
        HC_SM3_VPREP(q3, q0);
        HC_SM3_VFOUR(HC_SM3_VROUND1, 12);
        q1 = VExpand(q1, q2, q3, q0);
        HC_SM3_VPREP(q0, q1);
        HC_SM3_VFOUR(HC_SM3_VROUND2, 16);
        q2 = VExpand(q2, q3, q0, q1);
        HC_SM3_VPREP(q1, q2);
        HC_SM3_VFOUR(HC_SM3_VROUND2, 20);
        q3 = VExpand(q3, q0, q1, q2);
        HC_SM3_VPREP(q2, q3);
        HC_SM3_VFOUR(HC_SM3_VROUND2, 24);
        q0 = VExpand(q0, q1, q2, q3);
        HC_SM3_VPREP(q3, q0);
        HC_SM3_VFOUR(HC_SM3_VROUND2, 28);
        q1 = VExpand(q1, q2, q3, q0);
        HC_SM3_VPREP(q0, q1);
        HC_SM3_VFOUR(HC_SM3_VROUND2, 32);
        q2 = VExpand(q2, q3, q0, q1);
        HC_SM3_VPREP(q1, q2);
        HC_SM3_VFOUR(HC_SM3_VROUND2, 36);
        q3 = VExpand(q3, q0, q1, q2);
        HC_SM3_VPREP(q2, q3);
        HC_SM3_VFOUR(HC_SM3_VROUND2, 40);
        q0 = VExpand(q0, q1, q2, q3);
        HC_SM3_VPREP(q3, q0);
        HC_SM3_VFOUR(HC_SM3_VROUND2, 44);
        q1 = VExpand(q1, q2, q3, q0);
        HC_SM3_VPREP(q0, q1);
        HC_SM3_VFOUR(HC_SM3_VROUND2, 48);
        q2 = VExpand(q2, q3, q0, q1);
        HC_SM3_VPREP(q1, q2);
        HC_SM3_VFOUR(HC_SM3_VROUND2, 52);
        q3 = VExpand(q3, q0, q1, q2);
        HC_SM3_VPREP(q2, q3);
        HC_SM3_VFOUR(HC_SM3_VROUND2, 56);
        q0 = VExpand(q0, q1, q2, q3);
        HC_SM3_VPREP(q3, q0);
        HC_SM3_VFOUR(HC_SM3_VROUND2, 60);

        s0 ^= a;
        s1 ^= b;
        s2 ^= c;
        s3 ^= d;
        s4 ^= e;
        s5 ^= f;
        s6 ^= g;
        s7 ^= h;
    }
    state[0] = s0;
    state[1] = s1;
    state[2] = s2;
    state[3] = s3;
    state[4] = s4;
    state[5] = s5;
    state[6] = s6;
    state[7] = s7;
}

}  // namespace

#if defined(HC_SM3_HAVE_BMI2_FORMS)
// The same code built for processors with BMI2, whose non-destructive
// rotate (rorx) saves most of the register copies the rounds otherwise
// need, and with AVX also for the three-operand vector forms of the
// expansion; picked at run time where the assembly form cannot run.
__attribute__((target("bmi2"))) void CompressBlocksSse2Bmi2(uint32_t state[8], const uint8_t* data,
                                                            std::size_t blocks) {
    CompressVector(state, data, blocks);
}
__attribute__((target("bmi2,avx"))) void CompressBlocksSse2Bmi2Avx(uint32_t state[8],
                                                                   const uint8_t* data,
                                                                   std::size_t blocks) {
    CompressVector(state, data, blocks);
}
#endif

void CompressBlocksSse2(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    CompressVector(state, data, blocks);
}

}  // namespace hc::sm3
#endif
