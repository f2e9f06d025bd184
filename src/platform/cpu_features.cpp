// SPDX-License-Identifier: Apache-2.0
// CPUID and XGETBV, through the compilers' <cpuid.h> (GCC, Clang, MinGW).
#include "platform/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

#include <cstdint>
#endif

namespace hc::platform {
namespace {

#if defined(__x86_64__) || defined(__i386__)
constexpr unsigned kLeaf1EcxSsse3 = 1u << 9;
constexpr unsigned kLeaf1EcxOsXsave = 1u << 27;
constexpr unsigned kLeaf1EcxAvx = 1u << 28;
constexpr unsigned kLeaf7EbxBmi1 = 1u << 3;
constexpr unsigned kLeaf7EbxAvx2 = 1u << 5;
constexpr unsigned kLeaf7EbxBmi2 = 1u << 8;
constexpr unsigned kLeaf7EbxAdx = 1u << 19;
// XCR0: the system saves the SSE (bit 1) and the upper AVX halves (bit 2).
constexpr uint32_t kXcr0SseAndAvxState = 0x6;

// XGETBV exists only where CPUID reports OSXSAVE; the caller checks first.
uint32_t ReadXcr0() {
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    (void)high;
    return low;
}

CpuFeatures Read() {
    CpuFeatures features{};
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf < 1 || __get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
    features.ssse3 = (ecx & kLeaf1EcxSsse3) != 0;
    const bool osSavesAvx =
        (ecx & kLeaf1EcxOsXsave) != 0 && (ReadXcr0() & kXcr0SseAndAvxState) == kXcr0SseAndAvxState;
    features.avx = (ecx & kLeaf1EcxAvx) != 0 && osSavesAvx;
    if (maxLeaf < 7) return features;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    features.bmi1 = (ebx & kLeaf7EbxBmi1) != 0;
    features.bmi2 = (ebx & kLeaf7EbxBmi2) != 0;
    features.adx = (ebx & kLeaf7EbxAdx) != 0;
    features.avx2 = features.avx && (ebx & kLeaf7EbxAvx2) != 0;
    return features;
}
#else
CpuFeatures Read() { return CpuFeatures{}; }
#endif

}  // namespace

const CpuFeatures& GetCpuFeatures() {
    static const CpuFeatures features = Read();
    return features;
}

}  // namespace hc::platform
