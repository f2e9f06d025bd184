// SPDX-License-Identifier: Apache-2.0
// The SM3 compression for x86-64 processors with BMI1, BMI2 and AVX2
// (sm3_x86_64.cpp), chosen at run time by sm3::CompressBlocks.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define HC_SM3_HAVE_X86_64_FORM 1

namespace hc::sm3 {

// The compression function over `blocks` consecutive 64-byte blocks.  Only
// for processors and systems with BMI1, BMI2 and usable AVX2
// (platform::GetCpuFeatures).
void CompressBlocksAvx2Bmi2(uint32_t state[8], const uint8_t* data, std::size_t blocks);

}  // namespace hc::sm3
#endif
