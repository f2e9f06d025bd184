// Reading one entry of a table of affine points at a secret position: every
// entry is loaded and kept or dropped under a mask, so the memory touched and
// the instructions run are the same for every position.
//
// Two forms, with the same results: 128-bit SSE2 registers wherever the
// compiler targets SSE2 (always on x86-64, where it is part of the base
// instruction set), and plain limbs everywhere else.  Both are built and
// tested wherever SSE2 is there.
#pragma once

#include "sm2/point.h"

#if defined(__SSE2__)
#define HC_SM2_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace hc {
namespace sm2 {

// All ones when a == b, for small values.
HC_SM2_INLINE Limb SmallEqualMask(Limb a, Limb b) {
    const Limb d = a ^ b;
    return static_cast<Limb>((static_cast<Limb>(d | (0 - d)) >> (Limbs<Limb>::kBits - 1)) - 1);
}

// r := entries[position - 1] for a position in 1..count, (0, 0) for 0.
HC_SM2_INLINE void AffineScanPortable(Affine& r, const Affine* entries, int count, Limb position) {
    Affine sum{};
    for (int j = 0; j < count; ++j) {
        const Limb mask = SmallEqualMask(position, static_cast<Limb>(j) + 1);
        for (int i = 0; i < Limbs<Limb>::kCount; ++i) {
            sum.x.v[i] |= entries[j].x.v[i] & mask;
            sum.y.v[i] |= entries[j].y.v[i] & mask;
        }
    }
    r = sum;
}

#if defined(HC_SM2_SCAN_SSE2)
// The same in four 128-bit lanes per entry (an Affine is 64 bytes: x then y,
// no padding); the mask comes from a vector comparison of the position with
// a counter, so the limbs never pass through the general registers.
HC_SM2_INLINE void AffineScanSse2(Affine& r, const Affine* entries, int count, Limb position) {
    static_assert(sizeof(Affine) == 64, "an Affine is four 128-bit lanes");
    const __m128i want = _mm_set1_epi32(static_cast<int>(position));
    const __m128i one = _mm_set1_epi32(1);
    __m128i counter = _mm_setzero_si128();
    __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0;
    for (int j = 0; j < count; ++j) {
        counter = _mm_add_epi32(counter, one);
        const __m128i mask = _mm_cmpeq_epi32(counter, want);
        const auto* lanes = reinterpret_cast<const __m128i*>(&entries[j]);
        s0 = _mm_or_si128(s0, _mm_and_si128(mask, _mm_loadu_si128(lanes)));
        s1 = _mm_or_si128(s1, _mm_and_si128(mask, _mm_loadu_si128(lanes + 1)));
        s2 = _mm_or_si128(s2, _mm_and_si128(mask, _mm_loadu_si128(lanes + 2)));
        s3 = _mm_or_si128(s3, _mm_and_si128(mask, _mm_loadu_si128(lanes + 3)));
    }
    auto* out = reinterpret_cast<__m128i*>(&r);
    _mm_storeu_si128(out, s0);
    _mm_storeu_si128(out + 1, s1);
    _mm_storeu_si128(out + 2, s2);
    _mm_storeu_si128(out + 3, s3);
}

HC_SM2_INLINE void AffineScan(Affine& r, const Affine* entries, int count, Limb position) {
    AffineScanSse2(r, entries, count, position);
}
#else
HC_SM2_INLINE void AffineScan(Affine& r, const Affine* entries, int count, Limb position) {
    AffineScanPortable(r, entries, count, position);
}
#endif

}  // namespace sm2
}  // namespace hc
