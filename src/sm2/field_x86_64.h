// The field operations mod p in x86-64 assembly, for GCC and Clang (also
// MinGW): the product, the square, the sum and the difference.  They use
// only the base instruction set (mul, adc, sbb, cmov), so every x86-64
// processor runs them and nothing is chosen at run time.
//
// Why assembly: the compilers keep poor carry chains in C.  GCC turns the
// carries into setc/movzb round trips and vectorises the masked selections
// through the stack, so a doubling spends as long in its additions as in its
// products.  Here a sum is about 13 cycles instead of 35, a square 42
// instead of 70, a product 53 instead of 80 (development machine, one
// operation after another).
//
// Each function runs the same instructions for all values: the choices are
// `cmov` on a carry and masks made by `sbb`, never a branch or an index.
// The results are the same numbers as those of the portable forms in
// field.h (MontMulP64, MontSqrP64, ModAdd, ModSub), which the tests check.
//
// The asm statements read and write through pointers, so they are
// volatile with a memory clobber; the output may alias either input, as
// each writes its result only after reading all of its operands.
#pragma once

#include "sm2/mont_limbs.h"

namespace hc {
namespace sm2 {

// p's two limbs that are no sign-extended 32-bit immediate; the other two
// are all ones (the immediate -1).
inline constexpr uint64_t kX64P1 = 0xFFFFFFFF00000000u;
inline constexpr uint64_t kX64P3 = 0xFFFFFFFEFFFFFFFFu;

// One step of the Montgomery reduction mod p on a four-limb window
// [A0 A1 A2 A3], A0 lowest.  Since -p^-1 = 1 mod 2^64 the multiplier is A0
// itself, and (window + A0 p) / 2^64 = [A1 A2 A3 0] + A0 (1 + 2^192) -
// A0 (2^32 + 2^160).  The new window is [A1 A2 A3 A0]; it stays below 2^256
// (see ReduceP64 in field.h).  rax and rdx hold A0 2^32 split in two limbs.
#define HC_X64_REDUCE_STEP(A0, A1, A2, A3) \
    "movq %[" A0                           \
    "], %%rax\n\t"                         \
    "shlq $32, %%rax\n\t"                  \
    "movq %[" A0                           \
    "], %%rdx\n\t"                         \
    "shrq $32, %%rdx\n\t"                  \
    "addq %[" A0 "], %[" A1                \
    "]\n\t"                                \
    "adcq $0, %[" A2                       \
    "]\n\t"                                \
    "adcq $0, %[" A3                       \
    "]\n\t"                                \
    "adcq $0, %[" A0                       \
    "]\n\t"                                \
    "subq %%rax, %[" A1                    \
    "]\n\t"                                \
    "sbbq %%rdx, %[" A2                    \
    "]\n\t"                                \
    "sbbq %%rax, %[" A3                    \
    "]\n\t"                                \
    "sbbq %%rdx, %[" A0 "]\n\t"

// The reduction of the 512-bit [t0 .. t7] to r: four steps on the low half,
// which leave the window in t0..t3 again, the high half added once (the sum
// is below 2p, with its carry in c), and p subtracted unless that borrows.
// The result is written through the pointer in register OUT.
#define HC_X64_REDUCE_TAIL(OUT)                \
    HC_X64_REDUCE_STEP("t0", "t1", "t2", "t3") \
    HC_X64_REDUCE_STEP("t1", "t2", "t3", "t0") \
    HC_X64_REDUCE_STEP("t2", "t3", "t0", "t1") \
    HC_X64_REDUCE_STEP("t3", "t0", "t1", "t2") \
    "xorl %k[c], %k[c]\n\t"                    \
    "addq %[t4], %[t0]\n\t"                    \
    "adcq %[t5], %[t1]\n\t"                    \
    "adcq %[t6], %[t2]\n\t"                    \
    "adcq %[t7], %[t3]\n\t"                    \
    "adcq $0, %[c]\n\t"                        \
    "movq %[t0], %[t4]\n\t"                    \
    "movq %[t1], %[t5]\n\t"                    \
    "movq %[t2], %[t6]\n\t"                    \
    "movq %[t3], %[t7]\n\t"                    \
    "subq $-1, %[t4]\n\t"                      \
    "sbbq %[p1], %[t5]\n\t"                    \
    "sbbq $-1, %[t6]\n\t"                      \
    "sbbq %[p3], %[t7]\n\t"                    \
    "sbbq $0, %[c]\n\t"                        \
    "cmovcq %[t0], %[t4]\n\t"                  \
    "cmovcq %[t1], %[t5]\n\t"                  \
    "cmovcq %[t2], %[t6]\n\t"                  \
    "cmovcq %[t3], %[t7]\n\t"                  \
    "movq %[t4], 0(%[" OUT                     \
    "])\n\t"                                   \
    "movq %[t5], 8(%[" OUT                     \
    "])\n\t"                                   \
    "movq %[t6], 16(%[" OUT                    \
    "])\n\t"                                   \
    "movq %[t7], 24(%[" OUT "])\n\t"

// One row of the product: [X0 .. X4] := [X0 .. X3] + a * b[OFF / 8], where X4
// is written (not added to).  c carries the high half from limb to limb.
#define HC_X64_PRODUCT_ROW(OFF, X0, X1, X2, X3, X4) \
    "movq 0(%[a]), %%rax\n\t"                       \
    "mulq " OFF                                     \
    "(%[b])\n\t"                                    \
    "addq %%rax, %[" X0                             \
    "]\n\t"                                         \
    "adcq $0, %%rdx\n\t"                            \
    "movq %%rdx, %[c]\n\t"                          \
    "movq 8(%[a]), %%rax\n\t"                       \
    "mulq " OFF                                     \
    "(%[b])\n\t"                                    \
    "addq %[c], %[" X1                              \
    "]\n\t"                                         \
    "adcq $0, %%rdx\n\t"                            \
    "addq %%rax, %[" X1                             \
    "]\n\t"                                         \
    "adcq $0, %%rdx\n\t"                            \
    "movq %%rdx, %[c]\n\t"                          \
    "movq 16(%[a]), %%rax\n\t"                      \
    "mulq " OFF                                     \
    "(%[b])\n\t"                                    \
    "addq %[c], %[" X2                              \
    "]\n\t"                                         \
    "adcq $0, %%rdx\n\t"                            \
    "addq %%rax, %[" X2                             \
    "]\n\t"                                         \
    "adcq $0, %%rdx\n\t"                            \
    "movq %%rdx, %[c]\n\t"                          \
    "movq 24(%[a]), %%rax\n\t"                      \
    "mulq " OFF                                     \
    "(%[b])\n\t"                                    \
    "addq %[c], %[" X3                              \
    "]\n\t"                                         \
    "adcq $0, %%rdx\n\t"                            \
    "addq %%rax, %[" X3                             \
    "]\n\t"                                         \
    "adcq $0, %%rdx\n\t"                            \
    "movq %%rdx, %[" X4 "]\n\t"

// r := a b R^-1 mod p: the 512-bit product row by row, then the reduction.
// The pointers a and b are copies the statement may overwrite: once the
// product is formed, b's register takes r's address (read from memory, as
// all fourteen general registers but the stack pointer are spoken for in
// builds that keep a frame pointer).
HC_SM2_INLINE void FeMulX64(Limbs<uint64_t>& r, const Limbs<uint64_t>& a,
                            const Limbs<uint64_t>& b) {
    uint64_t t0, t1, t2, t3, t4, t5, t6, t7, c;
    const uint64_t* pa = a.v;
    const uint64_t* pb = b.v;
    uint64_t* const pr = r.v;
    __asm__ volatile(
        "movq 0(%[a]), %%rax\n\t"
        "mulq 0(%[b])\n\t"
        "movq %%rax, %[t0]\n\t"
        "movq %%rdx, %[t1]\n\t"
        "movq 8(%[a]), %%rax\n\t"
        "mulq 0(%[b])\n\t"
        "addq %%rax, %[t1]\n\t"
        "adcq $0, %%rdx\n\t"
        "movq %%rdx, %[t2]\n\t"
        "movq 16(%[a]), %%rax\n\t"
        "mulq 0(%[b])\n\t"
        "addq %%rax, %[t2]\n\t"
        "adcq $0, %%rdx\n\t"
        "movq %%rdx, %[t3]\n\t"
        "movq 24(%[a]), %%rax\n\t"
        "mulq 0(%[b])\n\t"
        "addq %%rax, %[t3]\n\t"
        "adcq $0, %%rdx\n\t"
        "movq %%rdx, %[t4]\n\t"  //
        HC_X64_PRODUCT_ROW("8", "t1", "t2", "t3", "t4", "t5")
            HC_X64_PRODUCT_ROW("16", "t2", "t3", "t4", "t5", "t6")
                HC_X64_PRODUCT_ROW("24", "t3", "t4", "t5", "t6", "t7")  //
        "movq %[r], %[b]\n\t"                                           //
        HC_X64_REDUCE_TAIL("b")
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4),
          [t5] "=&r"(t5), [t6] "=&r"(t6), [t7] "=&r"(t7), [c] "=&r"(c), [a] "+&r"(pa), [b] "+&r"(pb)
        : [r] "m"(pr), [p1] "m"(kX64P1), [p3] "m"(kX64P3)
        : "rax", "rdx", "cc", "memory");
}

// r := a^2 R^-1 mod p: the six cross products once, doubled, the four
// squares added, then the reduction.  A `mul` overwrites the flags, so the
// squares' carry chain is kept in c between them (bt puts it back in CF).
HC_SM2_INLINE void FeSqrX64(Limbs<uint64_t>& r, const Limbs<uint64_t>& a) {
    uint64_t t0, t1, t2, t3, t4, t5, t6, t7, c;
    __asm__ volatile(
        // a0 (a1 a2 a3) at limbs 1..4
        "movq 0(%[a]), %[c]\n\t"
        "movq 8(%[a]), %%rax\n\t"
        "mulq %[c]\n\t"
        "movq %%rax, %[t1]\n\t"
        "movq %%rdx, %[t2]\n\t"
        "movq 16(%[a]), %%rax\n\t"
        "mulq %[c]\n\t"
        "addq %%rax, %[t2]\n\t"
        "adcq $0, %%rdx\n\t"
        "movq %%rdx, %[t3]\n\t"
        "movq 24(%[a]), %%rax\n\t"
        "mulq %[c]\n\t"
        "addq %%rax, %[t3]\n\t"
        "adcq $0, %%rdx\n\t"
        "movq %%rdx, %[t4]\n\t"
        // a1 (a2 a3) at limbs 3..5
        "movq 8(%[a]), %[c]\n\t"
        "movq 16(%[a]), %%rax\n\t"
        "mulq %[c]\n\t"
        "movl $0, %k[t5]\n\t"
        "addq %%rax, %[t3]\n\t"
        "adcq %%rdx, %[t4]\n\t"
        "adcq $0, %[t5]\n\t"
        "movq 24(%[a]), %%rax\n\t"
        "mulq %[c]\n\t"
        "addq %%rax, %[t4]\n\t"
        "adcq %%rdx, %[t5]\n\t"
        // a2 a3 at limbs 5..6
        "movq 16(%[a]), %[c]\n\t"
        "movq 24(%[a]), %%rax\n\t"
        "mulq %[c]\n\t"
        "addq %%rax, %[t5]\n\t"
        "adcq $0, %%rdx\n\t"
        "movq %%rdx, %[t6]\n\t"
        // doubled, the top bit into t7
        "xorl %k[t7], %k[t7]\n\t"
        "addq %[t1], %[t1]\n\t"
        "adcq %[t2], %[t2]\n\t"
        "adcq %[t3], %[t3]\n\t"
        "adcq %[t4], %[t4]\n\t"
        "adcq %[t5], %[t5]\n\t"
        "adcq %[t6], %[t6]\n\t"
        "adcq $0, %[t7]\n\t"
        // the squares a_i^2 at limbs 2i, 2i + 1
        "movq 0(%[a]), %%rax\n\t"
        "mulq %%rax\n\t"
        "movq %%rax, %[t0]\n\t"
        "movq %%rdx, %[c]\n\t"
        "movq 8(%[a]), %%rax\n\t"
        "mulq %%rax\n\t"
        "addq %[c], %[t1]\n\t"
        "adcq %%rax, %[t2]\n\t"
        "adcq %%rdx, %[t3]\n\t"
        "movl $0, %k[c]\n\t"
        "adcq $0, %[c]\n\t"
        "movq 16(%[a]), %%rax\n\t"
        "mulq %%rax\n\t"
        "btq $0, %[c]\n\t"
        "adcq %%rax, %[t4]\n\t"
        "adcq %%rdx, %[t5]\n\t"
        "movl $0, %k[c]\n\t"
        "adcq $0, %[c]\n\t"
        "movq 24(%[a]), %%rax\n\t"
        "mulq %%rax\n\t"
        "btq $0, %[c]\n\t"
        "adcq %%rax, %[t6]\n\t"
        "adcq %%rdx, %[t7]\n\t"  //
        HC_X64_REDUCE_TAIL("r")
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4),
          [t5] "=&r"(t5), [t6] "=&r"(t6), [t7] "=&r"(t7), [c] "=&r"(c)
        : [r] "r"(r.v), [a] "r"(a.v), [p1] "m"(kX64P1), [p3] "m"(kX64P3)
        : "rax", "rdx", "cc", "memory");
}

// r := a + b mod p, for a, b < p: the sum with its carry, then p subtracted
// unless the 257-bit difference borrows.
HC_SM2_INLINE void FeAddX64(Limbs<uint64_t>& r, const Limbs<uint64_t>& a,
                            const Limbs<uint64_t>& b) {
    uint64_t s0, s1, s2, s3, d0, d1, d2, d3, c;
    __asm__ volatile(
        "xorl %k[c], %k[c]\n\t"
        "movq 0(%[a]), %[s0]\n\t"
        "movq 8(%[a]), %[s1]\n\t"
        "movq 16(%[a]), %[s2]\n\t"
        "movq 24(%[a]), %[s3]\n\t"
        "addq 0(%[b]), %[s0]\n\t"
        "adcq 8(%[b]), %[s1]\n\t"
        "adcq 16(%[b]), %[s2]\n\t"
        "adcq 24(%[b]), %[s3]\n\t"
        "adcq $0, %[c]\n\t"
        "movq %[s0], %[d0]\n\t"
        "movq %[s1], %[d1]\n\t"
        "movq %[s2], %[d2]\n\t"
        "movq %[s3], %[d3]\n\t"
        "subq $-1, %[d0]\n\t"
        "sbbq %[p1], %[d1]\n\t"
        "sbbq $-1, %[d2]\n\t"
        "sbbq %[p3], %[d3]\n\t"
        "sbbq $0, %[c]\n\t"
        "cmovcq %[s0], %[d0]\n\t"
        "cmovcq %[s1], %[d1]\n\t"
        "cmovcq %[s2], %[d2]\n\t"
        "cmovcq %[s3], %[d3]\n\t"
        "movq %[d0], 0(%[r])\n\t"
        "movq %[d1], 8(%[r])\n\t"
        "movq %[d2], 16(%[r])\n\t"
        "movq %[d3], 24(%[r])\n\t"
        : [s0] "=&r"(s0), [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3), [d0] "=&r"(d0),
          [d1] "=&r"(d1), [d2] "=&r"(d2), [d3] "=&r"(d3), [c] "=&r"(c)
        : [r] "r"(r.v), [a] "r"(a.v), [b] "r"(b.v), [p1] "m"(kX64P1), [p3] "m"(kX64P3)
        : "cc", "memory");
}

// r := a - b mod p, for a, b < p: the difference, and p masked by its
// borrow added back.
HC_SM2_INLINE void FeSubX64(Limbs<uint64_t>& r, const Limbs<uint64_t>& a,
                            const Limbs<uint64_t>& b) {
    uint64_t d0, d1, d2, d3, m, m1, m3;
    __asm__ volatile(
        "movq 0(%[a]), %[d0]\n\t"
        "movq 8(%[a]), %[d1]\n\t"
        "movq 16(%[a]), %[d2]\n\t"
        "movq 24(%[a]), %[d3]\n\t"
        "subq 0(%[b]), %[d0]\n\t"
        "sbbq 8(%[b]), %[d1]\n\t"
        "sbbq 16(%[b]), %[d2]\n\t"
        "sbbq 24(%[b]), %[d3]\n\t"
        "sbbq %[m], %[m]\n\t"
        "movq %[m], %[m1]\n\t"
        "andq %[p1], %[m1]\n\t"
        "movq %[m], %[m3]\n\t"
        "andq %[p3], %[m3]\n\t"
        "addq %[m], %[d0]\n\t"
        "adcq %[m1], %[d1]\n\t"
        "adcq %[m], %[d2]\n\t"
        "adcq %[m3], %[d3]\n\t"
        "movq %[d0], 0(%[r])\n\t"
        "movq %[d1], 8(%[r])\n\t"
        "movq %[d2], 16(%[r])\n\t"
        "movq %[d3], 24(%[r])\n\t"
        : [d0] "=&r"(d0), [d1] "=&r"(d1), [d2] "=&r"(d2), [d3] "=&r"(d3), [m] "=&r"(m),
          [m1] "=&r"(m1), [m3] "=&r"(m3)
        : [r] "r"(r.v), [a] "r"(a.v), [b] "r"(b.v), [p1] "m"(kX64P1), [p3] "m"(kX64P3)
        : "cc", "memory");
}

#undef HC_X64_PRODUCT_ROW
#undef HC_X64_REDUCE_TAIL
#undef HC_X64_REDUCE_STEP

}  // namespace sm2
}  // namespace hc
