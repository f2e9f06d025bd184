// SPDX-License-Identifier: Apache-2.0
// The field product for the 32-bit-limb form (see field.h).
#include "sm2/field.h"

#if !(defined(__SIZEOF_INT128__) && !defined(HC_SM2_32BIT_LIMBS))
namespace hc {
namespace sm2 {

void FeMul(Fe& r, const Fe& a, const Fe& b) { MontMul(r, a, b, kP); }
void FeSqr(Fe& r, const Fe& a) { MontMul(r, a, a, kP); }

}  // namespace sm2
}  // namespace hc
#endif
