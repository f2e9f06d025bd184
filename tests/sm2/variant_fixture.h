// SPDX-License-Identifier: Apache-2.0
// A fixture that runs a test once per field form (field_form_choice.h: on
// x86-64 the base forms, and the BMI2 + ADX forms where the processor has
// them or under valgrind, which executes them but hides them from cpuid).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "sm2/field_form_choice.h"

namespace hc {
namespace sm2 {
// Test names and messages show a form by its name.
inline void PrintTo(const FieldFormEntry& entry, std::ostream* os) { *os << entry.name; }
}  // namespace sm2
}  // namespace hc

namespace sm2test {

inline std::string VariantName(const testing::TestParamInfo<Variant>& param) {
    std::string name = param.param.name;
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

class FieldVariantTest : public testing::TestWithParam<Variant> {
  protected:
    void SetUp() override { hc::sm2::UseFieldForm(GetParam().form); }
    void TearDown() override { ChooseDefault(); }
};

}  // namespace sm2test
