// SPDX-License-Identifier: Apache-2.0
// What the processor and the operating system let the library run, for the
// code paths chosen at run time (the SM3 compression, the SM2 field).  Read once, with
// CPUID; a flag is set only when its instructions can run: AVX and AVX2 also
// need the system to save the vector registers' upper halves across thread
// switches (XGETBV), which a processor with AVX does not promise by itself.
// On processors other than x86 every flag is false.
#pragma once

namespace hc::platform {

struct CpuFeatures {
    bool ssse3;
    bool avx;   // with the system's support for the 256-bit register state
    bool avx2;  // likewise
    bool bmi1;  // andn
    bool bmi2;  // rorx, mulx
    bool adx;   // adcx, adox
};

// The features of the processor the process runs on, read on the first call.
const CpuFeatures& GetCpuFeatures();

}  // namespace hc::platform
