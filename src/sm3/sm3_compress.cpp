// SPDX-License-Identifier: Apache-2.0
// The table of the SM3 compression forms and the dispatch over it:
// sm3::CompressBlocks takes the first form that the processor and the
// operating system can run (platform::GetCpuFeatures), once.  The forms live
// in files of their own (sm3_forms.h); on x86-64 with AVX2 and BMI the
// assembly form of sm3_x86_64.cpp runs.
#include "platform/cpu_features.h"
#include "sm3/sm3.h"
#include "sm3/sm3_forms.h"

namespace hc {
namespace {

// The forms this build has, fastest first, each usable or not on this
// processor.
struct FormTable {
    sm3::CompressForm forms[5];
    std::size_t count;
};

FormTable MakeFormTable() {
    [[maybe_unused]] const platform::CpuFeatures& cpu = platform::GetCpuFeatures();
    FormTable table{};
#if defined(HC_SM3_HAVE_X86_64_FORM)
    table.forms[table.count++] = {"x86-64 avx2 bmi2", &sm3::CompressBlocksAvx2Bmi2,
                                  cpu.avx2 && cpu.bmi1 && cpu.bmi2};
#endif
#if defined(HC_SM3_HAVE_BMI2_FORMS)
    table.forms[table.count++] = {"sse2 bmi2 avx", &sm3::CompressBlocksSse2Bmi2Avx,
                                  cpu.bmi2 && cpu.avx};
    table.forms[table.count++] = {"sse2 bmi2", &sm3::CompressBlocksSse2Bmi2, cpu.bmi2};
#endif
#if defined(HC_SM3_HAVE_SSE2_FORM)
    table.forms[table.count++] = {"sse2", &sm3::CompressBlocksSse2, true};
#endif
    table.forms[table.count++] = {"portable", &sm3::CompressBlocksPortable, true};
    return table;
}

const FormTable& Forms() {
    static const FormTable table = MakeFormTable();
    return table;
}

sm3::CompressFn FirstUsableForm() {
    const FormTable& table = Forms();
    for (std::size_t i = 0; i < table.count; ++i)
        if (table.forms[i].usable) return table.forms[i].compress;
    return &sm3::CompressBlocksPortable;  // not reached: the portable form is always usable
}

}  // namespace

void sm3::CompressBlocksScalar(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    sm3::CompressBlocksPortable(state, data, blocks);
}

void sm3::CompressBlocks(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    static const sm3::CompressFn compress = FirstUsableForm();
    compress(state, data, blocks);
}

namespace sm3 {

const CompressForm* CompressForms(std::size_t* count) {
    const FormTable& table = Forms();
    *count = table.count;
    return table.forms;
}

}  // namespace sm3

}  // namespace hc
