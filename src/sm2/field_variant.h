// SPDX-License-Identifier: Apache-2.0
// Which field product and square the hot point formulas run on.  On x86-64
// there are two forms: the base instruction set's (field_x86_64.h) and a
// faster one with BMI2 and ADX (mulx, adcx, adox), which processors since
// about 2014 have.  The formulas are written once as templates on the product
// and square (`FieldOps`, `FieldOpsAdx`), and each hot function picks the
// instance at its entry from FieldAdxChosen(): one predictable branch per
// doubling or addition, not per product.  Elsewhere there is one form,
// FieldOps.
//
// kFieldForms lists the forms of the build; the processor's best one runs
// unless UseFieldForm (for tests and benchmarks) chose another.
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
enum class FieldForm { kBase, kAdx };
#else
enum class FieldForm { kPortable };
#endif

struct FieldFormEntry {
    FieldForm form;
    const char* name;
};
// The forms of this build, the slowest first.
#if defined(HC_SM2_FIELD_X86_64)
inline constexpr FieldFormEntry kFieldForms[] = {{FieldForm::kBase, "base"},
                                                 {FieldForm::kAdx, "adx"}};
#elif defined(__SIZEOF_INT128__) && !defined(HC_SM2_32BIT_LIMBS)
inline constexpr FieldFormEntry kFieldForms[] = {{FieldForm::kPortable, "portable64"}};
#else
inline constexpr FieldFormEntry kFieldForms[] = {{FieldForm::kPortable, "portable32"}};
#endif

// Whether the processor runs `form` (BMI2 and ADX asked once, with cpuid).
bool FieldFormAvailable(FieldForm form);
// The form in use: the fastest available one unless UseFieldForm chose.
FieldForm FieldFormInUse();
// For tests and benchmarks, not while other threads run SM2 operations:
// runs `form` from now on, without asking the processor (for valgrind, which
// executes BMI2 and ADX but hides them from cpuid; on a processor without
// them the ADX form would fault).  UseDefaultFieldForm goes back to the
// processor's choice.
void UseFieldForm(FieldForm form);
void UseDefaultFieldForm();

#if defined(HC_SM2_FIELD_X86_64)
// True when the BMI2 + ADX forms run.
bool FieldAdxChosen();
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
