#include "dspkit/StereoSections.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "dspkit/DenormalGuard.h"

namespace Dsp {

namespace {

std::atomic<StereoSectionsWidth> widestAllowed{StereoSectionsWidth::Avx512};

[[maybe_unused]] bool Allows(StereoSectionsWidth width) {
  return widestAllowed.load(std::memory_order_relaxed) >= width;
}

// Two doubles in one register: SSE2 on x86-64, NEON on AArch64.
using Lanes = double __attribute__((vector_size(16)));

// Sections per pass: enough independent recursions to keep the arithmetic
// units busy, few enough that every state stays in a register (a state in
// memory would put a store and a load into each sample's recursion).
constexpr int kGroup = 4;

struct LaneSection {
  Lanes a1, a2, b0, b1, b2;
};

LaneSection Join(const Biquad& l, const Biquad& r) {
  return {Lanes{l.a1, r.a1}, Lanes{l.a2, r.a2}, Lanes{l.b0, r.b0}, Lanes{l.b1, r.b1}, Lanes{l.b2, r.b2}};
}

LaneSection Difference(const LaneSection& to, const LaneSection& from, double step) {
  const Lanes s = {step, step};
  return {(to.a1 - from.a1) * s, (to.a2 - from.a2) * s, (to.b0 - from.b0) * s, (to.b1 - from.b1) * s,
          (to.b2 - from.b2) * s};
}

void Advance(LaneSection& c, const LaneSection& d) {
  c.a1 += d.a1;
  c.a2 += d.a2;
  c.b0 += d.b0;
  c.b1 += d.b1;
  c.b2 += d.b2;
}

// One direct-form-II step; the term of the older state goes first, so the
// dependency of one sample on the previous is one multiply and one subtract.
inline Lanes Step(const LaneSection& c, Lanes& v1, Lanes& v2, Lanes x) {
  const Lanes w = (x - c.a2 * v2) - c.a1 * v1;
  const Lanes y = c.b0 * w + c.b1 * v1 + c.b2 * v2;
  v2 = v1;
  v1 = w;
  return y;
}

template <int Stages> struct LaneStates {
  Lanes v1[Stages];
  Lanes v2[Stages];

  explicit LaneStates(const StereoSection* sections) {
    for (int s = 0; s < Stages; ++s) {
      v1[s] = Lanes{sections[s].leftState->v1, sections[s].rightState->v1};
      v2[s] = Lanes{sections[s].leftState->v2, sections[s].rightState->v2};
    }
  }
  void Store(const StereoSection* sections) const {
    for (int s = 0; s < Stages; ++s) {
      sections[s].leftState->v1 = v1[s][0];
      sections[s].rightState->v1 = v1[s][1];
      sections[s].leftState->v2 = v2[s][0];
      sections[s].rightState->v2 = v2[s][1];
    }
  }
};

// The stage count is a template argument so that the states live in registers.
template <int Stages> void ProcessFixed(const StereoSection* sections, int frames, double* l, double* r) {
  LaneSection c[Stages];
  for (int s = 0; s < Stages; ++s) c[s] = Join(*sections[s].leftFrom, *sections[s].rightFrom);
  LaneStates<Stages> st(sections);
  for (int i = 0; i < frames; ++i) {
    Lanes x = {l[i], r[i]};
#pragma GCC unroll 8
    for (int s = 0; s < Stages; ++s) x = Step(c[s], st.v1[s], st.v2[s], x);
    l[i] = x[0];
    r[i] = x[1];
  }
  st.Store(sections);
}

template <int Stages> void RampFixed(const StereoSection* sections, int frames, double* l, double* r) {
  const double step = 1.0 / frames;
  LaneSection c[Stages];
  LaneSection d[Stages];
  for (int s = 0; s < Stages; ++s) {
    c[s] = Join(*sections[s].leftFrom, *sections[s].rightFrom);
    d[s] = Difference(Join(*sections[s].leftTo, *sections[s].rightTo), c[s], step);
  }
  LaneStates<Stages> st(sections);
  const int last = frames - 1;
  for (int i = 0; i < last; ++i) {
    Lanes x = {l[i], r[i]};
#pragma GCC unroll 8
    for (int s = 0; s < Stages; ++s) {
      Advance(c[s], d[s]);
      x = Step(c[s], st.v1[s], st.v2[s], x);
    }
    l[i] = x[0];
    r[i] = x[1];
  }
  // The last sample uses the end coefficients exactly, so no drift accumulates.
  Lanes x = {l[last], r[last]};
  for (int s = 0; s < Stages; ++s) {
    const LaneSection end = Join(*sections[s].leftTo, *sections[s].rightTo);
    x = Step(end, st.v1[s], st.v2[s], x);
  }
  l[last] = x[0];
  r[last] = x[1];
  st.Store(sections);
}

using Kernel = void (*)(const StereoSection*, int, double*, double*);

constexpr Kernel kProcessKernels[kGroup] = {&ProcessFixed<1>, &ProcessFixed<2>, &ProcessFixed<3>, &ProcessFixed<4>};
constexpr Kernel kRampKernels[kGroup] = {&RampFixed<1>, &RampFixed<2>, &RampFixed<3>, &RampFixed<4>};

// Size of group g of `groups` near-equal groups for `count` sections, the
// groups before it holding `first`: larger groups first.
int GroupSize(int count, int groups, int g, int first) {
  const int left = groups - g;
  return (count - first + left - 1) / left;
}

void RunGroups(const Kernel* kernels, const StereoSection* sections, int count, int frames, double* l, double* r) {
  if (count <= 0 || frames <= 0 || l == nullptr || r == nullptr) return;
  // Groups of even size: a short last group would wait on its recursion.
  const int groups = (count + kGroup - 1) / kGroup;
  int first = 0;
  for (int g = 0; g < groups; ++g) {
    const int n = GroupSize(count, groups, g, first);
    kernels[n - 1](sections + first, frames, l, r);
    first += n;
  }
}

// What a sweep reads: the states, where the lanes start, each segment's end
// coefficients and length.
struct SweepPlan {
  DirectFormII* const (*states)[2];
  int count;
  const StereoRampSchedule::ChainCoefficients* start;
  const StereoRampSchedule::ChainCoefficients (*to)[StereoRampSchedule::kChains];
  const unsigned char* steadyLanes;
  const double (*levels)[StereoRampSchedule::kLanes];
  unsigned scaledChains;
  const StereoRampSchedule::Segment* segments;
  int segmentCount;
  int frames;
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZC_STEREO_SECTIONS_AVX 1

// With 256-bit registers two groups run side by side, the second kLag
// samples behind the first: it takes the first's output from the buffer
// once that is long finished, so the two never wait on each other. Same
// operations in the same order as the two-lane kernel (no fused
// multiply-add), so the samples are the same on either path.
constexpr int kLag = 16;

bool HasAvx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}
const bool kHasAvx = HasAvx();
bool UseAvx() { return kHasAvx && Allows(StereoSectionsWidth::Avx); }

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

void RunRampGroupPairs(const StereoSection* sections, int count, int frames, double* l, double* r) {
  if (!UseAvx() || count < 2 || frames <= kLag + 1 || l == nullptr || r == nullptr) {
    RunGroups(kRampKernels, sections, count, frames, l, r);
    return;
  }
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
}

// With 512-bit registers a chain of four sections runs as a skewed
// wavefront: lanes 2s and 2s+1 hold section s of the left and the right
// channel, and section s works on sample n - s while the one before it works
// on sample n - s + 1, taking that one's output of the previous step straight
// from its register. Chains follow each other the same way, the first
// section of a chain taking the last one's output of the chain before it, so
// the whole series is one sweep over the samples with every state in a
// register. Same operations in the same order as the two-lane kernel.
// Moving coefficients advance per lane as in RampFixed: once before each
// sample of their own section, the end coefficients exactly on its last.
//
// A step waits on the step before it through a whole section (the next
// section's input is this one's output), which a short series does not hide
// behind other work. There each section trails the one before by `Lag`
// samples instead of one: section s then takes what section s - 1 made Lag
// steps earlier, so Lag steps are in flight at once. A section still makes
// one step per sample, so its own recursion is unchanged.
constexpr int kWaveChain = 4;
constexpr int kMaxWaveChains = StereoSectionChain::kCapacity / kWaveChain;

bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0;
}
const bool kHasAvx512 = HasAvx512();
bool UseAvx512() { return kHasAvx512 && Allows(StereoSectionsWidth::Avx512); }

using Octo = double __attribute__((vector_size(64)));
using OctoBits = long long __attribute__((vector_size(64)));
using OctoUnsigned = unsigned long long __attribute__((vector_size(64)));

// The series in chains of four sections, states in registers; with Moving,
// the coefficients ramp from each section's `from` to its `to` over the run.
template <int Chains, bool Moving, int Lag = 1> class Wave {
public:
  // Steps from a sample's entry into the first section to its exit from the
  // last (the wave's fill and drain).
  static constexpr int kSpan = (Chains * kWaveChain - 1) * Lag;

  __attribute__((target("avx512f"), always_inline)) Wave(const StereoSection* sections, int count, int frames)
      : sections_(sections), count_(count) {
    const Biquad identity{};
    const DirectFormII none{};
    const double step = 1.0 / frames;
    for (int k = 0; k < Chains; ++k) {
      for (int lane = 0; lane < 8; ++lane) {
        const int g = k * kWaveChain + lane / 2;
        const bool left = lane % 2 == 0;
        // Past the series: identity sections on scratch states.
        const Biquad& q = g >= count ? identity : left ? *sections[g].leftFrom : *sections[g].rightFrom;
        const DirectFormII& v = g >= count ? none : left ? *sections[g].leftState : *sections[g].rightState;
        a1_[k][lane] = q.a1;
        a2_[k][lane] = q.a2;
        b0_[k][lane] = q.b0;
        b1_[k][lane] = q.b1;
        b2_[k][lane] = q.b2;
        v1_[k][lane] = v.v1;
        v2_[k][lane] = v.v2;
        for (int p = 0; p < Lag; ++p) y_[k][p][lane] = 0.0;
        lag_[k][lane] = g * Lag;
        if constexpr (Moving) {
          const Biquad& t = g >= count ? identity : left ? *sections[g].leftTo : *sections[g].rightTo;
          to_[k].a1[lane] = t.a1;
          to_[k].a2[lane] = t.a2;
          to_[k].b0[lane] = t.b0;
          to_[k].b1[lane] = t.b1;
          to_[k].b2[lane] = t.b2;
          by_[k].a1[lane] = (t.a1 - q.a1) * step;
          by_[k].a2[lane] = (t.a2 - q.a2) * step;
          by_[k].b0[lane] = (t.b0 - q.b0) * step;
          by_[k].b1[lane] = (t.b1 - q.b1) * step;
          by_[k].b2[lane] = (t.b2 - q.b2) * step;
        }
      }
    }
  }

  // Step `i`: section g works on sample i - g Lag. A masked step leaves the
  // state of a lane outside the run's samples as it is, so every section
  // makes exactly `frames` steps.
  template <bool Masked>
  __attribute__((target("avx512f"), always_inline)) void Step(int i, int frames, double* l, double* r) {
    Octo in = {};
    if (i < frames) {
      in[6] = l[i];
      in[7] = r[i];
    }
    // Last chain first: each takes the previous step's output of the one before.
#pragma GCC unroll 8
    for (int k = Chains - 1; k >= 0; --k) {
      [[maybe_unused]] OctoBits on{};
      if constexpr (Masked) on = (OctoUnsigned)(OctoBits{} + i - lag_[k]) < (OctoUnsigned)(OctoBits{} + frames);
      if constexpr (Moving && Masked) {
        const OctoBits ends = (OctoBits{} + i - lag_[k]) == (OctoBits{} + (frames - 1));
        AdvanceSome(k, on, ends);
      } else if constexpr (Moving) {
        Advance(k);
      }
      // What each section made Lag steps ago: in the slot this step refills.
      Octo* y = y_[k] + i % Lag;
      const Octo x = __builtin_shufflevector(*y, k == 0 ? in : *(y_[k - 1] + i % Lag), 14, 15, 0, 1, 2, 3, 4, 5);
      const Octo w = (x - a2_[k] * v2_[k]) - a1_[k] * v1_[k];
      *y = b0_[k] * w + b1_[k] * v1_[k] + b2_[k] * v2_[k];
      if constexpr (Masked) {
        const OctoBits keep = ~on;
        const OctoBits next2 = ((OctoBits)v1_[k] & on) | ((OctoBits)v2_[k] & keep);
        const OctoBits next1 = ((OctoBits)w & on) | ((OctoBits)v1_[k] & keep);
        v2_[k] = (Octo)next2;
        v1_[k] = (Octo)next1;
      } else {
        v2_[k] = v1_[k];
        v1_[k] = w;
      }
    }
    const int out = i - kSpan;
    if (out >= 0) {
      l[out] = y_[Chains - 1][i % Lag][6];
      r[out] = y_[Chains - 1][i % Lag][7];
    }
  }

  // Steps `i` to i + Lag - 1 with every lane inside the run (i a multiple
  // of Lag, so each step's slot is known here), steady sections only: the
  // Lag steps depend on each other only through each section's own state.
  __attribute__((target("avx512f"), always_inline)) void StepLagged(int i, double* l, double* r) {
    static_assert(!Moving && Lag > 1);
    Octo in[Lag];
#pragma GCC unroll 4
    for (int p = 0; p < Lag; ++p) {
      in[p] = Octo{};
      in[p][6] = l[i + p];
      in[p][7] = r[i + p];
    }
#pragma GCC unroll 4
    for (int p = 0; p < Lag; ++p) {
      // Last chain first: each takes the slot of the one before before it is refilled.
#pragma GCC unroll 16
      for (int k = Chains - 1; k >= 0; --k) {
        const Octo x = __builtin_shufflevector(y_[k][p], k == 0 ? in[p] : y_[k - 1][p], 14, 15, 0, 1, 2, 3, 4, 5);
        const Octo w = (x - a2_[k] * v2_[k]) - a1_[k] * v1_[k];
        y_[k][p] = b0_[k] * w + b1_[k] * v1_[k] + b2_[k] * v2_[k];
        v2_[k] = v1_[k];
        v1_[k] = w;
      }
    }
    const int out = i - kSpan;
#pragma GCC unroll 4
    for (int p = 0; p < Lag; ++p) {
      l[out + p] = y_[Chains - 1][p][6];
      r[out + p] = y_[Chains - 1][p][7];
    }
  }

  // Steps `i` and i + 1 with every lane inside the run, chain by chain, so
  // that each chain's coefficients are fetched once for both.
  __attribute__((target("avx512f"), always_inline)) void StepTwo(int i, double* l, double* r) {
    static_assert(Lag == 1);
    Octo before = {}, after = {}; // what the chain's first section takes at each step
    before[6] = l[i];
    before[7] = r[i];
    after[6] = l[i + 1];
    after[7] = r[i + 1];
#pragma GCC unroll 16
    for (int k = 0; k < Chains; ++k) {
      if constexpr (Moving) Advance(k);
      Octo a1 = a1_[k], a2 = a2_[k], b0 = b0_[k], b1 = b1_[k], b2 = b2_[k];
      Octo v1 = v1_[k], v2 = v2_[k];
      const Octo last = y_[k][0];
      const Octo x0 = __builtin_shufflevector(last, before, 14, 15, 0, 1, 2, 3, 4, 5);
      const Octo w0 = (x0 - a2 * v2) - a1 * v1;
      const Octo y0 = b0 * w0 + b1 * v1 + b2 * v2;
      v2 = v1;
      v1 = w0;
      if constexpr (Moving) {
        Advance(k);
        a1 = a1_[k], a2 = a2_[k], b0 = b0_[k], b1 = b1_[k], b2 = b2_[k];
      }
      const Octo x1 = __builtin_shufflevector(y0, after, 14, 15, 0, 1, 2, 3, 4, 5);
      const Octo w1 = (x1 - a2 * v2) - a1 * v1;
      y_[k][0] = b0 * w1 + b1 * v1 + b2 * v2;
      v2_[k] = v1;
      v1_[k] = w1;
      // The next chain steps one sample behind: this one's outputs of the
      // previous step and of the first of these two.
      before = last;
      after = y0;
    }
    const int out = i - kSpan;
    l[out] = after[6];
    r[out] = after[7];
    l[out + 1] = y_[Chains - 1][0][6];
    r[out + 1] = y_[Chains - 1][0][7];
  }

  __attribute__((target("avx512f"), always_inline)) void Store() const {
    for (int g = 0; g < count_; ++g) {
      const int k = g / kWaveChain, lane = 2 * (g % kWaveChain);
      sections_[g].leftState->v1 = v1_[k][lane];
      sections_[g].rightState->v1 = v1_[k][lane + 1];
      sections_[g].leftState->v2 = v2_[k][lane];
      sections_[g].rightState->v2 = v2_[k][lane + 1];
    }
  }

private:
  struct Coefficients {
    Octo a1, a2, b0, b1, b2;
  };

  __attribute__((target("avx512f"), always_inline)) void Advance(int k) {
    a1_[k] += by_[k].a1;
    a2_[k] += by_[k].a2;
    b0_[k] += by_[k].b0;
    b1_[k] += by_[k].b1;
    b2_[k] += by_[k].b2;
  }

  // `ends` in the lanes at their section's last sample, `yes` in the other
  // lanes that are `on`, `no` in the rest.
  __attribute__((target("avx512f"), always_inline)) static Octo Pick(OctoBits on, OctoBits ends, Octo to, Octo yes,
                                                                     Octo no) {
    const OctoBits next = ((OctoBits)to & ends) | ((OctoBits)yes & ~ends);
    return (Octo)((next & on) | ((OctoBits)no & ~on));
  }

  __attribute__((target("avx512f"), always_inline)) void AdvanceSome(int k, OctoBits on, OctoBits ends) {
    a1_[k] = Pick(on, ends, to_[k].a1, a1_[k] + by_[k].a1, a1_[k]);
    a2_[k] = Pick(on, ends, to_[k].a2, a2_[k] + by_[k].a2, a2_[k]);
    b0_[k] = Pick(on, ends, to_[k].b0, b0_[k] + by_[k].b0, b0_[k]);
    b1_[k] = Pick(on, ends, to_[k].b1, b1_[k] + by_[k].b1, b1_[k]);
    b2_[k] = Pick(on, ends, to_[k].b2, b2_[k] + by_[k].b2, b2_[k]);
  }

  const StereoSection* sections_;
  int count_;
  Octo a1_[Chains], a2_[Chains], b0_[Chains], b1_[Chains], b2_[Chains];
  Octo v1_[Chains], v2_[Chains];
  Octo y_[Chains][Lag];  // outputs of the last Lag steps, step i in slot i % Lag
  OctoBits lag_[Chains]; // how many samples each lane's section trails the input
  // Moving only: the end coefficients and the step per sample.
  Coefficients to_[Moving ? Chains : 1];
  Coefficients by_[Moving ? Chains : 1];
};

// Lag of the steady wave of `chains` chains: enough steps in flight that a
// step need not wait on the one before, one where the chains alone fill the
// arithmetic units.
constexpr int SteadyWaveLag(int chains) { return chains == 1 ? 4 : chains == 2 ? 3 : chains <= 4 ? 2 : 1; }

template <int Chains, bool Moving, int kLagged>
__attribute__((target("avx512f"), always_inline)) inline void RunWaveSteps(const StereoSection* sections, int count,
                                                                           int frames, double* l, double* r) {
  using WaveKind = Wave<Chains, Moving, kLagged>;
  WaveKind wave(sections, count, frames);
  const int steps = frames + WaveKind::kSpan;
  // Every lane is inside the run from step kSpan up to step frames - 1;
  // moving, the last of those is a lane's last sample, which takes its end
  // coefficients.
  const int plainFrom = std::min(WaveKind::kSpan, steps);
  const int plainTo = std::max(plainFrom, Moving ? frames - 1 : frames);
  int i = 0;
  for (; i < plainFrom; ++i) wave.template Step<true>(i, frames, l, r);
  if constexpr (kLagged == 1) {
    for (; i + 1 < plainTo; i += 2) wave.StepTwo(i, l, r);
  } else {
    for (; i + kLagged <= plainTo; i += kLagged) wave.StepLagged(i, l, r);
  }
  for (; i < plainTo; ++i) wave.template Step<false>(i, frames, l, r);
  for (; i < steps; ++i) wave.template Step<true>(i, frames, l, r);
  wave.Store();
}

// Runs below this many samples fill and drain too large a part of their
// steps to gain from a lag.
constexpr int kMinLaggedFrames = 256;

template <int Chains, bool Moving>
__attribute__((target("avx512f"))) void ProcessWave(const StereoSection* sections, int count, int frames, double* l,
                                                    double* r) {
  constexpr int kLagged = Moving ? 1 : SteadyWaveLag(Chains);
  if (kLagged > 1 && frames >= kMinLaggedFrames) {
    RunWaveSteps<Chains, Moving, kLagged>(sections, count, frames, l, r);
  } else {
    RunWaveSteps<Chains, Moving, 1>(sections, count, frames, l, r);
  }
}

using WaveKernel = void (*)(const StereoSection*, int, int, double*, double*);
template <bool Moving, int... Chains>
constexpr std::array<WaveKernel, sizeof...(Chains)> WaveKernels(std::integer_sequence<int, Chains...>) {
  return {&ProcessWave<Chains + 1, Moving>...};
}
constexpr auto kWaveKernels = WaveKernels<false>(std::make_integer_sequence<int, kMaxWaveChains>{});
constexpr auto kRampWaveKernels = WaveKernels<true>(std::make_integer_sequence<int, kMaxWaveChains>{});

// Runs the series as a wave when the machine has AVX-512 and the series fits.
bool RunWave(const std::array<WaveKernel, kMaxWaveChains>& kernels, const StereoSection* sections, int count,
             int frames, double* l, double* r) {
  if (!UseAvx512() || count <= 0 || count > StereoSectionChain::kCapacity || frames <= 0 || l == nullptr ||
      r == nullptr) {
    return false;
  }
  kernels[static_cast<std::size_t>((count + kWaveChain - 1) / kWaveChain - 1)](sections, count, frames, l, r);
  return true;
}

void RunSteadyGroups(const StereoSection* sections, int count, int frames, double* l, double* r) {
  if (RunWave(kWaveKernels, sections, count, frames, l, r)) return;
  if (!UseAvx() || count < 2 || frames <= kLag || l == nullptr || r == nullptr) {
    RunGroups(kProcessKernels, sections, count, frames, l, r);
    return;
  }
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
}

void RunRampGroups(const StereoSection* sections, int count, int frames, double* l, double* r) {
  if (RunWave(kRampWaveKernels, sections, count, frames, l, r)) return;
  RunRampGroupPairs(sections, count, frames, l, r);
}

// A lane that holds advances by -0.0, which leaves every value as it is
// (+0.0 would turn a coefficient of -0.0 into +0.0): a steady section in a
// sweep gives exactly the samples of a steady run.
constexpr double kSteadyStep = -0.0;

// The wave above through a whole schedule: every lane moves from segment to
// segment on its own samples (a section trails the input by its place in the
// series, so the lanes reach a segment's end at different steps), which is
// what lets one sweep run all the control steps of a piece. The lanes of a
// chain that end a segment on one step end the same one, as no segment but
// the holding last is shorter than a chain.
template <int Chains> class Sweep {
public:
  static constexpr int kDepth = Chains * kWaveChain;

  __attribute__((target("avx512f"), always_inline)) explicit Sweep(const SweepPlan& plan) : plan_(plan) {
    const DirectFormII none{};
    for (int k = 0; k < Chains; ++k) {
      for (int lane = 0; lane < 8; ++lane) {
        const int g = k * kWaveChain + lane / 2;
        const DirectFormII& v = g < plan.count ? *plan.states[g][lane % 2] : none;
        v1_[k][lane] = v.v1;
        v2_[k][lane] = v.v2;
        lag_[k][lane] = g;
      }
      y_[k] = Octo{};
#pragma GCC unroll 5
      for (int c = 0; c < 5; ++c) {
        c_[k][c] = Load(plan.start[k].c[c]);
        to_[k][c] = c_[k][c];
        by_[k][c] = Still();
      }
      endAt_[k] = OctoBits{} + std::numeric_limits<long long>::max();
      Enter(k, 0xff, -1, OctoBits{} - 1 + lag_[k]); // segment 0, from sample 0
    }
  }

  // Step i: section g works on sample i - g; masked, a lane outside the
  // samples keeps its coefficients and state.
  template <bool Masked> __attribute__((target("avx512f"), always_inline)) void Step(int i, double* l, double* r) {
    const int frames = plan_.frames;
    Octo in = {};
    if (i < frames) {
      in[6] = l[i];
      in[7] = r[i];
    }
    const __m512i now = _mm512_set1_epi64(i);
#pragma GCC unroll 16
    for (int k = Chains - 1; k >= 0; --k) {
      __mmask8 on = 0xff;
      if constexpr (Masked) {
        on = _mm512_cmplt_epu64_mask(_mm512_sub_epi64(now, (__m512i)lag_[k]), _mm512_set1_epi64(frames));
      }
#pragma GCC unroll 5
      for (int c = 0; c < 5; ++c) {
        c_[k][c] = (Octo)_mm512_mask_add_pd((__m512d)c_[k][c], on, (__m512d)c_[k][c], (__m512d)by_[k][c]);
      }
      // A lane on the last sample of its segment takes the end exactly.
      const __mmask8 ends = _mm512_cmpeq_epi64_mask((__m512i)endAt_[k], now);
      if (ends != 0) [[unlikely]] {
#pragma GCC unroll 5
        for (int c = 0; c < 5; ++c) c_[k][c] = (Octo)_mm512_mask_mov_pd((__m512d)c_[k][c], ends, (__m512d)to_[k][c]);
        const int g = k * kWaveChain + __builtin_ctz(ends) / 2;
        Enter(k, ends, Ended(i - g), endAt_[k]);
      }
      const Octo x = __builtin_shufflevector(y_[k], k == 0 ? in : y_[k - 1], 14, 15, 0, 1, 2, 3, 4, 5);
      const Octo w = (x - c_[k][1] * v2_[k]) - c_[k][0] * v1_[k];
      y_[k] = c_[k][2] * w + c_[k][3] * v1_[k] + c_[k][4] * v2_[k];
      if (plan_.scaledChains & 1u << k) y_[k] *= Load(plan_.levels[k]);
      if constexpr (Masked) {
        v2_[k] = (Octo)_mm512_mask_mov_pd((__m512d)v2_[k], on, (__m512d)v1_[k]);
        v1_[k] = (Octo)_mm512_mask_mov_pd((__m512d)v1_[k], on, (__m512d)w);
      } else {
        v2_[k] = v1_[k];
        v1_[k] = w;
      }
    }
    const int out = i - (kDepth - 1);
    if (out >= 0) {
      l[out] = y_[Chains - 1][6];
      r[out] = y_[Chains - 1][7];
    }
  }

  __attribute__((target("avx512f"), always_inline)) void Store() const {
    for (int g = 0; g < plan_.count; ++g) {
      const int k = g / kWaveChain, lane = 2 * (g % kWaveChain);
      for (int ch = 0; ch < 2; ++ch) {
        plan_.states[g][ch]->v1 = v1_[k][lane + ch];
        plan_.states[g][ch]->v2 = v2_[k][lane + ch];
      }
    }
  }

private:
  __attribute__((target("avx512f"), always_inline)) static Octo Load(const double* lanes) {
    return (Octo)_mm512_load_pd(lanes);
  }
  __attribute__((target("avx512f"), always_inline)) static Octo Still() { return (Octo)_mm512_set1_pd(kSteadyStep); }

  // The segment whose last sample is `sample`.
  __attribute__((target("avx512f"), always_inline)) int Ended(int sample) const {
    int m = 0;
    for (int end = plan_.segments[0].frames - 1; end < sample; end += plan_.segments[m].frames) ++m;
    return m;
  }

  // The lanes of chain k in `lanes` enter segment m + 1, having taken their
  // last sample of segment m (on step `ended` each): its end, its step per
  // sample (RampFixed's, from where they are), and the step of its last
  // sample. After the last segment, and in a holding one, they hold.
  __attribute__((target("avx512f"), always_inline)) void Enter(int k, __mmask8 lanes, int m, OctoBits ended) {
    const int next = m + 1;
    if (next == plan_.segmentCount || plan_.segments[next].holds) {
#pragma GCC unroll 5
      for (int c = 0; c < 5; ++c) by_[k][c] = (Octo)_mm512_mask_mov_pd((__m512d)by_[k][c], lanes, (__m512d)Still());
      endAt_[k] = (OctoBits)_mm512_mask_mov_epi64((__m512i)endAt_[k], lanes,
                                                  _mm512_set1_epi64(std::numeric_limits<long long>::max()));
      return;
    }
    const StereoRampSchedule::Segment& segment = plan_.segments[next];
    const double stepValue = 1.0 / segment.frames;
    const Octo step = {stepValue, stepValue, stepValue, stepValue, stepValue, stepValue, stepValue, stepValue};
    const __mmask8 moving = lanes & static_cast<__mmask8>(~plan_.steadyLanes[k]);
    const __mmask8 steady = lanes & plan_.steadyLanes[k];
#pragma GCC unroll 5
    for (int c = 0; c < 5; ++c) {
      const Octo t = Load(plan_.to[next][k].c[c]);
      by_[k][c] = (Octo)_mm512_mask_mov_pd((__m512d)by_[k][c], moving, (__m512d)((t - to_[k][c]) * step));
      by_[k][c] = (Octo)_mm512_mask_mov_pd((__m512d)by_[k][c], steady, (__m512d)Still());
      to_[k][c] = (Octo)_mm512_mask_mov_pd((__m512d)to_[k][c], lanes, (__m512d)t);
    }
    endAt_[k] =
        (OctoBits)_mm512_mask_add_epi64((__m512i)endAt_[k], lanes, (__m512i)ended, _mm512_set1_epi64(segment.frames));
  }

  const SweepPlan& plan_;
  Octo c_[Chains][5]; // a1, a2, b0, b1, b2 of each lane now
  Octo to_[Chains][5];
  Octo by_[Chains][5];
  Octo v1_[Chains], v2_[Chains], y_[Chains];
  OctoBits lag_[Chains];   // the section of each lane: how many samples it trails the input
  OctoBits endAt_[Chains]; // the step on which each lane takes its segment's last sample
};

template <int Chains> __attribute__((target("avx512f"))) void RunSweep(const SweepPlan& plan, double* l, double* r) {
  Sweep<Chains> sweep(plan);
  const int steps = plan.frames + Sweep<Chains>::kDepth - 1;
  const int plainFrom = std::min(Sweep<Chains>::kDepth - 1, steps);
  const int plainTo = std::max(plainFrom, plan.frames);
  int i = 0;
  for (; i < plainFrom; ++i) sweep.template Step<true>(i, l, r);
  for (; i < plainTo; ++i) sweep.template Step<false>(i, l, r);
  for (; i < steps; ++i) sweep.template Step<true>(i, l, r);
  sweep.Store();
}

using SweepKernel = void (*)(const SweepPlan&, double*, double*);
template <int... Chains>
constexpr std::array<SweepKernel, sizeof...(Chains)> SweepKernels(std::integer_sequence<int, Chains...>) {
  return {&RunSweep<Chains + 1>...};
}
static_assert(StereoRampSchedule::kChains * kWaveChain == StereoRampSchedule::kMaxSections);
constexpr auto kSweepKernels = SweepKernels(std::make_integer_sequence<int, StereoRampSchedule::kChains>{});

bool RunSchedule(const SweepPlan& plan, double* l, double* r) {
  if (!UseAvx512()) return false;
  kSweepKernels[static_cast<std::size_t>((plan.count + kWaveChain - 1) / kWaveChain - 1)](plan, l, r);
  return true;
}
#else
bool UseAvx512() { return false; }

bool RunSchedule(const SweepPlan&, double*, double*) { return false; }

void RunSteadyGroups(const StereoSection* sections, int count, int frames, double* l, double* r) {
  RunGroups(kProcessKernels, sections, count, frames, l, r);
}

void RunRampGroups(const StereoSection* sections, int count, int frames, double* l, double* r) {
  RunGroups(kRampKernels, sections, count, frames, l, r);
}
#endif

} // namespace

bool StereoSectionsUseAvx512() { return UseAvx512(); }

void LimitStereoSectionsWidth(StereoSectionsWidth widest) { widestAllowed.store(widest, std::memory_order_relaxed); }

bool StereoRampSchedule::Available() { return UseAvx512(); }

void ProcessSectionsStereo(const StereoSection* sections, int count, int frames, double* left, double* right) {
  RunSteadyGroups(sections, count, frames, left, right);
}

void RampSectionsStereo(const StereoSection* sections, int count, int frames, double* left, double* right) {
  RunRampGroups(sections, count, frames, left, right);
}

void RampSectionsStereoPart(const StereoSection* sections, int count, int frames, int length, int offset, double* left,
                            double* right) {
  if (count <= 0 || frames <= 0 || left == nullptr || right == nullptr) return;
  for (int s = 0; s < count; ++s) {
    const StereoSection& section = sections[s];
    section.leftState->ProcessRampPart(left, frames, *section.leftFrom, *section.leftTo, length, offset);
    section.rightState->ProcessRampPart(right, frames, *section.rightFrom, *section.rightTo, length, offset);
  }
}

namespace {

// The five coefficients of a section's channel into its lane.
void PutLane(StereoRampSchedule::ChainCoefficients& chain, int lane, const Biquad& q) {
  const double values[5] = {q.a1, q.a2, q.b0, q.b1, q.b2};
  for (int c = 0; c < 5; ++c) chain.c[c][lane] = values[c];
}

} // namespace

bool StereoRampSchedule::Begin(const StereoSection* sections, int count) {
  count_ = segmentCount_ = frames_ = 0;
  if (count <= 0 || count > kMaxSections) return false;
  const Biquad identity{};
  for (int k = 0; k < kChains; ++k) {
    steadyLanes_[k] = 0;
    for (int lane = 0; lane < kLanes; ++lane) {
      const int g = k * 4 + lane / 2;
      const bool left = lane % 2 == 0;
      // Past the series: identity sections, holding.
      const bool steady = g >= count || (left ? sections[g].leftTo == sections[g].leftFrom
                                              : sections[g].rightTo == sections[g].rightFrom);
      if (steady) steadyLanes_[k] = static_cast<unsigned char>(steadyLanes_[k] | 1u << lane);
      PutLane(start_[k], lane, g >= count ? identity : left ? *sections[g].leftFrom : *sections[g].rightFrom);
    }
  }
  std::fill(&levels_[0][0], &levels_[0][0] + kChains * kLanes, 1.0);
  scaledChains_ = 0;
  for (int g = 0; g < count; ++g) {
    states_[g][0] = sections[g].leftState;
    states_[g][1] = sections[g].rightState;
  }
  count_ = count;
  return true;
}

bool StereoRampSchedule::AddSegment(const StereoSection* sections, int frames) {
  if (Full() || count_ == 0 || frames < kMinSegmentFrames ||
      (segmentCount_ > 0 && segments_[segmentCount_ - 1].holds)) {
    return false;
  }
  ChainCoefficients* to = to_[segmentCount_];
  const Biquad identity{};
  for (int k = 0; k < kChains; ++k) {
    for (int lane = 0; lane < kLanes; ++lane) {
      const int g = k * 4 + lane / 2;
      PutLane(to[k], lane, g >= count_ ? identity : lane % 2 == 0 ? *sections[g].leftTo : *sections[g].rightTo);
    }
  }
  segments_[segmentCount_++] = {frames, false};
  frames_ += frames;
  return true;
}

bool StereoRampSchedule::AddHold(int frames) {
  if (Full() || count_ == 0 || frames <= 0 || (segmentCount_ > 0 && segments_[segmentCount_ - 1].holds)) {
    return false;
  }
  segments_[segmentCount_++] = {frames, true};
  frames_ += frames;
  return true;
}

bool StereoRampSchedule::ScaleOutput(int section, double factor) {
  if (section < 0 || section >= count_) return false;
  const int k = section / 4, lane = 2 * (section % 4);
  levels_[k][lane] = levels_[k][lane + 1] = factor;
  scaledChains_ |= 1u << k;
  return true;
}

bool StereoRampSchedule::Run(double* left, double* right) const {
  if (!UseAvx512()) return false;
  if (count_ == 0 || segmentCount_ == 0 || left == nullptr || right == nullptr) return true;
  const SweepPlan plan{states_, count_,        start_,    to_,           steadyLanes_,
                       levels_, scaledChains_, segments_, segmentCount_, frames_};
  ScopedFlushDenormals flush;
  return RunSchedule(plan, left, right);
}

bool StereoSectionChain::Append(int stages, DirectFormII* leftStates, const Biquad* leftCoefficients,
                                DirectFormII* rightStates, const Biquad* rightCoefficients) {
  if (stages < 0 || stages > Room()) return false;
  for (int s = 0; s < stages; ++s) {
    const int k = count_++;
    left_[k] = leftCoefficients[s];
    right_[k] = rightCoefficients[s];
    sections_[k] = {leftStates + s, rightStates + s, &left_[k], &right_[k], &left_[k], &right_[k]};
  }
  return true;
}

void StereoSectionChain::ScaleLastOutput(double factor) {
  if (count_ == 0) return;
  for (Biquad* c : {&left_[count_ - 1], &right_[count_ - 1]}) {
    c->b0 *= factor;
    c->b1 *= factor;
    c->b2 *= factor;
  }
}

void StereoSectionChain::Run(int frames, double* left, double* right) {
  ScopedFlushDenormals flush;
  ProcessSectionsStereo(sections_, count_, frames, left, right);
  count_ = 0;
}

} // namespace Dsp
