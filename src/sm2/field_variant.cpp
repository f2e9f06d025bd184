// SPDX-License-Identifier: Apache-2.0
// The choice behind FieldAdxChosen(): the processor's, or a test's.
#include "sm2/field_variant.h"

#if defined(HC_SM2_FIELD_X86_64)
#include <atomic>

#include "platform/cpu_features.h"
#endif

namespace hc {
namespace sm2 {

#if defined(HC_SM2_FIELD_X86_64)
namespace {

// -1 until first asked, then 0 (base) or 1 (BMI2 + ADX).
std::atomic<int> g_chosen{-1};

}  // namespace

// BMI2 (mulx) and ADX (adcx, adox) are instructions on general registers, so
// no operating-system support has to be asked for.
bool FieldFormAvailable(FieldForm form) {
    if (form == FieldForm::kBase) return true;
    const platform::CpuFeatures& features = platform::GetCpuFeatures();
    return features.bmi2 && features.adx;
}

bool FieldAdxChosen() {
    int v = g_chosen.load(std::memory_order_relaxed);
    if (v < 0) {
        v = FieldFormAvailable(FieldForm::kAdx) ? 1 : 0;
        g_chosen.store(v, std::memory_order_relaxed);
    }
    return v != 0;
}

FieldForm FieldFormInUse() { return FieldAdxChosen() ? FieldForm::kAdx : FieldForm::kBase; }

void UseFieldForm(FieldForm form) {
    g_chosen.store(form == FieldForm::kAdx ? 1 : 0, std::memory_order_relaxed);
}

void UseDefaultFieldForm() { g_chosen.store(-1, std::memory_order_relaxed); }
#else
bool FieldFormAvailable(FieldForm form) { return form == FieldForm::kPortable; }
FieldForm FieldFormInUse() { return FieldForm::kPortable; }
void UseFieldForm(FieldForm form) { static_cast<void>(form); }
void UseDefaultFieldForm() {}
#endif

}  // namespace sm2
}  // namespace hc
