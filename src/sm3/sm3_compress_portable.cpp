// SPDX-License-Identifier: Apache-2.0
// The portable form of the SM3 compression function, fully unrolled: the
// reference that every other form is tested against, and the form of
// processors without any other.
//
// The message expansion keeps only a ring of sixteen words: W(j+4) is made just
// before round j needs it (from round 12 on), so W(j) and W'(j) = W(j) ^ W(j+4)
// are always in the ring.  The eight working variables are not shifted after
// each round: each round writes its two new words over D and H, and the next
// round is called with the names rotated, so a whole round is a handful of
// register operations.  The constants T(j) <<< (j mod 32) are precomputed.
#include "sm3/sm3_forms.h"
#include "sm3/sm3_rounds.h"

namespace hc::sm3 {

// W(i) for 16 <= i < 68, written over W(i - 16) in the ring.
#define HC_SM3_EXPAND(i)                                                      \
    w[(i)&15] = P1(w[(i)&15] ^ w[((i)-9) & 15] ^ Rotl(w[((i)-3) & 15], 15)) ^ \
                Rotl(w[((i)-13) & 15], 7) ^ w[((i)-6) & 15]

// Rounds 0..15: FF and GG are the three-way XOR.
#define HC_SM3_ROUND1(j, A, B, C, D, E, F, G, H)                                       \
    do {                                                                               \
        const uint32_t a12 = Rotl(A, 12);                                              \
        const uint32_t ss1 = Rotl(a12 + (E) + kT.t[j], 7);                             \
        const uint32_t ss2 = ss1 ^ a12;                                                \
        const uint32_t wj = w[(j)&15];                                                 \
        const uint32_t tt1 = ((A) ^ (B) ^ (C)) + (D) + ss2 + (wj ^ w[((j) + 4) & 15]); \
        const uint32_t tt2 = ((E) ^ (F) ^ (G)) + (H) + ss1 + wj;                       \
        (B) = Rotl(B, 9);                                                              \
        (F) = Rotl(F, 19);                                                             \
        (D) = tt1;                                                                     \
        (H) = P0(tt2);                                                                 \
    } while (0)

// Rounds 16..63: FF is the majority, GG the choice.
#define HC_SM3_ROUND2(j, A, B, C, D, E, F, G, H)                                        \
    do {                                                                                \
        const uint32_t a12 = Rotl(A, 12);                                               \
        const uint32_t ss1 = Rotl(a12 + (E) + kT.t[j], 7);                              \
        const uint32_t ss2 = ss1 ^ a12;                                                 \
        const uint32_t wj = w[(j)&15];                                                  \
        const uint32_t tt1 =                                                            \
            (((A) & (B)) | ((C) & ((A) | (B)))) + (D) + ss2 + (wj ^ w[((j) + 4) & 15]); \
        const uint32_t tt2 = ((G) ^ ((E) & ((F) ^ (G)))) + (H) + ss1 + wj;              \
        (B) = Rotl(B, 9);                                                               \
        (F) = Rotl(F, 19);                                                              \
        (D) = tt1;                                                                      \
        (H) = P0(tt2);                                                                  \
    } while (0)

// Four rounds bring the names back to their places.
#define HC_SM3_FOUR1(j)                             \
    HC_SM3_ROUND1(j, a, b, c, d, e, f, g, h);       \
    HC_SM3_ROUND1((j) + 1, d, a, b, c, h, e, f, g); \
    HC_SM3_ROUND1((j) + 2, c, d, a, b, g, h, e, f); \
    HC_SM3_ROUND1((j) + 3, b, c, d, a, f, g, h, e)

#define HC_SM3_FOUR2(j)                             \
    HC_SM3_ROUND2(j, a, b, c, d, e, f, g, h);       \
    HC_SM3_ROUND2((j) + 1, d, a, b, c, h, e, f, g); \
    HC_SM3_ROUND2((j) + 2, c, d, a, b, g, h, e, f); \
    HC_SM3_ROUND2((j) + 3, b, c, d, a, f, g, h, e)

// Rounds j..j+3 need W(j+4)..W(j+7) first.
#define HC_SM3_EXPAND4(j)   \
    HC_SM3_EXPAND((j) + 4); \
    HC_SM3_EXPAND((j) + 5); \
    HC_SM3_EXPAND((j) + 6); \
    HC_SM3_EXPAND((j) + 7)

// The ring is sixteen scalar words.
void CompressBlocksPortable(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    uint32_t s0 = state[0], s1 = state[1], s2 = state[2], s3 = state[3];
    uint32_t s4 = state[4], s5 = state[5], s6 = state[6], s7 = state[7];
    for (; blocks != 0; --blocks, data += 64) {
        uint32_t w[16];
        for (std::size_t i = 0; i < 16; ++i) w[i] = LoadBigEndian32(data + 4 * i);
        uint32_t a = s0, b = s1, c = s2, d = s3, e = s4, f = s5, g = s6, h = s7;

        HC_SM3_FOUR1(0);
        HC_SM3_FOUR1(4);
        HC_SM3_FOUR1(8);
        HC_SM3_EXPAND4(12);
        HC_SM3_FOUR1(12);
        HC_SM3_EXPAND4(16);
        HC_SM3_FOUR2(16);
        HC_SM3_EXPAND4(20);
        HC_SM3_FOUR2(20);
        HC_SM3_EXPAND4(24);
        HC_SM3_FOUR2(24);
        HC_SM3_EXPAND4(28);
        HC_SM3_FOUR2(28);
        HC_SM3_EXPAND4(32);
        HC_SM3_FOUR2(32);
        HC_SM3_EXPAND4(36);
        HC_SM3_FOUR2(36);
        HC_SM3_EXPAND4(40);
        HC_SM3_FOUR2(40);
        HC_SM3_EXPAND4(44);
        HC_SM3_FOUR2(44);
        HC_SM3_EXPAND4(48);
        HC_SM3_FOUR2(48);
        HC_SM3_EXPAND4(52);
        HC_SM3_FOUR2(52);
        HC_SM3_EXPAND4(56);
        HC_SM3_FOUR2(56);
        HC_SM3_EXPAND4(60);
        HC_SM3_FOUR2(60);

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

}  // namespace hc::sm3
