#include "dspkit/StereoSectionsKernels.h"

#if ZC_STEREO_SECTIONS_WIDE
#include <immintrin.h>

namespace Dsp::stereo_kernels {

namespace {

// With 256-bit registers two groups run side by side, the second kLag
// samples behind the first: it takes the first's output from the buffer
// once that is long finished, so the two never wait on each other. Same
// operations in the same order as the two-lane kernel (no fused
// multiply-add), so the samples are the same on either path.
constexpr int kLag = 16;

using Quad = double __attribute__((vector_size(32)));
using QuadBits = long long __attribute__((vector_size(32)));

// Writes back the states of two groups held side by side (lanes 0, 1: the
// first group's left and right; 2, 3: the second's).
template <int Stages>
__attribute__((target("avx"), always_inline)) inline void StoreTwoGroups(const StereoSection* a, const StereoSection* b,
                                                                         const Quad* v1, const Quad* v2) {
  for (int s = 0; s < Stages; ++s) {
    a[s].leftState->v1 = v1[s][0];
    a[s].rightState->v1 = v1[s][1];
    b[s].leftState->v1 = v1[s][2];
    b[s].rightState->v1 = v1[s][3];
    a[s].leftState->v2 = v2[s][0];
    a[s].rightState->v2 = v2[s][1];
    b[s].leftState->v2 = v2[s][2];
    b[s].rightState->v2 = v2[s][3];
  }
}

template <int Stages>
__attribute__((target("avx"))) void ProcessTwoGroups(const StereoSection* a, const StereoSection* b, int frames,
                                                     double* l, double* r) {
  Quad a1[Stages], a2[Stages], b0[Stages], b1[Stages], b2[Stages], v1[Stages], v2[Stages];
  for (int s = 0; s < Stages; ++s) {
    const Biquad& al = *a[s].leftFrom;
    const Biquad& ar = *a[s].rightFrom;
    const Biquad& bl = *b[s].leftFrom;
    const Biquad& br = *b[s].rightFrom;
    a1[s] = Quad{al.a1, ar.a1, bl.a1, br.a1};
    a2[s] = Quad{al.a2, ar.a2, bl.a2, br.a2};
    b0[s] = Quad{al.b0, ar.b0, bl.b0, br.b0};
    b1[s] = Quad{al.b1, ar.b1, bl.b1, br.b1};
    b2[s] = Quad{al.b2, ar.b2, bl.b2, br.b2};
    v1[s] = Quad{a[s].leftState->v1, a[s].rightState->v1, b[s].leftState->v1, b[s].rightState->v1};
    v2[s] = Quad{a[s].leftState->v2, a[s].rightState->v2, b[s].leftState->v2, b[s].rightState->v2};
  }
  for (int i = kLag; i < frames; ++i) {
    const int j = i - kLag;
    Quad x = {l[i], r[i], l[j], r[j]};
#pragma GCC unroll 8
    for (int s = 0; s < Stages; ++s) {
      const Quad w = (x - a2[s] * v2[s]) - a1[s] * v1[s];
      x = b0[s] * w + b1[s] * v1[s] + b2[s] * v2[s];
      v2[s] = v1[s];
      v1[s] = w;
    }
    l[i] = x[0];
    r[i] = x[1];
    l[j] = x[2];
    r[j] = x[3];
  }
  StoreTwoGroups<Stages>(a, b, v1, v2);
}

using PairKernel = void (*)(const StereoSection*, const StereoSection*, int, double*, double*);
constexpr PairKernel kPairKernels[kGroup] = {&ProcessTwoGroups<1>, &ProcessTwoGroups<2>, &ProcessTwoGroups<3>,
                                             &ProcessTwoGroups<4>};

// Groups a and b (b at most one section shorter) through `frames` samples,
// b running kLag samples behind a between a's start and b's end.
void RunGroupPair(const StereoSection* a, int aCount, const StereoSection* b, int bCount, int frames, double* l,
                  double* r) {
  kProcessKernels[aCount - 1](a, kLag, l, r);
  // A shorter b is made up with an identity section on a scratch state.
  const Biquad identity{};
  DirectFormII scratchLeft, scratchRight;
  StereoSection padded[kGroup];
  for (int s = 0; s < aCount; ++s) {
    padded[s] =
        s < bCount ? b[s] : StereoSection{&scratchLeft, &scratchRight, &identity, &identity, &identity, &identity};
  }
  kPairKernels[aCount - 1](a, padded, frames, l, r);
  kProcessKernels[bCount - 1](b, kLag, l + frames - kLag, r + frames - kLag);
}

// `yes` in the lanes of `mask`, `no` in the others.
__attribute__((target("avx"), always_inline)) inline Quad Pick(QuadBits mask, Quad yes, Quad no) {
  return (Quad)(((QuadBits)yes & mask) | ((QuadBits)no & ~mask));
}

// Two groups' coefficients moving from `from` to `to` over a run, and their
// states, side by side in four lanes.
template <int Stages> class RampPair {
public:
  __attribute__((target("avx"), always_inline)) RampPair(const StereoSection* a, const StereoSection* b, int frames)
      : a_(a), b_(b) {
    const double step = 1.0 / frames;
    const Quad s = {step, step, step, step};
    for (int k = 0; k < Stages; ++k) {
      a1_[k] = Gather(k, &Biquad::a1, false);
      a2_[k] = Gather(k, &Biquad::a2, false);
      b0_[k] = Gather(k, &Biquad::b0, false);
      b1_[k] = Gather(k, &Biquad::b1, false);
      b2_[k] = Gather(k, &Biquad::b2, false);
      d1_[k] = (Gather(k, &Biquad::a1, true) - a1_[k]) * s;
      d2_[k] = (Gather(k, &Biquad::a2, true) - a2_[k]) * s;
      e0_[k] = (Gather(k, &Biquad::b0, true) - b0_[k]) * s;
      e1_[k] = (Gather(k, &Biquad::b1, true) - b1_[k]) * s;
      e2_[k] = (Gather(k, &Biquad::b2, true) - b2_[k]) * s;
      v1_[k] = Quad{a[k].leftState->v1, a[k].rightState->v1, b[k].leftState->v1, b[k].rightState->v1};
      v2_[k] = Quad{a[k].leftState->v2, a[k].rightState->v2, b[k].leftState->v2, b[k].rightState->v2};
    }
  }

  // A step of both groups, every lane inside its run and before its last sample.
  __attribute__((target("avx"), always_inline)) Quad Step(Quad x) {
#pragma GCC unroll 8
    for (int k = 0; k < Stages; ++k) {
      a1_[k] += d1_[k];
      a2_[k] += d2_[k];
      b0_[k] += e0_[k];
      b1_[k] += e1_[k];
      b2_[k] += e2_[k];
      const Quad w = (x - a2_[k] * v2_[k]) - a1_[k] * v1_[k];
      x = b0_[k] * w + b1_[k] * v1_[k] + b2_[k] * v2_[k];
      v2_[k] = v1_[k];
      v1_[k] = w;
    }
    return x;
  }

  // A step of the lanes that are on (the first group's two, the second's
  // two); a group that ends takes its end coefficients. The other lanes keep
  // their coefficients and states.
  __attribute__((target("avx"), always_inline)) Quad StepSome(Quad x, bool firstOn, bool secondOn, bool firstEnds,
                                                              bool secondEnds) {
    const QuadBits on = {-(long long)firstOn, -(long long)firstOn, -(long long)secondOn, -(long long)secondOn};
    const QuadBits ends = {-(long long)firstEnds, -(long long)firstEnds, -(long long)secondEnds,
                           -(long long)secondEnds};
#pragma GCC unroll 8
    for (int k = 0; k < Stages; ++k) {
      a1_[k] = Pick(on, Pick(ends, Gather(k, &Biquad::a1, true), a1_[k] + d1_[k]), a1_[k]);
      a2_[k] = Pick(on, Pick(ends, Gather(k, &Biquad::a2, true), a2_[k] + d2_[k]), a2_[k]);
      b0_[k] = Pick(on, Pick(ends, Gather(k, &Biquad::b0, true), b0_[k] + e0_[k]), b0_[k]);
      b1_[k] = Pick(on, Pick(ends, Gather(k, &Biquad::b1, true), b1_[k] + e1_[k]), b1_[k]);
      b2_[k] = Pick(on, Pick(ends, Gather(k, &Biquad::b2, true), b2_[k] + e2_[k]), b2_[k]);
      const Quad w = (x - a2_[k] * v2_[k]) - a1_[k] * v1_[k];
      x = b0_[k] * w + b1_[k] * v1_[k] + b2_[k] * v2_[k];
      v2_[k] = Pick(on, v1_[k], v2_[k]);
      v1_[k] = Pick(on, w, v1_[k]);
    }
    return x;
  }

  __attribute__((target("avx"), always_inline)) void Store() const { StoreTwoGroups<Stages>(a_, b_, v1_, v2_); }

private:
  // One coefficient of section k of the four lanes, at the start or the end.
  __attribute__((target("avx"), always_inline)) Quad Gather(int k, double Biquad::*c, bool to) const {
    const StereoSection& a = a_[k];
    const StereoSection& b = b_[k];
    return to ? Quad{(*a.leftTo).*c, (*a.rightTo).*c, (*b.leftTo).*c, (*b.rightTo).*c}
              : Quad{(*a.leftFrom).*c, (*a.rightFrom).*c, (*b.leftFrom).*c, (*b.rightFrom).*c};
  }

  const StereoSection* a_;
  const StereoSection* b_;
  Quad a1_[Stages], a2_[Stages], b0_[Stages], b1_[Stages], b2_[Stages];
  Quad d1_[Stages], d2_[Stages], e0_[Stages], e1_[Stages], e2_[Stages];
  Quad v1_[Stages], v2_[Stages];
};

// The ramp of two groups side by side, the second kLag samples behind the
// first, as ProcessTwoGroups does for steady ones (frames > kLag). Every
// section's coefficients advance once per sample of its own and take `to`
// exactly on its last, with the operations of RampFixed in its order, so the
// samples are those of the two-lane kernel.
template <int Stages>
__attribute__((target("avx"))) void RampTwoGroups(const StereoSection* a, const StereoSection* b, int frames, double* l,
                                                  double* r) {
  RampPair<Stages> pair(a, b, frames);
  for (int i = 0; i < kLag; ++i) { // the first group alone
    const Quad x = pair.StepSome(Quad{l[i], r[i], 0.0, 0.0}, true, false, false, false);
    l[i] = x[0];
    r[i] = x[1];
  }
  for (int i = kLag; i < frames; ++i) { // both, the second kLag samples behind
    const int j = i - kLag;
    const Quad in = {l[i], r[i], l[j], r[j]};
    const Quad x = i < frames - 1 ? pair.Step(in) : pair.StepSome(in, true, true, true, false);
    l[i] = x[0];
    r[i] = x[1];
    l[j] = x[2];
    r[j] = x[3];
  }
  for (int j = frames - kLag; j < frames; ++j) { // the second group alone, to its end
    const Quad x = pair.StepSome(Quad{0.0, 0.0, l[j], r[j]}, false, true, false, j == frames - 1);
    l[j] = x[2];
    r[j] = x[3];
  }
  pair.Store();
}

constexpr PairKernel kRampPairKernels[kGroup] = {&RampTwoGroups<1>, &RampTwoGroups<2>, &RampTwoGroups<3>,
                                                 &RampTwoGroups<4>};

} // namespace

bool RunRampGroupPairs(const StereoSection* sections, int count, int frames, double* l, double* r) {
  if (count < 2 || frames <= kLag + 1 || l == nullptr || r == nullptr) return false;
  NoteKernelRan(Isa::Avx);
  // An even number of groups, run two at a time; a shorter second group is
  // made up with identity sections on scratch states.
  int groups = (count + kGroup - 1) / kGroup;
  groups += groups % 2;
  const Biquad identity{};
  DirectFormII scratchLeft, scratchRight;
  int first = 0;
  for (int g = 0; g < groups; g += 2) {
    const int aCount = GroupSize(count, groups, g, first);
    const int bCount = GroupSize(count, groups, g + 1, first + aCount);
    StereoSection padded[kGroup];
    for (int k = 0; k < aCount; ++k) {
      padded[k] = k < bCount ? sections[first + aCount + k]
                             : StereoSection{&scratchLeft, &scratchRight, &identity, &identity, &identity, &identity};
    }
    kRampPairKernels[aCount - 1](sections + first, padded, frames, l, r);
    first += aCount + bCount;
  }
  return true;
}

bool RunSteadyGroupPairs(const StereoSection* sections, int count, int frames, double* l, double* r) {
  if (count < 2 || frames <= kLag || l == nullptr || r == nullptr) return false;
  NoteKernelRan(Isa::Avx);
  // An even number of groups, run two at a time.
  int groups = (count + kGroup - 1) / kGroup;
  groups += groups % 2;
  int first = 0;
  for (int g = 0; g < groups; g += 2) {
    const int aCount = GroupSize(count, groups, g, first);
    const int bCount = GroupSize(count, groups, g + 1, first + aCount);
    RunGroupPair(sections + first, aCount, sections + first + aCount, bCount, frames, l, r);
    first += aCount + bCount;
  }
  return true;
}

} // namespace Dsp::stereo_kernels
#endif
