// The processor check behind FieldAdxChosen().
#include "sm2/field_variant.h"

#if defined(HC_SM2_FIELD_X86_64)
#include <cpuid.h>

#include <atomic>

namespace hc {
namespace sm2 {
namespace {

// Leaf 7, sub-leaf 0, EBX: bit 8 BMI2, bit 19 ADX.  Both are instructions on
// general registers, so no operating-system support has to be asked for.
bool ProcessorHasBmi2AndAdx() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    constexpr unsigned kBmi2 = 1u << 8, kAdx = 1u << 19;
    return (ebx & kBmi2) != 0 && (ebx & kAdx) != 0;
}

// -1 until first asked, then 0 or 1.
std::atomic<int> chosen{-1};

}  // namespace

bool FieldAdxAvailable() {
    static const bool available = ProcessorHasBmi2AndAdx();
    return available;
}

bool FieldAdxChosen() {
    int v = chosen.load(std::memory_order_relaxed);
    if (v < 0) {
        v = FieldAdxAvailable() ? 1 : 0;
        chosen.store(v, std::memory_order_relaxed);
    }
    return v != 0;
}

void ChooseField(FieldChoice choice) {
    const bool adx = choice == FieldChoice::kAdxForced ||
                     (choice == FieldChoice::kAsProcessorAllows && FieldAdxAvailable());
    chosen.store(adx ? 1 : 0, std::memory_order_relaxed);
}

}  // namespace sm2
}  // namespace hc
#endif
