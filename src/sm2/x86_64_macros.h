// SPDX-License-Identifier: Apache-2.0
// Pieces of x86-64 assembly text shared by the field (field_x86_64.h) and
// scalar (scalar_x86_64.h) operations: the 512-bit product and square into
// the operands t0..t7, the Montgomery reduction steps mod p and mod n, and
// the final conditional subtraction.  They use only the base instruction
// set (mul, imul, adc, sbb, cmov) and the same instructions for all values.
//
// Operand names the pieces expect: t0..t7 and c (scratch registers), a and b
// (registers holding the operands' addresses), and whatever a piece's own
// parameters name.  rax and rdx are clobbered.
#pragma once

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

// [t0 .. t7] := a * b, row by row.
#define HC_X64_PRODUCT                                                            \
    "movq 0(%[a]), %%rax\n\t"                                                     \
    "mulq 0(%[b])\n\t"                                                            \
    "movq %%rax, %[t0]\n\t"                                                       \
    "movq %%rdx, %[t1]\n\t"                                                       \
    "movq 8(%[a]), %%rax\n\t"                                                     \
    "mulq 0(%[b])\n\t"                                                            \
    "addq %%rax, %[t1]\n\t"                                                       \
    "adcq $0, %%rdx\n\t"                                                          \
    "movq %%rdx, %[t2]\n\t"                                                       \
    "movq 16(%[a]), %%rax\n\t"                                                    \
    "mulq 0(%[b])\n\t"                                                            \
    "addq %%rax, %[t2]\n\t"                                                       \
    "adcq $0, %%rdx\n\t"                                                          \
    "movq %%rdx, %[t3]\n\t"                                                       \
    "movq 24(%[a]), %%rax\n\t"                                                    \
    "mulq 0(%[b])\n\t"                                                            \
    "addq %%rax, %[t3]\n\t"                                                       \
    "adcq $0, %%rdx\n\t"                                                          \
    "movq %%rdx, %[t4]\n\t" HC_X64_PRODUCT_ROW("8", "t1", "t2", "t3", "t4", "t5") \
        HC_X64_PRODUCT_ROW("16", "t2", "t3", "t4", "t5", "t6")                    \
            HC_X64_PRODUCT_ROW("24", "t3", "t4", "t5", "t6", "t7")

// [t0 .. t7] := a^2: the six cross products once, doubled, then the four
// squares.  A mul overwrites the flags, so the squares' carry chain is kept
// in c between them (bt puts it back in CF).
#define HC_X64_SQUARE          \
    "movq 0(%[a]), %[c]\n\t"   \
    "movq 8(%[a]), %%rax\n\t"  \
    "mulq %[c]\n\t"            \
    "movq %%rax, %[t1]\n\t"    \
    "movq %%rdx, %[t2]\n\t"    \
    "movq 16(%[a]), %%rax\n\t" \
    "mulq %[c]\n\t"            \
    "addq %%rax, %[t2]\n\t"    \
    "adcq $0, %%rdx\n\t"       \
    "movq %%rdx, %[t3]\n\t"    \
    "movq 24(%[a]), %%rax\n\t" \
    "mulq %[c]\n\t"            \
    "addq %%rax, %[t3]\n\t"    \
    "adcq $0, %%rdx\n\t"       \
    "movq %%rdx, %[t4]\n\t"    \
    "movq 8(%[a]), %[c]\n\t"   \
    "movq 16(%[a]), %%rax\n\t" \
    "mulq %[c]\n\t"            \
    "movl $0, %k[t5]\n\t"      \
    "addq %%rax, %[t3]\n\t"    \
    "adcq %%rdx, %[t4]\n\t"    \
    "adcq $0, %[t5]\n\t"       \
    "movq 24(%[a]), %%rax\n\t" \
    "mulq %[c]\n\t"            \
    "addq %%rax, %[t4]\n\t"    \
    "adcq %%rdx, %[t5]\n\t"    \
    "movq 16(%[a]), %[c]\n\t"  \
    "movq 24(%[a]), %%rax\n\t" \
    "mulq %[c]\n\t"            \
    "addq %%rax, %[t5]\n\t"    \
    "adcq $0, %%rdx\n\t"       \
    "movq %%rdx, %[t6]\n\t"    \
    "xorl %k[t7], %k[t7]\n\t"  \
    "addq %[t1], %[t1]\n\t"    \
    "adcq %[t2], %[t2]\n\t"    \
    "adcq %[t3], %[t3]\n\t"    \
    "adcq %[t4], %[t4]\n\t"    \
    "adcq %[t5], %[t5]\n\t"    \
    "adcq %[t6], %[t6]\n\t"    \
    "adcq $0, %[t7]\n\t"       \
    "movq 0(%[a]), %%rax\n\t"  \
    "mulq %%rax\n\t"           \
    "movq %%rax, %[t0]\n\t"    \
    "movq %%rdx, %[c]\n\t"     \
    "movq 8(%[a]), %%rax\n\t"  \
    "mulq %%rax\n\t"           \
    "addq %[c], %[t1]\n\t"     \
    "adcq %%rax, %[t2]\n\t"    \
    "adcq %%rdx, %[t3]\n\t"    \
    "movl $0, %k[c]\n\t"       \
    "adcq $0, %[c]\n\t"        \
    "movq 16(%[a]), %%rax\n\t" \
    "mulq %%rax\n\t"           \
    "btq $0, %[c]\n\t"         \
    "adcq %%rax, %[t4]\n\t"    \
    "adcq %%rdx, %[t5]\n\t"    \
    "movl $0, %k[c]\n\t"       \
    "adcq $0, %[c]\n\t"        \
    "movq 24(%[a]), %%rax\n\t" \
    "mulq %%rax\n\t"           \
    "btq $0, %[c]\n\t"         \
    "adcq %%rax, %[t6]\n\t"    \
    "adcq %%rdx, %[t7]\n\t"

// The same product and square with the BMI2 and ADX instructions, for the
// processors that have them (chosen at run time, see field_variant.h): mulx
// leaves the flags alone and names its output registers, and adcx/adox run
// two carry chains side by side (CF and OF), so a row needs no moves.

// One row: [X0 .. X4] := [X0 .. X3] + a * b[OFF / 8], X4 written.  c takes
// the high halves; both chains end in X4 (no carry out of it).
#define HC_X64_PRODUCT_ROW_ADX(OFF, X0, X1, X2, X3, X4) \
    "movq " OFF                                         \
    "(%[b]), %%rdx\n\t"                                 \
    "xorl %k[c], %k[c]\n\t"                             \
    "mulxq 0(%[a]), %%rax, %[c]\n\t"                    \
    "adcxq %%rax, %[" X0                                \
    "]\n\t"                                             \
    "adoxq %[c], %[" X1                                 \
    "]\n\t"                                             \
    "mulxq 8(%[a]), %%rax, %[c]\n\t"                    \
    "adcxq %%rax, %[" X1                                \
    "]\n\t"                                             \
    "adoxq %[c], %[" X2                                 \
    "]\n\t"                                             \
    "mulxq 16(%[a]), %%rax, %[c]\n\t"                   \
    "adcxq %%rax, %[" X2                                \
    "]\n\t"                                             \
    "adoxq %[c], %[" X3                                 \
    "]\n\t"                                             \
    "mulxq 24(%[a]), %%rax, %[" X4                      \
    "]\n\t"                                             \
    "adcxq %%rax, %[" X3                                \
    "]\n\t"                                             \
    "movl $0, %%eax\n\t"                                \
    "adoxq %%rax, %[" X4                                \
    "]\n\t"                                             \
    "adcxq %%rax, %[" X4 "]\n\t"

// [t0 .. t7] := a * b (BMI2 + ADX).
#define HC_X64_PRODUCT_ADX                                                         \
    "movq 0(%[b]), %%rdx\n\t"                                                      \
    "mulxq 0(%[a]), %[t0], %[t1]\n\t"                                              \
    "mulxq 8(%[a]), %%rax, %[t2]\n\t"                                              \
    "addq %%rax, %[t1]\n\t"                                                        \
    "mulxq 16(%[a]), %%rax, %[t3]\n\t"                                             \
    "adcq %%rax, %[t2]\n\t"                                                        \
    "mulxq 24(%[a]), %%rax, %[t4]\n\t"                                             \
    "adcq %%rax, %[t3]\n\t"                                                        \
    "adcq $0, %[t4]\n\t" HC_X64_PRODUCT_ROW_ADX("8", "t1", "t2", "t3", "t4", "t5") \
        HC_X64_PRODUCT_ROW_ADX("16", "t2", "t3", "t4", "t5", "t6")                 \
            HC_X64_PRODUCT_ROW_ADX("24", "t3", "t4", "t5", "t6", "t7")

// [t0 .. t7] := a^2 (BMI2 + ADX): the cross products, doubled, and the
// squares added in one carry chain, as mulx keeps the flags.
#define HC_X64_SQUARE_ADX              \
    "movq 0(%[a]), %%rdx\n\t"          \
    "mulxq 8(%[a]), %[t1], %[t2]\n\t"  \
    "mulxq 16(%[a]), %%rax, %[t3]\n\t" \
    "addq %%rax, %[t2]\n\t"            \
    "mulxq 24(%[a]), %%rax, %[t4]\n\t" \
    "adcq %%rax, %[t3]\n\t"            \
    "adcq $0, %[t4]\n\t"               \
    "movq 8(%[a]), %%rdx\n\t"          \
    "xorl %k[t6], %k[t6]\n\t"          \
    "movl $0, %k[t5]\n\t"              \
    "mulxq 16(%[a]), %%rax, %[c]\n\t"  \
    "adcxq %%rax, %[t3]\n\t"           \
    "adoxq %[c], %[t4]\n\t"            \
    "mulxq 24(%[a]), %%rax, %[c]\n\t"  \
    "adcxq %%rax, %[t4]\n\t"           \
    "adoxq %[c], %[t5]\n\t"            \
    "adcxq %[t6], %[t5]\n\t"           \
    "movq 16(%[a]), %%rdx\n\t"         \
    "mulxq 24(%[a]), %%rax, %[t6]\n\t" \
    "addq %%rax, %[t5]\n\t"            \
    "adcq $0, %[t6]\n\t"               \
    "xorl %k[t7], %k[t7]\n\t"          \
    "addq %[t1], %[t1]\n\t"            \
    "adcq %[t2], %[t2]\n\t"            \
    "adcq %[t3], %[t3]\n\t"            \
    "adcq %[t4], %[t4]\n\t"            \
    "adcq %[t5], %[t5]\n\t"            \
    "adcq %[t6], %[t6]\n\t"            \
    "adcq $0, %[t7]\n\t"               \
    "movq 0(%[a]), %%rdx\n\t"          \
    "mulxq %%rdx, %[t0], %[c]\n\t"     \
    "movq 8(%[a]), %%rdx\n\t"          \
    "mulxq %%rdx, %%rax, %%rdx\n\t"    \
    "addq %[c], %[t1]\n\t"             \
    "adcq %%rax, %[t2]\n\t"            \
    "adcq %%rdx, %[t3]\n\t"            \
    "movq 16(%[a]), %%rdx\n\t"         \
    "mulxq %%rdx, %%rax, %%rdx\n\t"    \
    "adcq %%rax, %[t4]\n\t"            \
    "adcq %%rdx, %[t5]\n\t"            \
    "movq 24(%[a]), %%rdx\n\t"         \
    "mulxq %%rdx, %%rax, %%rdx\n\t"    \
    "adcq %%rax, %[t6]\n\t"            \
    "adcq %%rdx, %[t7]\n\t"

// One step of the Montgomery reduction mod p on a four-limb window
// [A0 A1 A2 A3], A0 lowest.  Since -p^-1 = 1 mod 2^64 the multiplier is A0
// itself, and (window + A0 p) / 2^64 = [A1 A2 A3 0] + A0 (1 + 2^192) -
// A0 (2^32 + 2^160), no product needed.  The new window is [A1 A2 A3 A0];
// it stays below 2^256 (see ReduceP64 in field.h).  A step splits A0 2^32
// into rax (low limb) and rdx (high limb), then folds: the part below, shared
// by the base and the BMI2 split.
#define HC_X64_REDUCE_FOLD_P(A0, A1, A2, A3) \
    "addq %[" A0 "], %[" A1                  \
    "]\n\t"                                  \
    "adcq $0, %[" A2                         \
    "]\n\t"                                  \
    "adcq $0, %[" A3                         \
    "]\n\t"                                  \
    "adcq $0, %[" A0                         \
    "]\n\t"                                  \
    "subq %%rax, %[" A1                      \
    "]\n\t"                                  \
    "sbbq %%rdx, %[" A2                      \
    "]\n\t"                                  \
    "sbbq %%rax, %[" A3                      \
    "]\n\t"                                  \
    "sbbq %%rdx, %[" A0 "]\n\t"

#define HC_X64_REDUCE_STEP_P(A0, A1, A2, A3) \
    "movq %[" A0                             \
    "], %%rax\n\t"                           \
    "shlq $32, %%rax\n\t"                    \
    "movq %[" A0                             \
    "], %%rdx\n\t"                           \
    "shrq $32, %%rdx\n\t" HC_X64_REDUCE_FOLD_P(A0, A1, A2, A3)

// The same step for the BMI2 forms: rorx swaps A0's halves into rax, whose
// low half is then A0 >> 32 (movl into edx) and whose rest, once that is
// cleared by xor, A0 << 32: three instructions for the split instead of
// four.
#define HC_X64_REDUCE_STEP_P_BMI2(A0, A1, A2, A3) \
    "rorxq $32, %[" A0                            \
    "], %%rax\n\t"                                \
    "movl %%eax, %%edx\n\t"                       \
    "xorq %%rdx, %%rax\n\t" HC_X64_REDUCE_FOLD_P(A0, A1, A2, A3)

// One step of the Montgomery reduction mod n on the window [A0 A1 A2 A3]:
// u = A0 (-n^-1) mod 2^64 in register U, then (window + u n) / 2^64 as the
// new window [A1 A2 A3 A0].  It stays below 2^256: window / 2^64 + u n /
// 2^64 < 2^192 + n, and n < 2^256 - 2^224.  Each limb adds the carry c, the
// low half of u n_j and leaves the high half (plus carries, which cannot
// overflow: the three together are below 2^128) as the next carry.
#define HC_X64_REDUCE_STEP_N(U, A0, A1, A2, A3) \
    "movq %[" A0                                \
    "], %%rax\n\t"                              \
    "imulq %[n0inv], %%rax\n\t"                 \
    "movq %%rax, %[" U                          \
    "]\n\t"                                     \
    "mulq %[n0]\n\t"                            \
    "addq %%rax, %[" A0                         \
    "]\n\t"                                     \
    "adcq $0, %%rdx\n\t"                        \
    "movq %%rdx, %[c]\n\t"                      \
    "movq %[" U                                 \
    "], %%rax\n\t"                              \
    "mulq %[n1]\n\t"                            \
    "addq %[c], %[" A1                          \
    "]\n\t"                                     \
    "adcq $0, %%rdx\n\t"                        \
    "addq %%rax, %[" A1                         \
    "]\n\t"                                     \
    "adcq $0, %%rdx\n\t"                        \
    "movq %%rdx, %[c]\n\t"                      \
    "movq %[" U                                 \
    "], %%rax\n\t"                              \
    "mulq %[n2]\n\t"                            \
    "addq %[c], %[" A2                          \
    "]\n\t"                                     \
    "adcq $0, %%rdx\n\t"                        \
    "addq %%rax, %[" A2                         \
    "]\n\t"                                     \
    "adcq $0, %%rdx\n\t"                        \
    "movq %%rdx, %[c]\n\t"                      \
    "movq %[" U                                 \
    "], %%rax\n\t"                              \
    "mulq %[n3]\n\t"                            \
    "addq %[c], %[" A3                          \
    "]\n\t"                                     \
    "adcq $0, %%rdx\n\t"                        \
    "addq %%rax, %[" A3                         \
    "]\n\t"                                     \
    "adcq $0, %%rdx\n\t"                        \
    "movq %%rdx, %[" A0 "]\n\t"

// After four reduction steps the window is in t0..t3 again.  This adds the
// high half t4..t7 (the sum is below twice the modulus, its carry in c),
// subtracts the modulus M0..M3 (operands or immediates) unless that borrows,
// and writes the result through the address in register OUT.
#define HC_X64_FINISH(M0, M1, M2, M3, OUT) \
    "xorl %k[c], %k[c]\n\t"                \
    "addq %[t4], %[t0]\n\t"                \
    "adcq %[t5], %[t1]\n\t"                \
    "adcq %[t6], %[t2]\n\t"                \
    "adcq %[t7], %[t3]\n\t"                \
    "adcq $0, %[c]\n\t"                    \
    "movq %[t0], %[t4]\n\t"                \
    "movq %[t1], %[t5]\n\t"                \
    "movq %[t2], %[t6]\n\t"                \
    "movq %[t3], %[t7]\n\t"                \
    "subq " M0                             \
    ", %[t4]\n\t"                          \
    "sbbq " M1                             \
    ", %[t5]\n\t"                          \
    "sbbq " M2                             \
    ", %[t6]\n\t"                          \
    "sbbq " M3                             \
    ", %[t7]\n\t"                          \
    "sbbq $0, %[c]\n\t"                    \
    "cmovcq %[t0], %[t4]\n\t"              \
    "cmovcq %[t1], %[t5]\n\t"              \
    "cmovcq %[t2], %[t6]\n\t"              \
    "cmovcq %[t3], %[t7]\n\t"              \
    "movq %[t4], 0(%[" OUT                 \
    "])\n\t"                               \
    "movq %[t5], 8(%[" OUT                 \
    "])\n\t"                               \
    "movq %[t6], 16(%[" OUT                \
    "])\n\t"                               \
    "movq %[t7], 24(%[" OUT "])\n\t"

// The reduction mod p of [t0 .. t7] and the result through OUT.
#define HC_X64_REDUCE_P(OUT)                     \
    HC_X64_REDUCE_STEP_P("t0", "t1", "t2", "t3") \
    HC_X64_REDUCE_STEP_P("t1", "t2", "t3", "t0") \
    HC_X64_REDUCE_STEP_P("t2", "t3", "t0", "t1") \
    HC_X64_REDUCE_STEP_P("t3", "t0", "t1", "t2") \
    HC_X64_FINISH("$-1", "%[p1]", "$-1", "%[p3]", OUT)

// The same with the BMI2 steps.
#define HC_X64_REDUCE_P_BMI2(OUT)                     \
    HC_X64_REDUCE_STEP_P_BMI2("t0", "t1", "t2", "t3") \
    HC_X64_REDUCE_STEP_P_BMI2("t1", "t2", "t3", "t0") \
    HC_X64_REDUCE_STEP_P_BMI2("t2", "t3", "t0", "t1") \
    HC_X64_REDUCE_STEP_P_BMI2("t3", "t0", "t1", "t2") \
    HC_X64_FINISH("$-1", "%[p1]", "$-1", "%[p3]", OUT)

// The four reduction steps mod n of [t0 .. t7], with U a free register; then
// HC_X64_FINISH_N writes the result through OUT.
#define HC_X64_REDUCE_STEPS_N(U)                    \
    HC_X64_REDUCE_STEP_N(U, "t0", "t1", "t2", "t3") \
    HC_X64_REDUCE_STEP_N(U, "t1", "t2", "t3", "t0") \
    HC_X64_REDUCE_STEP_N(U, "t2", "t3", "t0", "t1") \
    HC_X64_REDUCE_STEP_N(U, "t3", "t0", "t1", "t2")
#define HC_X64_FINISH_N(OUT) HC_X64_FINISH("%[n0]", "%[n1]", "%[n2]", "%[n3]", OUT)

// The operands of a product or square statement: the scratch registers
// t0..t7 and c, declared by HC_X64_SCRATCH; a product also overwrites its
// copies pa and pb of the operands' addresses (see FeMulX64).
#define HC_X64_SCRATCH uint64_t t0, t1, t2, t3, t4, t5, t6, t7, c
#define HC_X64_SCRATCH_OUTPUTS                                                      \
    [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), \
        [t5] "=&r"(t5), [t6] "=&r"(t6), [t7] "=&r"(t7), [c] "=&r"(c)
#define HC_X64_PRODUCT_OUTPUTS HC_X64_SCRATCH_OUTPUTS, [a] "+&r"(pa), [b] "+&r"(pb)
#define HC_X64_CLOBBERS        "rax", "rdx", "cc", "memory"
