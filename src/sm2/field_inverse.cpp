// Inversion in GF(p) by Fermat, a^(p-2), along a fixed addition chain that
// follows the bits of p - 2 = 2^256 - 2^224 - 2^96 + 2^64 - 3: from the top,
// 31 ones and a zero, 128 ones, 32 zeros, 32 ones, 30 ones, a zero, a one.
// 256 squarings and 15 products, the same for every a.
#include "sm2/field.h"

namespace hc {
namespace sm2 {
namespace {

// r := a^(2^n), n squarings.
void SqrN(Fe& r, const Fe& a, int n) {
    r = a;
    for (int i = 0; i < n; ++i) FeSqr(r, r);
}

}  // namespace

void FeInv(Fe& r, const Fe& a) {
    // x_k = a^(2^k - 1): a run of k ones.
    Fe x2, x3, x6, x12, x15, x30, x31, x32, t;
    FeSqr(t, a);
    FeMul(x2, t, a);
    FeSqr(t, x2);
    FeMul(x3, t, a);
    SqrN(t, x3, 3);
    FeMul(x6, t, x3);
    SqrN(t, x6, 6);
    FeMul(x12, t, x6);
    SqrN(t, x12, 3);
    FeMul(x15, t, x3);
    SqrN(t, x15, 15);
    FeMul(x30, t, x15);
    FeSqr(t, x30);
    FeMul(x31, t, a);
    FeSqr(t, x31);
    FeMul(x32, t, a);
    // 31 ones, then a zero.
    FeSqr(t, x31);
    // 128 ones.
    for (int i = 0; i < 4; ++i) {
        SqrN(t, t, 32);
        FeMul(t, t, x32);
    }
    // 32 zeros, 32 ones.
    SqrN(t, t, 64);
    FeMul(t, t, x32);
    // 30 ones, a zero, a one.
    SqrN(t, t, 30);
    FeMul(t, t, x30);
    SqrN(t, t, 2);
    FeMul(r, t, a);
}

}  // namespace sm2
}  // namespace hc
