#pragma once
// One generator step as a hand-scheduled x87 instruction sequence, for the native path built
// for x86-64 by g++ or clang (QV_X87_KERNEL). step runs it and adds the failure check; the generator
// benchmark runs it bare.
#include <cstddef>
#include <cstdint>

#include "engine/Extended.hpp"
#include "engine/KeySet.hpp"

#if QV_X87_KERNEL
namespace qv {

// The control words of the kernel: the generator's own for the arithmetic, and the same with
// rounding down for the floors.
inline constexpr std::uint16_t kX87Nearest = kExtendedControlWord;
inline constexpr std::uint16_t kX87RoundDown = kExtendedControlWord | 0x0400;

using X87StepSlots = StepSlots;
// The kernel addresses the slots by these offsets, written out (an asm statement takes at most
// 30 operands).
static_assert(offsetof(X87StepSlots, t1) == 0 && offsetof(X87StepSlots, t2) == 8 && offsetof(X87StepSlots, t3) == 16 &&
              offsetof(X87StepSlots, xs) == 24 && offsetof(X87StepSlots, ys) == 32 && offsetof(X87StepSlots, zs) == 40 &&
              offsetof(X87StepSlots, first) == 48 && offsetof(X87StepSlots, second) == 56 &&
              offsetof(X87StepSlots, third) == 64);
// The control words it loads are the plan's (see StepPlan).
static_assert(StepPlan{}.nearestWord == kX87Nearest && StepPlan{}.downWord == kX87RoundDown);

// What the kernel hands back in registers: X, Y, Z as they were before the step, the sums
// before their reduction (what the reciprocal's check reads), and the triplet.
struct X87StepResult {
    double oldX, oldY, oldZ;
    double xs, ys, zs;
    double first, second, third;
};

// Advances the state by one step: X, Y, Z in the state become the reduced values, the slots
// hold every store, and the result holds the old X, Y, Z, the sums and the triplet. No check:
// a failing step leaves non-finite values. Needs 64-bit precision and rounding to nearest on
// entry and leaves the control word at kExtendedControlWord. The plan's control words must be
// as constructed.
[[gnu::always_inline]] inline void x87Step(GeneratorState& s, X87StepSlots& k, X87StepResult& r);

// The same step with each reduction's quotient taken as floor(v * (1 / M)), 1 / M from the
// state's plan, in place of floor(v / M). That quotient may be off by one, or meaningless
// when the plan does not belong to M: the caller checks every reduced value (the step in
// Generator.cpp, where the proof stands) and makes the reductions again when one fails.
[[gnu::always_inline]] inline void x87StepReciprocal(GeneratorState& s, X87StepSlots& k, X87StepResult& r);

}  // namespace qv

// Why by hand: the compiler's own layout of the formulas swings from 40 to 300 ns a step on
// harmless changes elsewhere. It spills 80-bit values to the stack, or reads a double it has
// just stored with a wider load, which the processor cannot forward from the store. So:
// - Each store to binary64 is an fstpl to a slot of its own, read back only by 8-byte loads
//   (fldl, faddl, fsubrl, movsd), so every load is forwarded from its store.
// - The slots and the state are addressed through registers the kernel computes itself (an lea
//   off the addresses it is given). Addressed through the stack pointer, or through a plain
//   copy of it (what the compiler hands over for a record at the bottom of the frame), the
//   step ran seven times slower on the cores measured; most likely the core's renaming of a
//   stack load to the store before it, which an fstpl (a rounding, not a copy) defeats.
// - Keys are memory operands read straight from the state, so nothing is ever spilled.
// - For a whole M the reductions multiply by 1 / M, loaded once from the state's plan and kept
//   on the x87 stack for the three products: a multiplication's latency on the step's chain
//   in place of a division's.
// - The two control words are read from the state's plan, through the same register as the
//   keys: memory no step writes. Kept at fixed read-only addresses, where such a constant fell
//   against the stack moved the step's speed with the stack offset; kept in the slot record,
//   written by every step and read back through another register than the store's, the
//   step ran up to three times slower in some runs of the same program than in others.
// - A floor is frndint under rounding down, exact for every value (signed zeros, infinities,
//   NaN and values beyond 2^63 included). The three reductions and the three outputs are
//   independent of each other, so each kind of floor is done three at a time under one switch
//   of the control word.
// - The kernel and each group of floors start a 32-byte block of code. On the AMD Zen cores
//   measured, a group placed from byte 16 of a block on ran the whole step four to eight times
//   slower, and where it fell moved with any change to the code before it; the division's
//   kernel, unaligned, ran at 30 or 90 ns as the code before it changed.
// The old X, Y, Z, the sums and the triplet leave through xmm registers, so no caller reads a
// slot the kernel stored with a load of another width, nor through the stack pointer: a check
// that read the sums from their slots off the stack pointer made the step run up to three
// times slower in some runs of the same program than in others.
//
// Floors the three values on top of the stack, a, b, c from the top, under one switch of the
// control word: they come out as floor(c), floor(a), floor(b).
#define QV_X87_FLOOR_THREE  \
    ".p2align 5\n\t"       \
    "fldcw %c[down]-64(%[sb])\n\t"    \
    "frndint\n\t"          \
    "fxch %%st(1)\n\t"     \
    "frndint\n\t"          \
    "fxch %%st(2)\n\t"     \
    "frndint\n\t"          \
    "fldcw %c[nearest]-64(%[sb])\n\t"
#define QV_X87_INCREMENTS \
        ".p2align 5\n\t" \
        "lea 64(%[s]), %[sb]\n\t" \
        "lea 64(%[k]), %[kb]\n\t" \
        "movsd %c[X]-64(%[sb]), %[oldX]\n\t" \
        "movsd %c[Y]-64(%[sb]), %[oldY]\n\t" \
        "movsd %c[Z]-64(%[sb]), %[oldZ]\n\t" \
        /* t1 = ((Y - X) * O) * D */ \
        "fldl %c[Y]-64(%[sb])\n\t" \
        "fsubl %c[X]-64(%[sb])\n\t" \
        "fmull %c[O]-64(%[sb])\n\t" \
        "fmull %c[D]-64(%[sb])\n\t" \
        "fstpl -64(%[kb])\n\t" \
        /* t2 = (((R * X) - Y) - (X * Z)) * D */ \
        "fldl %c[R]-64(%[sb])\n\t" \
        "fmull %c[X]-64(%[sb])\n\t" \
        "fsubl %c[Y]-64(%[sb])\n\t" \
        "fldl %c[X]-64(%[sb])\n\t" \
        "fmull %c[Z]-64(%[sb])\n\t" \
        "fsubrp %%st, %%st(1)\n\t"  /* st(1) - st: (R * X - Y) - X * Z */ \
        "fmull %c[D]-64(%[sb])\n\t" \
        "fstpl -56(%[kb])\n\t" \
        /* t3 = ((X * Y) - (B * Z)) * D */ \
        "fldl %c[X]-64(%[sb])\n\t" \
        "fmull %c[Y]-64(%[sb])\n\t" \
        "fldl %c[B]-64(%[sb])\n\t" \
        "fmull %c[Z]-64(%[sb])\n\t" \
        "fsubrp %%st, %%st(1)\n\t"  /* X * Y - B * Z */ \
        "fmull %c[D]-64(%[sb])\n\t" \
        "fstpl -48(%[kb])\n\t" \
        /* X = X + t1; Y = Y + t2; Z = Z + t3 (the old values, still in the state) */ \
        "fldl %c[X]-64(%[sb])\n\t" \
        "faddl -64(%[kb])\n\t" \
        "fstpl -40(%[kb])\n\t" \
        "fldl %c[Y]-64(%[sb])\n\t" \
        "faddl -56(%[kb])\n\t" \
        "fstpl -32(%[kb])\n\t" \
        "fldl %c[Z]-64(%[sb])\n\t" \
        "faddl -48(%[kb])\n\t" \
        "fstpl -24(%[kb])\n\t"
#define QV_X87_QUOTIENTS_DIVIDED \
        /* q = floor(v / M) for X, Y, Z, kept extended */ \
        "fldl -40(%[kb])\n\t" \
        "fdivl %c[M]-64(%[sb])\n\t" \
        "fldl -32(%[kb])\n\t" \
        "fdivl %c[M]-64(%[sb])\n\t" \
        "fldl -24(%[kb])\n\t" \
        "fdivl %c[M]-64(%[sb])\n\t"  /* stack: Z / M, Y / M, X / M */
#define QV_X87_QUOTIENTS_RECIPROCAL \
        /* q = floor(v * (1 / M)) for X, Y, Z, kept extended: the quotient the caller checks */ \
        "fldt %c[reciprocal]-64(%[sb])\n\t" \
        "fld %%st(0)\n\t" \
        "fmull -40(%[kb])\n\t" \
        "fxch %%st(1)\n\t" \
        "fld %%st(0)\n\t" \
        "fmull -32(%[kb])\n\t" \
        "fxch %%st(1)\n\t" \
        "fmull -24(%[kb])\n\t"  /* stack: Z / M, Y / M, X / M, approximately */
#define QV_X87_REDUCTIONS_AND_OUTPUTS \
        QV_X87_FLOOR_THREE  /* stack: qx, qz, qy */ \
        /* v = floor(v - (q * M)), stored, for X, Y, Z */ \
        "fmull %c[M]-64(%[sb])\n\t" \
        "fsubrl -40(%[kb])\n\t"  /* xs - qx * M */ \
        "fxch %%st(1)\n\t" \
        "fmull %c[M]-64(%[sb])\n\t" \
        "fsubrl -24(%[kb])\n\t"  /* zs - qz * M */ \
        "fxch %%st(2)\n\t" \
        "fmull %c[M]-64(%[sb])\n\t" \
        "fsubrl -32(%[kb])\n\t"  /* stack: ys - qy * M, xs - qx * M, zs - qz * M */ \
        QV_X87_FLOOR_THREE  /* stack: Z, Y, X */ \
        "fstpl %c[Z]-64(%[sb])\n\t" \
        "fstpl %c[Y]-64(%[sb])\n\t" \
        "fstpl %c[X]-64(%[sb])\n\t" \
        /* first = floor((X * BlockSize) / M) + 1; second = floor((Y / M) * 2); */ \
        /* third = floor((Z * BlockSize) / M) + 1, from the reduced values as stored */ \
        "fldl %c[X]-64(%[sb])\n\t" \
        "fmull %c[BlockSize]-64(%[sb])\n\t" \
        "fdivl %c[M]-64(%[sb])\n\t" \
        "fldl %c[Y]-64(%[sb])\n\t" \
        "fdivl %c[M]-64(%[sb])\n\t" \
        "fadd %%st(0), %%st\n\t"  /* times 2, exact */ \
        "fldl %c[Z]-64(%[sb])\n\t" \
        "fmull %c[BlockSize]-64(%[sb])\n\t" \
        "fdivl %c[M]-64(%[sb])\n\t" \
        QV_X87_FLOOR_THREE  /* stack: floor of first, floor of third, second */ \
        "fld1\n\t" \
        "faddp %%st, %%st(1)\n\t" \
        "fstpl -16(%[kb])\n\t" \
        "fld1\n\t" \
        "faddp %%st, %%st(1)\n\t" \
        "fstpl 0(%[kb])\n\t" \
        "fstpl -8(%[kb])\n\t" \
        "movsd -16(%[kb]), %[firstOut]\n\t" \
        "movsd -8(%[kb]), %[secondOut]\n\t" \
        "movsd 0(%[kb]), %[thirdOut]\n\t" \
        "movsd -40(%[kb]), %[xsOut]\n\t" \
        "movsd -32(%[kb]), %[ysOut]\n\t" \
        "movsd -24(%[kb]), %[zsOut]"
#define QV_X87_OPERANDS \
        : [oldX] "=&x"(r.oldX), [oldY] "=&x"(r.oldY), [oldZ] "=&x"(r.oldZ), [firstOut] "=x"(r.first), \
          [secondOut] "=x"(r.second), [thirdOut] "=x"(r.third), [xsOut] "=x"(r.xs), [ysOut] "=x"(r.ys), \
          [zsOut] "=x"(r.zs), [sb] "=&r"(stateBase), [kb] "=&r"(slotBase) \
        : [s] "r"(&s), [k] "r"(&k), [M] "i"(offsetof(GeneratorState, M)), [O] "i"(offsetof(GeneratorState, O)), \
          [R] "i"(offsetof(GeneratorState, R)), [B] "i"(offsetof(GeneratorState, B)), \
          [D] "i"(offsetof(GeneratorState, D)), [X] "i"(offsetof(GeneratorState, X)), \
          [Y] "i"(offsetof(GeneratorState, Y)), [Z] "i"(offsetof(GeneratorState, Z)), \
          [BlockSize] "i"(offsetof(GeneratorState, BlockSize)), \
          [reciprocal] "i"(offsetof(GeneratorState, plan.reciprocalSignificand)), \
          [nearest] "i"(offsetof(GeneratorState, plan.nearestWord)), [down] "i"(offsetof(GeneratorState, plan.downWord)) \
        : "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"
[[gnu::always_inline]] inline void qv::x87Step(GeneratorState& s, X87StepSlots& k, X87StepResult& r) {
    void* stateBase;
    void* slotBase;
    __asm__ volatile(QV_X87_INCREMENTS QV_X87_QUOTIENTS_DIVIDED QV_X87_REDUCTIONS_AND_OUTPUTS QV_X87_OPERANDS);
}
[[gnu::always_inline]] inline void qv::x87StepReciprocal(GeneratorState& s, X87StepSlots& k, X87StepResult& r) {
    void* stateBase;
    void* slotBase;
    __asm__ volatile(QV_X87_INCREMENTS QV_X87_QUOTIENTS_RECIPROCAL QV_X87_REDUCTIONS_AND_OUTPUTS QV_X87_OPERANDS);
}
#undef QV_X87_INCREMENTS
#undef QV_X87_QUOTIENTS_DIVIDED
#undef QV_X87_QUOTIENTS_RECIPROCAL
#undef QV_X87_REDUCTIONS_AND_OUTPUTS
#undef QV_X87_OPERANDS
#undef QV_X87_FLOOR_THREE
#endif
