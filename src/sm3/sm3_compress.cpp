// The SM3 compression function, fully unrolled.
//
// The message expansion keeps only a ring of sixteen words: W(j+4) is made just
// before round j needs it (from round 12 on), so W(j) and W'(j) = W(j) ^ W(j+4)
// are always in the ring.  The eight working variables are not shifted after
// each round: each round writes its two new words over D and H, and the next
// round is called with the names rotated, so a whole round is a handful of
// register operations.  The constants T(j) <<< (j mod 32) are precomputed.
//
// These are the portable form and the SSE2 one (also built for BMI2 and AVX);
// on x86-64 with AVX2 and BMI the assembly form of sm3_x86_64.cpp runs
// instead.  sm3_compress_blocks takes the first form that the processor and
// the operating system can run (platform::GetCpuFeatures), once.
#include "sm3/sm3.h"

#include "platform/cpu_features.h"
#include "sm3/sm3_constants.h"
#include "sm3/sm3_x86_64.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hc {
namespace {

#define SM3_INLINE inline __attribute__((always_inline))

SM3_INLINE uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> ((32 - n) & 31)); }
SM3_INLINE uint32_t P0(uint32_t x) { return x ^ Rotl(x, 9) ^ Rotl(x, 17); }
SM3_INLINE uint32_t P1(uint32_t x) { return x ^ Rotl(x, 15) ^ Rotl(x, 23); }
SM3_INLINE uint32_t LoadBigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

struct RoundConstants {
    uint32_t t[64];
    constexpr RoundConstants() : t() {
        for (unsigned j = 0; j < 64; ++j) t[j] = sm3::RoundConstant(j);
    }
};
constexpr RoundConstants kT;

// W(i) for 16 <= i < 68, written over W(i - 16) in the ring.
#define SM3_EXPAND(i)                                                         \
    w[(i)&15] = P1(w[(i)&15] ^ w[((i)-9) & 15] ^ Rotl(w[((i)-3) & 15], 15)) ^ \
                Rotl(w[((i)-13) & 15], 7) ^ w[((i)-6) & 15]

// Rounds 0..15: FF and GG are the three-way XOR.
#define SM3_ROUND1(j, A, B, C, D, E, F, G, H)                                          \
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
#define SM3_ROUND2(j, A, B, C, D, E, F, G, H)                                           \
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
#define SM3_FOUR1(j)                             \
    SM3_ROUND1(j, a, b, c, d, e, f, g, h);       \
    SM3_ROUND1((j) + 1, d, a, b, c, h, e, f, g); \
    SM3_ROUND1((j) + 2, c, d, a, b, g, h, e, f); \
    SM3_ROUND1((j) + 3, b, c, d, a, f, g, h, e)

#define SM3_FOUR2(j)                             \
    SM3_ROUND2(j, a, b, c, d, e, f, g, h);       \
    SM3_ROUND2((j) + 1, d, a, b, c, h, e, f, g); \
    SM3_ROUND2((j) + 2, c, d, a, b, g, h, e, f); \
    SM3_ROUND2((j) + 3, b, c, d, a, f, g, h, e)

// Rounds j..j+3 need W(j+4)..W(j+7) first.
#define SM3_EXPAND4(j)   \
    SM3_EXPAND((j) + 4); \
    SM3_EXPAND((j) + 5); \
    SM3_EXPAND((j) + 6); \
    SM3_EXPAND((j) + 7)

// Rounds that take W(j) and W'(j) from the 8-word scratch `wq` (filled per
// group of four rounds by the vector expansion).
#define SM3_VROUND1(k, j, A, B, C, D, E, F, G, H)                         \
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

#define SM3_VROUND2(k, j, A, B, C, D, E, F, G, H)                                           \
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

#define SM3_VFOUR(R, j)                    \
    R(0, j, a, b, c, d, e, f, g, h);       \
    R(1, (j) + 1, d, a, b, c, h, e, f, g); \
    R(2, (j) + 2, c, d, a, b, g, h, e, f); \
    R(3, (j) + 3, b, c, d, a, f, g, h, e)

// The portable form: the ring is sixteen scalar words.
SM3_INLINE void CompressScalar(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    uint32_t s0 = state[0], s1 = state[1], s2 = state[2], s3 = state[3];
    uint32_t s4 = state[4], s5 = state[5], s6 = state[6], s7 = state[7];
    for (; blocks != 0; --blocks, data += 64) {
        uint32_t w[16];
        for (std::size_t i = 0; i < 16; ++i) w[i] = LoadBigEndian32(data + 4 * i);
        uint32_t a = s0, b = s1, c = s2, d = s3, e = s4, f = s5, g = s6, h = s7;

        SM3_FOUR1(0);
        SM3_FOUR1(4);
        SM3_FOUR1(8);
        SM3_EXPAND4(12);
        SM3_FOUR1(12);
        SM3_EXPAND4(16);
        SM3_FOUR2(16);
        SM3_EXPAND4(20);
        SM3_FOUR2(20);
        SM3_EXPAND4(24);
        SM3_FOUR2(24);
        SM3_EXPAND4(28);
        SM3_FOUR2(28);
        SM3_EXPAND4(32);
        SM3_FOUR2(32);
        SM3_EXPAND4(36);
        SM3_FOUR2(36);
        SM3_EXPAND4(40);
        SM3_FOUR2(40);
        SM3_EXPAND4(44);
        SM3_FOUR2(44);
        SM3_EXPAND4(48);
        SM3_FOUR2(48);
        SM3_EXPAND4(52);
        SM3_FOUR2(52);
        SM3_EXPAND4(56);
        SM3_FOUR2(56);
        SM3_EXPAND4(60);
        SM3_FOUR2(60);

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

#if defined(__SSE2__)
// The vector form: the same sixteen-word ring, held as four 128-bit
// registers, four words of the expansion at a time, so the scalar units are
// left to the rounds.  W(i) needs W(i - 3), so a group of four needs a fix:
// its last word lacks the term rotl(W(i - 3), 15) = rotl(first new word, 15)
// inside P1, which (P1 being linear over XOR) is added afterwards.
SM3_INLINE __m128i VRotl(__m128i x, int n) {
    return _mm_or_si128(_mm_slli_epi32(x, n), _mm_srli_epi32(x, 32 - n));
}
SM3_INLINE __m128i VP1(__m128i x) {
    return _mm_xor_si128(x, _mm_xor_si128(VRotl(x, 15), VRotl(x, 23)));
}

// W(4m .. 4m+3) from q0 = W(4m-16 ..), q1 = W(4m-12 ..), q2 = W(4m-8 ..), q3 = W(4m-4 ..).
SM3_INLINE __m128i VExpand(__m128i q0, __m128i q1, __m128i q2, __m128i q3) {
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
#define SM3_VPREP(cur, next)                                                       \
    _mm_store_si128(reinterpret_cast<__m128i*>(wq), cur);                          \
    _mm_store_si128(reinterpret_cast<__m128i*>(wq + 4), _mm_xor_si128(cur, next)); \
    __asm__ volatile("" : : "r"(wq) : "memory")

[[maybe_unused]] SM3_INLINE void CompressVector(uint32_t state[8], const uint8_t* data,
                                                std::size_t blocks) {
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

        SM3_VPREP(q0, q1);
        SM3_VFOUR(SM3_VROUND1, 0);
        SM3_VPREP(q1, q2);
        SM3_VFOUR(SM3_VROUND1, 4);
        SM3_VPREP(q2, q3);
        SM3_VFOUR(SM3_VROUND1, 8);
        q0 = VExpand(q0, q1, q2, q3);
        SM3_VPREP(q3, q0);
        SM3_VFOUR(SM3_VROUND1, 12);
        q1 = VExpand(q1, q2, q3, q0);
        SM3_VPREP(q0, q1);
        SM3_VFOUR(SM3_VROUND2, 16);
        q2 = VExpand(q2, q3, q0, q1);
        SM3_VPREP(q1, q2);
        SM3_VFOUR(SM3_VROUND2, 20);
        q3 = VExpand(q3, q0, q1, q2);
        SM3_VPREP(q2, q3);
        SM3_VFOUR(SM3_VROUND2, 24);
        q0 = VExpand(q0, q1, q2, q3);
        SM3_VPREP(q3, q0);
        SM3_VFOUR(SM3_VROUND2, 28);
        q1 = VExpand(q1, q2, q3, q0);
        SM3_VPREP(q0, q1);
        SM3_VFOUR(SM3_VROUND2, 32);
        q2 = VExpand(q2, q3, q0, q1);
        SM3_VPREP(q1, q2);
        SM3_VFOUR(SM3_VROUND2, 36);
        q3 = VExpand(q3, q0, q1, q2);
        SM3_VPREP(q2, q3);
        SM3_VFOUR(SM3_VROUND2, 40);
        q0 = VExpand(q0, q1, q2, q3);
        SM3_VPREP(q3, q0);
        SM3_VFOUR(SM3_VROUND2, 44);
        q1 = VExpand(q1, q2, q3, q0);
        SM3_VPREP(q0, q1);
        SM3_VFOUR(SM3_VROUND2, 48);
        q2 = VExpand(q2, q3, q0, q1);
        SM3_VPREP(q1, q2);
        SM3_VFOUR(SM3_VROUND2, 52);
        q3 = VExpand(q3, q0, q1, q2);
        SM3_VPREP(q2, q3);
        SM3_VFOUR(SM3_VROUND2, 56);
        q0 = VExpand(q0, q1, q2, q3);
        SM3_VPREP(q3, q0);
        SM3_VFOUR(SM3_VROUND2, 60);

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
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
// The same code built for processors with BMI2, whose non-destructive
// rotate (rorx) saves most of the register copies the rounds otherwise
// need, and with AVX also for the three-operand vector forms of the
// expansion; picked at run time where the assembly form cannot run.
__attribute__((target("bmi2"))) void CompressVectorBmi2(uint32_t state[8], const uint8_t* data,
                                                        std::size_t blocks) {
    CompressVector(state, data, blocks);
}
__attribute__((target("bmi2,avx"))) void CompressVectorBmi2Avx(uint32_t state[8],
                                                               const uint8_t* data,
                                                               std::size_t blocks) {
    CompressVector(state, data, blocks);
}
#define SM3_HAVE_X86_FORMS 1
#endif

#if defined(__SSE2__)
void CompressVectorBase(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    CompressVector(state, data, blocks);
}
#endif

void CompressPortable(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    CompressScalar(state, data, blocks);
}

// The forms this build has, fastest first, each usable or not on this
// processor.
struct FormTable {
    sm3::CompressForm forms[5];
    std::size_t count;
};

FormTable MakeFormTable() {
    [[maybe_unused]] const platform::CpuFeatures& cpu = platform::GetCpuFeatures();
    FormTable table{};
#if defined(HC_SM3_HAVE_X86_64_FORM)
    table.forms[table.count++] = {"x86-64 avx2 bmi2", &sm3::CompressBlocksAvx2Bmi2,
                                  cpu.avx2 && cpu.bmi1 && cpu.bmi2};
#endif
#if defined(SM3_HAVE_X86_FORMS)
    table.forms[table.count++] = {"sse2 bmi2 avx", &CompressVectorBmi2Avx, cpu.bmi2 && cpu.avx};
    table.forms[table.count++] = {"sse2 bmi2", &CompressVectorBmi2, cpu.bmi2};
#endif
#if defined(__SSE2__)
    table.forms[table.count++] = {"sse2", &CompressVectorBase, true};
#endif
    table.forms[table.count++] = {"portable", &CompressPortable, true};
    return table;
}

const FormTable& Forms() {
    static const FormTable table = MakeFormTable();
    return table;
}

sm3::CompressFn FirstUsableForm() {
    const FormTable& table = Forms();
    for (std::size_t i = 0; i < table.count; ++i)
        if (table.forms[i].usable) return table.forms[i].compress;
    return &CompressPortable;  // not reached: the portable form is always usable
}

}  // namespace

void sm3_compress_blocks_scalar(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    CompressScalar(state, data, blocks);
}

bool sm3_compress_blocks_vector(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
#if defined(__SSE2__)
    CompressVector(state, data, blocks);
    return true;
#else
    (void)state;
    (void)data;
    (void)blocks;
    return false;
#endif
}

void sm3_compress_blocks(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    static const sm3::CompressFn compress = FirstUsableForm();
    compress(state, data, blocks);
}

namespace sm3 {

const CompressForm* CompressForms(std::size_t* count) {
    const FormTable& table = Forms();
    *count = table.count;
    return table.forms;
}

}  // namespace sm3

}  // namespace hc
