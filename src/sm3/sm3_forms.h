// SPDX-License-Identifier: Apache-2.0
// The forms of the SM3 compression function, one file each, gathered in one
// table (sm3_compress.cpp, sm3::CompressForms) from which
// CompressBlocks runs the first one the processor can run.  Each form
// compresses `blocks` consecutive 64-byte blocks into `state`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sm3/sm3_x86_64.h"  // the assembly form, CompressBlocksAvx2Bmi2

#if defined(__SSE2__)
#define HC_SM3_HAVE_SSE2_FORM 1
#if defined(__x86_64__) || defined(__i386__)
#define HC_SM3_HAVE_BMI2_FORMS 1
#endif
#endif

namespace hc::sm3 {

// The portable form (sm3_compress_portable.cpp), on every processor.
void CompressBlocksPortable(uint32_t state[8], const uint8_t* data, std::size_t blocks);

#if defined(HC_SM3_HAVE_SSE2_FORM)
// The message expansion in SSE2 registers (sm3_compress_sse2.cpp).
void CompressBlocksSse2(uint32_t state[8], const uint8_t* data, std::size_t blocks);
#endif
#if defined(HC_SM3_HAVE_BMI2_FORMS)
// The same code built for BMI2, and for BMI2 with AVX: only for processors
// that have them.
void CompressBlocksSse2Bmi2(uint32_t state[8], const uint8_t* data, std::size_t blocks);
void CompressBlocksSse2Bmi2Avx(uint32_t state[8], const uint8_t* data, std::size_t blocks);
#endif

}  // namespace hc::sm3
