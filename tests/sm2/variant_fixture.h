// The field variants a test can run the SM2 arithmetic on (the base x86-64
// forms, and the BMI2 + ADX forms where the processor has them or under
// valgrind, which executes them but hides them from cpuid; one variant
// elsewhere), and a fixture that selects one per test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sm2/field_variant.h"
#include "util/declassify.h"

namespace sm2test {

#if defined(HC_SM2_FIELD_X86_64)
using Variant = hc::sm2::FieldChoice;
inline std::vector<Variant> Variants() {
    std::vector<Variant> v = {Variant::kBase};
    if (hc::sm2::FieldAdxAvailable())
        v.push_back(Variant::kAsProcessorAllows);
    else if (hc::RunningOnValgrind())
        v.push_back(Variant::kAdxForced);
    return v;
}
inline void Choose(Variant v) { hc::sm2::ChooseField(v); }
inline void ChooseDefault() { hc::sm2::ChooseField(Variant::kAsProcessorAllows); }
#else
enum class Variant { kOnly };
inline std::vector<Variant> Variants() { return {Variant::kOnly}; }
inline void Choose(Variant) {}
inline void ChooseDefault() {}
#endif

inline std::string VariantName(const testing::TestParamInfo<Variant>& param) {
    return param.index == 0 ? "Base" : "Bmi2Adx";
}

class FieldVariantTest : public testing::TestWithParam<Variant> {
  protected:
    void SetUp() override { Choose(GetParam()); }
    void TearDown() override { ChooseDefault(); }
};

}  // namespace sm2test
