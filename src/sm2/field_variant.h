// Which field product and square the hot point formulas run on.  On x86-64
// there are two: the base instruction set's (field_x86_64.h) and a faster one
// with BMI2 and ADX (mulx, adcx, adox), which processors since about 2014
// have.  The formulas are written once as templates on the product and
// square (`FieldOps`, `FieldOpsAdx`), and each hot function picks the
// instance at its entry from FieldAdxChosen(): one predictable branch per
// doubling or addition, not per product.  Elsewhere there is only FieldOps.
#pragma once

#include "sm2/field.h"

namespace hc {
namespace sm2 {

struct FieldOps {
    static HC_SM2_INLINE void Mul(Fe& r, const Fe& a, const Fe& b) { FeMul(r, a, b); }
    static HC_SM2_INLINE void Sqr(Fe& r, const Fe& a) { FeSqr(r, a); }
};

#if defined(HC_SM2_FIELD_X86_64)
struct FieldOpsAdx {
    static HC_SM2_INLINE void Mul(Fe& r, const Fe& a, const Fe& b) { FeMulAdx(r, a, b); }
    static HC_SM2_INLINE void Sqr(Fe& r, const Fe& a) { FeSqrAdx(r, a); }
};

// True when the BMI2 + ADX forms run: the processor has both (asked once,
// with cpuid) unless a check chose otherwise.
bool FieldAdxChosen();
// Whether the processor says it has BMI2 and ADX, whatever was chosen.
bool FieldAdxAvailable();

// For tests and checks, not for use while other threads run SM2 operations.
// kAdxForced runs the BMI2 + ADX forms without asking the processor: for
// valgrind, which executes those instructions but hides them from cpuid.
enum class FieldChoice { kAsProcessorAllows, kBase, kAdxForced };
void ChooseField(FieldChoice choice);
#endif

// Runs BODY (a call naming the template argument F) with the chosen field
// operations.
#if defined(HC_SM2_FIELD_X86_64)
#define HC_SM2_WITH_FIELD_OPS(BODY) \
    do {                            \
        if (FieldAdxChosen()) {     \
            using F = FieldOpsAdx;  \
            BODY;                   \
        } else {                    \
            using F = FieldOps;     \
            BODY;                   \
        }                           \
    } while (0)
#else
#define HC_SM2_WITH_FIELD_OPS(BODY) \
    do {                            \
        using F = FieldOps;         \
        BODY;                       \
    } while (0)
#endif

}  // namespace sm2
}  // namespace hc
