// The processor check behind FieldAdxChosen().
#include "sm2/field_variant.h"

#if defined(HC_SM2_FIELD_X86_64)
#include <atomic>

#include "platform/cpu_features.h"

namespace hc {
namespace sm2 {
namespace {

// -1 until first asked, then 0 or 1.
std::atomic<int> chosen{-1};

}  // namespace

// BMI2 (mulx) and ADX (adcx, adox) are instructions on general registers, so
// no operating-system support has to be asked for.
bool FieldAdxAvailable() {
    const platform::CpuFeatures& features = platform::GetCpuFeatures();
    return features.bmi2 && features.adx;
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
