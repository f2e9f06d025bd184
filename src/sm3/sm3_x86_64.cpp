// SPDX-License-Identifier: Apache-2.0
// The SM3 compression for x86-64 with BMI1, BMI2 and AVX2: the rounds in
// assembly, the message expansion in vector registers.
//
// Rounds.  Round j computes, with a12 = A <<< 12,
//   SS1 = (a12 + E + (T(j) <<< j)) <<< 7,  SS2 = SS1 ^ a12,
//   TT1 = FF(A, B, C) + D + SS2 + W'(j),  TT2 = GG(E, F, G) + H + SS1 + W(j),
// and the next state is (TT1, A, B <<< 9, C, P0(TT2), E, F <<< 19, G).  In C
// the compilers spend a register move on most rounds' operations; here there
// is none.
// TT1 is summed where D was and P0(TT2) where H was, and rorx writes B <<< 9
// and F <<< 19 into a free register, so the state turns over two rings of five
// registers, a0..a4 for A..D and e0..e4 for E..H, each with one register free:
// round j names its registers by ring position j mod 5 (HC_SM3_NAMES_0 .. 4).
// The registers that held B and F are scratch for FF and GG before they are
// freed (and the free ones scratch before they are written):
//   rounds 0..15:  FF = A ^ B ^ C,  GG = E ^ F ^ G;
//   rounds 16..63: FF = majority = (A ^ B) ? C : A = ((A ^ B) & C) | (~(A ^ B) & A),
//                  GG = (E & F) | (~E & G),
// the ~x & y being one andn.  a12 + E + T is one lea, T an immediate.  A round
// is then 21 (rounds 0..15) or 23 instructions.  The rounds of a block run as
// sixteen asm statements of four rounds, each naming the ten state registers
// and two temporaries x and y.
//
// Expansion.  W(16..67) four words at a time: W(i) needs W(i - 3), so the
// fourth word of each group lacks the term W(i - 3) <<< 15 inside P1, which
// (P1 being linear over XOR) is added afterwards.  x <<< 23 in P1 is
// (x <<< 15) <<< 8, a byte shuffle.  The message words do not depend on the
// chaining value, so whole pairs of blocks are expanded at once, one block per
// 128-bit lane, while the first block's rounds run; the second block's rounds
// then find their words ready.  A single block uses 128-bit registers.
//
// The words go through a buffer that the rounds read as memory operands of
// their additions: W(4g .. 4g+3) at words 8g .. 8g+3 (the second block of a
// pair at 8g+4 .. 8g+7), W'(j) = W(j) ^ W(j+4) 128 words further on.
//
// Constant time: no branch and no memory index depends on the message or on
// the chaining value.
#include "sm3/sm3_x86_64.h"

#if defined(HC_SM3_HAVE_X86_64_FORM)
#include <immintrin.h>

#include "sm3/sm3_constants.h"

namespace hc::sm3 {
namespace {

#define HC_SM3_TARGET __attribute__((target("avx2,bmi,bmi2")))
#define HC_SM3_INLINE inline __attribute__((always_inline))

// Round k (0..3) of a group of four, the state's register names A B C D N E F
// G H M with N and M free; W(j) at 4k(w), W'(j) at 512+4k(w), T(j) <<< j in
// operand tk.  The E half comes first, since its chain (E to GG and SS1, to
// TT2, to P0) is the longest; SS2 is added last to TT1 for the same reason.
// One instruction a line:
// clang-format off

// The E half, GG given by GG_OPS into F (N free as scratch): M = F <<< 19,
// H = P0(H + W + GG + SS1), x = SS2.
#define HC_SM3_E_HALF(k, A, E, F, G, H, M, GG_OPS)         \
    "addl 4*" #k "(%[w]), %[" H "]\n\t"                 \
    "rorxl $13, %[" F "], %[" M "]\n\t"                 \
    GG_OPS                                              \
    "addl %[" F "], %[" H "]\n\t"                       \
    "rorxl $20, %[" A "], %[x]\n\t"                     \
    "leal %c[t" #k "](%q[x],%q[" E "]), %[y]\n\t"       \
    "rorxl $25, %[y], %[y]\n\t"                         \
    "addl %[y], %[" H "]\n\t"                           \
    "rorxl $23, %[" H "], %[" F "]\n\t"                 \
    "xorl %[y], %[x]\n\t"                               \
    "rorxl $15, %[" H "], %[y]\n\t"                     \
    "xorl %[" F "], %[" H "]\n\t"                       \
    "xorl %[y], %[" H "]\n\t"

#define HC_SM3_GG_XOR(E, F, G, N)                          \
    "xorl %[" E "], %[" F "]\n\t"                       \
    "xorl %[" G "], %[" F "]\n\t"

#define HC_SM3_GG_CHOOSE(E, F, G, N)                       \
    "andnl %[" G "], %[" E "], %[" N "]\n\t"            \
    "andl %[" E "], %[" F "]\n\t"                       \
    "orl %[" N "], %[" F "]\n\t"

// The A half, FF given by FF_OPS into B (y free as scratch): N = B <<< 9,
// D = D + W' + FF + SS2.
#define HC_SM3_A_HALF(k, A, B, C, D, N, FF_OPS)            \
    "addl 512+4*" #k "(%[w]), %[" D "]\n\t"             \
    "rorxl $23, %[" B "], %[" N "]\n\t"                 \
    FF_OPS                                              \
    "addl %[" B "], %[" D "]\n\t"                       \
    "addl %[x], %[" D "]\n\t"

#define HC_SM3_FF_XOR(A, B, C)                             \
    "xorl %[" A "], %[" B "]\n\t"                       \
    "xorl %[" C "], %[" B "]\n\t"

#define HC_SM3_FF_MAJORITY(A, B, C)                        \
    "xorl %[" A "], %[" B "]\n\t"                       \
    "andnl %[" A "], %[" B "], %[y]\n\t"                \
    "andl %[" C "], %[" B "]\n\t"                       \
    "orl %[y], %[" B "]\n\t"

// clang-format on

#define HC_SM3_ROUND_XOR(k, A, B, C, D, N, E, F, G, H, M)         \
    HC_SM3_E_HALF(k, A, E, F, G, H, M, HC_SM3_GG_XOR(E, F, G, N)) \
    HC_SM3_A_HALF(k, A, B, C, D, N, HC_SM3_FF_XOR(A, B, C))

#define HC_SM3_ROUND_MAJ(k, A, B, C, D, N, E, F, G, H, M)            \
    HC_SM3_E_HALF(k, A, E, F, G, H, M, HC_SM3_GG_CHOOSE(E, F, G, N)) \
    HC_SM3_A_HALF(k, A, B, C, D, N, HC_SM3_FF_MAJORITY(A, B, C))

// The register names of ring positions 0..4: A B C D N, E F G H M.
#define HC_SM3_NAMES_0 "a0", "a1", "a2", "a3", "a4", "e0", "e1", "e2", "e3", "e4"
#define HC_SM3_NAMES_1 "a3", "a0", "a4", "a2", "a1", "e3", "e0", "e4", "e2", "e1"
#define HC_SM3_NAMES_2 "a2", "a3", "a1", "a4", "a0", "e2", "e3", "e1", "e4", "e0"
#define HC_SM3_NAMES_3 "a4", "a2", "a0", "a1", "a3", "e4", "e2", "e0", "e1", "e3"
#define HC_SM3_NAMES_4 "a1", "a4", "a3", "a0", "a2", "e1", "e4", "e3", "e0", "e2"

#define HC_SM3_ROUND_AT(ROUND, k, ...) ROUND(k, __VA_ARGS__)

template <unsigned kRound>
constexpr int32_t kImmediate = static_cast<int32_t>(RoundConstant(kRound));

// Rounds 4g .. 4g+3 at ring positions p0..p3, their words at `words`.
#define HC_SM3_FOUR_ROUNDS(ROUND, g, words, p0, p1, p2, p3)                                   \
    do {                                                                                      \
        uint32_t x, y;                                                                        \
        __asm__(HC_SM3_ROUND_AT(ROUND, 0, HC_SM3_NAMES_##p0) HC_SM3_ROUND_AT(                 \
                    ROUND, 1, HC_SM3_NAMES_##p1) HC_SM3_ROUND_AT(ROUND, 2, HC_SM3_NAMES_##p2) \
                    HC_SM3_ROUND_AT(ROUND, 3, HC_SM3_NAMES_##p3)                              \
                : [a0] "+r"(a0), [a1] "+r"(a1), [a2] "+r"(a2), [a3] "+r"(a3), [a4] "+r"(a4),  \
                  [e0] "+r"(e0), [e1] "+r"(e1), [e2] "+r"(e2), [e3] "+r"(e3), [e4] "+r"(e4),  \
                  [x] "=&r"(x), [y] "=&r"(y)                                                  \
                : [w] "r"(words), "m"(*reinterpret_cast<const uint32_t(*)[132]>(words)),      \
                  [t0] "i"(kImmediate<4 * (g)>), [t1] "i"(kImmediate<4 * (g) + 1>),           \
                  [t2] "i"(kImmediate<4 * (g) + 2>), [t3] "i"(kImmediate<4 * (g) + 3>)        \
                : "cc");                                                                      \
    } while (0)

// The sixteen groups of a block: rounds 4g .. 4g+3 start at ring position 4g mod 5.
#define HC_SM3_SIXTEEN_GROUPS(STEP)         \
    STEP(0, HC_SM3_ROUND_XOR, 0, 1, 2, 3);  \
    STEP(1, HC_SM3_ROUND_XOR, 4, 0, 1, 2);  \
    STEP(2, HC_SM3_ROUND_XOR, 3, 4, 0, 1);  \
    STEP(3, HC_SM3_ROUND_XOR, 2, 3, 4, 0);  \
    STEP(4, HC_SM3_ROUND_MAJ, 1, 2, 3, 4);  \
    STEP(5, HC_SM3_ROUND_MAJ, 0, 1, 2, 3);  \
    STEP(6, HC_SM3_ROUND_MAJ, 4, 0, 1, 2);  \
    STEP(7, HC_SM3_ROUND_MAJ, 3, 4, 0, 1);  \
    STEP(8, HC_SM3_ROUND_MAJ, 2, 3, 4, 0);  \
    STEP(9, HC_SM3_ROUND_MAJ, 1, 2, 3, 4);  \
    STEP(10, HC_SM3_ROUND_MAJ, 0, 1, 2, 3); \
    STEP(11, HC_SM3_ROUND_MAJ, 4, 0, 1, 2); \
    STEP(12, HC_SM3_ROUND_MAJ, 3, 4, 0, 1); \
    STEP(13, HC_SM3_ROUND_MAJ, 2, 3, 4, 0); \
    STEP(14, HC_SM3_ROUND_MAJ, 1, 2, 3, 4); \
    STEP(15, HC_SM3_ROUND_MAJ, 0, 1, 2, 3)

#define HC_SM3_LOAD_STATE(chain)                                                         \
    uint32_t a0 = (chain)[0], a1 = (chain)[1], a2 = (chain)[2], a3 = (chain)[3], a4 = 0; \
    uint32_t e0 = (chain)[4], e1 = (chain)[5], e2 = (chain)[6], e3 = (chain)[7], e4 = 0

// After 64 rounds the names are those of ring position 4.
#define HC_SM3_FEED_FORWARD(chain) \
    (chain)[0] ^= a1;              \
    (chain)[1] ^= a4;              \
    (chain)[2] ^= a3;              \
    (chain)[3] ^= a0;              \
    (chain)[4] ^= e1;              \
    (chain)[5] ^= e4;              \
    (chain)[6] ^= e3;              \
    (chain)[7] ^= e0

// Words of one block (Vec128) or of two consecutive blocks (Vec256, one per
// lane); the helpers below act on each 128-bit lane alike.
struct Vec128 {
    __m128i v;
};
struct Vec256 {
    __m256i v;
};

HC_SM3_TARGET HC_SM3_INLINE Vec128 Xor(Vec128 a, Vec128 b) { return {_mm_xor_si128(a.v, b.v)}; }
HC_SM3_TARGET HC_SM3_INLINE Vec256 Xor(Vec256 a, Vec256 b) { return {_mm256_xor_si256(a.v, b.v)}; }
template <int kBits>
HC_SM3_TARGET HC_SM3_INLINE Vec128 Rotl(Vec128 x) {
    return {_mm_or_si128(_mm_slli_epi32(x.v, kBits), _mm_srli_epi32(x.v, 32 - kBits))};
}
template <int kBits>
HC_SM3_TARGET HC_SM3_INLINE Vec256 Rotl(Vec256 x) {
    return {_mm256_or_si256(_mm256_slli_epi32(x.v, kBits), _mm256_srli_epi32(x.v, 32 - kBits))};
}
// Each word rotated left by 8 bits; each word's bytes reversed (big-endian loads).
HC_SM3_TARGET HC_SM3_INLINE __m128i Rotl8Mask() {
    return _mm_set_epi8(14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3);
}
HC_SM3_TARGET HC_SM3_INLINE __m128i ByteSwapMask() {
    return _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
}
HC_SM3_TARGET HC_SM3_INLINE Vec128 Rotl8(Vec128 x) { return {_mm_shuffle_epi8(x.v, Rotl8Mask())}; }
HC_SM3_TARGET HC_SM3_INLINE Vec256 Rotl8(Vec256 x) {
    return {_mm256_shuffle_epi8(x.v, _mm256_broadcastsi128_si256(Rotl8Mask()))};
}
// Four consecutive words across two groups: with lo = W(m ..) and hi =
// W(m+4 ..), Align<12> is W(m+3 ..) and Align<8> is W(m+2 ..).
template <int kBytes>
HC_SM3_TARGET HC_SM3_INLINE Vec128 Align(Vec128 hi, Vec128 lo) {
    return {_mm_alignr_epi8(hi.v, lo.v, kBytes)};
}
template <int kBytes>
HC_SM3_TARGET HC_SM3_INLINE Vec256 Align(Vec256 hi, Vec256 lo) {
    return {_mm256_alignr_epi8(hi.v, lo.v, kBytes)};
}
HC_SM3_TARGET HC_SM3_INLINE Vec128 WordsDown1(Vec128 x) { return {_mm_srli_si128(x.v, 4)}; }
HC_SM3_TARGET HC_SM3_INLINE Vec256 WordsDown1(Vec256 x) { return {_mm256_srli_si256(x.v, 4)}; }
HC_SM3_TARGET HC_SM3_INLINE Vec128 WordsUp3(Vec128 x) { return {_mm_slli_si128(x.v, 12)}; }
HC_SM3_TARGET HC_SM3_INLINE Vec256 WordsUp3(Vec256 x) { return {_mm256_slli_si256(x.v, 12)}; }
// Group g's words and W' into the buffer (Vec256: both blocks' halves at once).
HC_SM3_TARGET HC_SM3_INLINE void Store(uint32_t* p, Vec128 x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v);
}
HC_SM3_TARGET HC_SM3_INLINE void Store(uint32_t* p, Vec256 x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x.v);
}

template <typename V>
HC_SM3_TARGET HC_SM3_INLINE V P1(V x) {
    const V r15 = Rotl<15>(x);
    return Xor(Xor(x, r15), Rotl8(r15));
}

// W(4m .. 4m+3) from q0 = W(4m-16 ..), q1 = W(4m-12 ..), q2 = W(4m-8 ..), q3 = W(4m-4 ..).
template <typename V>
HC_SM3_TARGET HC_SM3_INLINE V Expand(V q0, V q1, V q2, V q3) {
    const V m9 = Align<12>(q2, q1);   // W(i-9)
    const V m3 = WordsDown1(q3);      // W(i-3), last lane 0
    const V m13 = Align<12>(q1, q0);  // W(i-13)
    const V m6 = Align<8>(q3, q2);    // W(i-6)
    V r = P1(Xor(Xor(q0, m9), Rotl<15>(m3)));
    r = Xor(r, Xor(Rotl<7>(m13), m6));
    return Xor(r, P1(Rotl<15>(WordsUp3(r))));  // the first new word's term, into the last lane
}

// Group g of the buffer, and where W' starts (see the top of the file).
constexpr std::size_t kGroupStride = 8;
constexpr std::size_t kPrimeOffset = 128;

// W(4g .. 4g+3) is in q[g % 4] once the expansion has reached group g + 1.
#define HC_SM3_STORE_GROUP(g)                      \
    Store(words + kGroupStride * (g), q[(g) % 4]); \
    Store(words + kPrimeOffset + kGroupStride * (g), Xor(q[(g) % 4], q[((g) + 1) % 4]))

// Expands the words of one block (Vec128) or of a pair (Vec256) into `words`
// while running the first block's rounds on `chain`.
#define HC_SM3_EXPAND_STEP(g, ROUND, p0, p1, p2, p3)                                  \
    if ((g) >= 3)                                                                     \
        q[((g) + 1) % 4] =                                                            \
            Expand(q[((g) + 1) % 4], q[((g) + 2) % 4], q[((g) + 3) % 4], q[(g) % 4]); \
    HC_SM3_STORE_GROUP(g);                                                            \
    HC_SM3_FOUR_ROUNDS(ROUND, g, words + kGroupStride * (g), p0, p1, p2, p3)

template <typename V>
HC_SM3_TARGET HC_SM3_INLINE void ExpandAndCompress(uint32_t chain[8], uint32_t* words, V q[4]) {
    HC_SM3_LOAD_STATE(chain);
    HC_SM3_SIXTEEN_GROUPS(HC_SM3_EXPAND_STEP);
    HC_SM3_FEED_FORWARD(chain);
}

// The rounds of a block whose words are all in the buffer.
#define HC_SM3_READY_STEP(g, ROUND, p0, p1, p2, p3) \
    HC_SM3_FOUR_ROUNDS(ROUND, g, words + kGroupStride * (g), p0, p1, p2, p3)

HC_SM3_TARGET HC_SM3_INLINE void Compress(uint32_t chain[8], const uint32_t* words) {
    HC_SM3_LOAD_STATE(chain);
    HC_SM3_SIXTEEN_GROUPS(HC_SM3_READY_STEP);
    HC_SM3_FEED_FORWARD(chain);
}

HC_SM3_TARGET HC_SM3_INLINE __m128i LoadWords(const uint8_t* p) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), ByteSwapMask());
}

}  // namespace

HC_SM3_TARGET void CompressBlocksAvx2Bmi2(uint32_t state[8], const uint8_t* data,
                                          std::size_t blocks) {
    uint32_t words[256];
    uint32_t chain[8];
    for (std::size_t i = 0; i < 8; ++i) chain[i] = state[i];
    for (; blocks >= 2; blocks -= 2, data += 128) {
        Vec256 q[4];
        for (std::size_t i = 0; i < 4; ++i)
            q[i].v = _mm256_set_m128i(LoadWords(data + 64 + 16 * i), LoadWords(data + 16 * i));
        ExpandAndCompress(chain, words, q);
        Compress(chain, words + 4);
    }
    if (blocks != 0) {
        Vec128 q[4];
        for (std::size_t i = 0; i < 4; ++i) q[i].v = LoadWords(data + 16 * i);
        ExpandAndCompress(chain, words, q);
    }
    for (std::size_t i = 0; i < 8; ++i) state[i] = chain[i];
}

}  // namespace hc::sm3
#endif
