#include "dspkit/StereoSectionsKernels.h"

namespace Dsp::stereo_kernels {

namespace {

// Two doubles in one register: SSE2 on x86-64, NEON on AArch64.
using Lanes = double __attribute__((vector_size(16)));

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

} // namespace

const Kernel kProcessKernels[kGroup] = {&ProcessFixed<1>, &ProcessFixed<2>, &ProcessFixed<3>, &ProcessFixed<4>};
const Kernel kRampKernels[kGroup] = {&RampFixed<1>, &RampFixed<2>, &RampFixed<3>, &RampFixed<4>};

void RunGroups(const Kernel* kernels, const StereoSection* sections, int count, int frames, double* l, double* r) {
  if (count <= 0 || frames <= 0 || l == nullptr || r == nullptr) return;
  NoteKernelRan(Isa::Plain);
  // Groups of even size: a short last group would wait on its recursion.
  const int groups = (count + kGroup - 1) / kGroup;
  int first = 0;
  for (int g = 0; g < groups; ++g) {
    const int n = GroupSize(count, groups, g, first);
    kernels[n - 1](sections + first, frames, l, r);
    first += n;
  }
}

} // namespace Dsp::stereo_kernels
