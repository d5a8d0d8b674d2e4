#include "dspkit/StereoSections.h"

namespace Dsp {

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

template <int Stages>
void StoreStates(const Lanes* v1, const Lanes* v2, const SectionRun& left, const SectionRun& right) {
  for (int s = 0; s < Stages; ++s) {
    left.state[s].v1 = v1[s][0];
    right.state[s].v1 = v1[s][1];
    left.state[s].v2 = v2[s][0];
    right.state[s].v2 = v2[s][1];
  }
}

int ClampStages(int stages) { return stages < 0 ? 0 : (stages > kMaxStereoStages ? kMaxStereoStages : stages); }

// The stage count is a template argument so that every state stays in a
// register: a state kept in memory would put a store and a load into the
// recursion of every sample.
template <int Stages>
void ProcessFixed(int frames, const SectionRun& left, const SectionRun& right) {
  LaneSection c[Stages];
  Lanes v1[Stages];
  Lanes v2[Stages];
  for (int s = 0; s < Stages; ++s) {
    c[s] = Join(left.from[s], right.from[s]);
    v1[s] = Lanes{left.state[s].v1, right.state[s].v1};
    v2[s] = Lanes{left.state[s].v2, right.state[s].v2};
  }
  double* l = left.samples;
  double* r = right.samples;
  // All stages per sample: the recursion of one stage overlaps the next's.
  for (int i = 0; i < frames; ++i) {
    Lanes x = {l[i], r[i]};
    for (int s = 0; s < Stages; ++s) x = Step(c[s], v1[s], v2[s], x);
    l[i] = x[0];
    r[i] = x[1];
  }
  StoreStates<Stages>(v1, v2, left, right);
}

template <int Stages>
void RampFixed(int frames, const SectionRun& left, const SectionRun& right) {
  const double step = 1.0 / frames;
  LaneSection c[Stages];
  LaneSection d[Stages];
  Lanes v1[Stages];
  Lanes v2[Stages];
  for (int s = 0; s < Stages; ++s) {
    c[s] = Join(left.from[s], right.from[s]);
    d[s] = Difference(Join(left.to[s], right.to[s]), c[s], step);
    v1[s] = Lanes{left.state[s].v1, right.state[s].v1};
    v2[s] = Lanes{left.state[s].v2, right.state[s].v2};
  }
  double* l = left.samples;
  double* r = right.samples;
  const int last = frames - 1;
  for (int i = 0; i < last; ++i) {
    Lanes x = {l[i], r[i]};
    for (int s = 0; s < Stages; ++s) {
      Advance(c[s], d[s]);
      x = Step(c[s], v1[s], v2[s], x);
    }
    l[i] = x[0];
    r[i] = x[1];
  }
  // The last sample uses the end coefficients exactly, so no drift accumulates.
  Lanes x = {l[last], r[last]};
  for (int s = 0; s < Stages; ++s) {
    const LaneSection end = Join(left.to[s], right.to[s]);
    x = Step(end, v1[s], v2[s], x);
  }
  l[last] = x[0];
  r[last] = x[1];
  StoreStates<Stages>(v1, v2, left, right);
}

using Kernel = void (*)(int, const SectionRun&, const SectionRun&);

constexpr Kernel kProcessKernels[kMaxStereoStages] = {
    &ProcessFixed<1>, &ProcessFixed<2>, &ProcessFixed<3>, &ProcessFixed<4>,
    &ProcessFixed<5>, &ProcessFixed<6>, &ProcessFixed<7>, &ProcessFixed<8>};
constexpr Kernel kRampKernels[kMaxStereoStages] = {&RampFixed<1>, &RampFixed<2>, &RampFixed<3>, &RampFixed<4>,
                                                   &RampFixed<5>, &RampFixed<6>, &RampFixed<7>, &RampFixed<8>};

}  // namespace

void ProcessSectionsStereo(int stages, int frames, const SectionRun& left, const SectionRun& right) {
  stages = ClampStages(stages);
  if (stages == 0 || frames <= 0) return;
  kProcessKernels[stages - 1](frames, left, right);
}

void RampSectionsStereo(int stages, int frames, const SectionRun& left, const SectionRun& right) {
  stages = ClampStages(stages);
  if (stages == 0 || frames <= 0) return;
  kRampKernels[stages - 1](frames, left, right);
}

}  // namespace Dsp
