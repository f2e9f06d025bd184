// SPDX-License-Identifier: Apache-2.0
// The field forms of the build a process can run, and the choice of one
// by the environment for the tests and benchmarks that include this header:
// HC_SM2_FIELD=<name> (a name from hc::sm2::kFieldForms, e.g. base or adx)
// runs that form, read once at start-up.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "sm2/field_variant.h"
#include "util/declassify.h"

namespace sm2test {

using Variant = hc::sm2::FieldFormEntry;

// The forms this process can run, in table order.
inline std::vector<Variant> Variants() {
    std::vector<Variant> v;
    for (const Variant& entry : hc::sm2::kFieldForms)
        if (hc::sm2::FieldFormAvailable(entry.form) || hc::RunningOnValgrind()) v.push_back(entry);
    return v;
}

// The form HC_SM2_FIELD names, if it names one this process can run.
inline const Variant* VariantFromEnvironment() {
    static const Variant* const chosen = [] {
        const char* name = std::getenv("HC_SM2_FIELD");
        static std::vector<Variant> forms = Variants();
        for (const Variant& v : forms)
            if (name != nullptr && std::strcmp(name, v.name) == 0) return &v;
        return static_cast<const Variant*>(nullptr);
    }();
    return chosen;
}

inline void ChooseDefault() {
    const Variant* v = VariantFromEnvironment();
    if (v != nullptr)
        hc::sm2::UseFieldForm(v->form);
    else
        hc::sm2::UseDefaultFieldForm();
}
// Applied before any test runs.
inline const bool kEnvironmentApplied = (ChooseDefault(), true);

}  // namespace sm2test
