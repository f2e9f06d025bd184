// SPDX-License-Identifier: Apache-2.0
// Which processor features a benchmark run had, printed with its results: the
// speed of either side of a ratio depends on them (AES-NI, SHA extensions,
// AVX2, BMI2/ADX, AVX-512 IFMA), and OpenSSL picks its code paths from them.
//
// Two views: what CPUID and the system (XGETBV) offer, and what OpenSSL's
// libcrypto uses.  OpenSSL keeps its view in an internal word that its shared
// library does not export; it is CPUID with the masks of the OPENSSL_ia32cap
// environment variable applied, so this reads the same variable the same way
// ("[~]A[:[~]B]": A for CPUID leaf 1 as EDX | ECX << 32, B for leaf 7 as
// EBX | ECX << 32; "~" clears the given bits, a bare value replaces them, and
// without ":B" OpenSSL clears every leaf-7 feature).  Running a benchmark
// with, for example,
//   OPENSSL_ia32cap=":~0xDC230000"     (AVX-512 F, DQ, IFMA, CD, BW, VL off)
// masks OpenSSL's AVX-512 paths for both sides of every ratio at once, since
// hostcrypt calls the same libcrypto: one machine shows both classes.
//
// Every bench that includes compare.h adds both views to Google Benchmark's
// context (the header at the top of its output); ProcessorSummary() gives the
// same text for tables a bench prints itself.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace hcbench {

// The words OpenSSL reads: leaf 1 ECX and EDX, leaf 7 (subleaf 0) EBX and ECX,
// with the vector features the system does not save cleared.
struct CpuWords {
    uint32_t leaf1Ecx = 0, leaf1Edx = 0, leaf7Ebx = 0, leaf7Ecx = 0;
};

inline CpuWords ReadCpuWords() {
    CpuWords w;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return w;
    w.leaf1Ecx = c;
    w.leaf1Edx = d;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) != 0) {
        w.leaf7Ebx = b;
        w.leaf7Ecx = c;
    }
    uint64_t xcr0 = 0;
    if ((w.leaf1Ecx & (1u << 27)) != 0) {  // OSXSAVE
        uint32_t lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        xcr0 = (uint64_t{hi} << 32) | lo;
    }
    if ((xcr0 & 0x6) != 0x6) {  // no YMM state: no AVX, AVX2 or AVX-512
        w.leaf1Ecx &= ~(1u << 28);
        w.leaf7Ebx &= ~((1u << 5) | 0xDC230000u);
    }
    if ((xcr0 & 0xE0) != 0xE0) w.leaf7Ebx &= ~0xDC230000u;  // no opmask/ZMM state
#endif
    return w;
}

// OpenSSL's view: the CPUID words with OPENSSL_ia32cap applied.
inline CpuWords OpenSslView(CpuWords w) {
    const char* env = std::getenv("OPENSSL_ia32cap");
    if (env == nullptr) return w;
    const bool clearLeaf1 = env[0] == '~';
    if (env[0] != ':') {
        const uint64_t value = std::strtoull(env + (clearLeaf1 ? 1 : 0), nullptr, 0);
        const uint64_t leaf1 = (uint64_t{w.leaf1Ecx} << 32) | w.leaf1Edx;
        const uint64_t result = clearLeaf1 ? leaf1 & ~value : value;
        w.leaf1Edx = static_cast<uint32_t>(result);
        w.leaf1Ecx = static_cast<uint32_t>(result >> 32);
    }
    const char* second = std::strchr(env, ':');
    if (second == nullptr) {
        w.leaf7Ebx = w.leaf7Ecx = 0;
        return w;
    }
    ++second;
    const bool clearLeaf7 = second[0] == '~';
    const uint64_t value = std::strtoull(second + (clearLeaf7 ? 1 : 0), nullptr, 0);
    if (clearLeaf7) {
        w.leaf7Ebx &= ~static_cast<uint32_t>(value);
        w.leaf7Ecx &= ~static_cast<uint32_t>(value >> 32);
    } else {
        w.leaf7Ebx = static_cast<uint32_t>(value);
        w.leaf7Ecx = static_cast<uint32_t>(value >> 32);
    }
    return w;
}

// OpenSSL's two-primes-at-once RSA path (52-bit limbs) needs all of these.
// AVX-512 F, DQ, IFMA and VL, BMI2, ADX.
constexpr uint32_t kIfmaPathBits =
    (1u << 16) | (1u << 17) | (1u << 21) | (1u << 31) | (1u << 8) | (1u << 19);

inline std::string FeatureList(const CpuWords& w) {
    struct Flag {
        const char* name;
        uint32_t word;
        int bit;
    };
    const Flag flags[] = {
        {"AES-NI", w.leaf1Ecx, 25}, {"PCLMUL", w.leaf1Ecx, 1},   {"AVX", w.leaf1Ecx, 28},
        {"SHA", w.leaf7Ebx, 29},    {"AVX2", w.leaf7Ebx, 5},     {"BMI2", w.leaf7Ebx, 8},
        {"ADX", w.leaf7Ebx, 19},    {"AVX512F", w.leaf7Ebx, 16}, {"AVX512IFMA", w.leaf7Ebx, 21}};
    std::string out;
    for (const Flag& f : flags) {
        if (((f.word >> f.bit) & 1u) == 0) continue;
        if (!out.empty()) out += ' ';
        out += f.name;
    }
    return out.empty() ? "none" : out;
}

inline bool OpenSslIfmaPath(const CpuWords& view) {
    return (view.leaf7Ebx & kIfmaPathBits) == kIfmaPathBits;
}

// One line per view, for tables a bench prints itself.
inline std::string ProcessorSummary() {
    const CpuWords cpu = ReadCpuWords();
    const CpuWords view = OpenSslView(cpu);
    const char* env = std::getenv("OPENSSL_ia32cap");
    std::string s = "processor features (CPUID): " + FeatureList(cpu) + "\n";
    s += "OpenSSL's view (OPENSSL_ia32cap=" + std::string(env != nullptr ? env : "unset") +
         "): " + FeatureList(view) + "; RSA IFMA path " + (OpenSslIfmaPath(view) ? "on" : "off") +
         "\n";
    return s;
}

inline bool AddProcessorContext() {
    const CpuWords cpu = ReadCpuWords();
    const CpuWords view = OpenSslView(cpu);
    const char* env = std::getenv("OPENSSL_ia32cap");
    benchmark::AddCustomContext("cpu_features", FeatureList(cpu));
    benchmark::AddCustomContext("openssl_ia32cap", env != nullptr ? env : "unset");
    benchmark::AddCustomContext("openssl_features", FeatureList(view));
    benchmark::AddCustomContext("openssl_rsa_ifma_path", OpenSslIfmaPath(view) ? "on" : "off");
    return true;
}

// Once per program, before main: every bench that includes this header
// prints both views in its context block.
inline const bool kProcessorContextAdded = AddProcessorContext();

}  // namespace hcbench
