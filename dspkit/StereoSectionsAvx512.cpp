#include "dspkit/StereoSectionsKernels.h"

#if ZC_STEREO_SECTIONS_WIDE
#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include <immintrin.h>

namespace Dsp::stereo_kernels {

namespace {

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

// Runs the series as a wave when the series fits.
bool RunWave(const std::array<WaveKernel, kMaxWaveChains>& kernels, const StereoSection* sections, int count,
             int frames, double* l, double* r) {
  if (count <= 0 || count > StereoSectionChain::kCapacity || frames <= 0 || l == nullptr || r == nullptr) {
    return false;
  }
  NoteKernelRan(Isa::Avx512);
  kernels[static_cast<std::size_t>((count + kWaveChain - 1) / kWaveChain - 1)](sections, count, frames, l, r);
  return true;
}

} // namespace

bool RunSteadyWave(const StereoSection* sections, int count, int frames, double* l, double* r) {
  return RunWave(kWaveKernels, sections, count, frames, l, r);
}

bool RunRampWave(const StereoSection* sections, int count, int frames, double* l, double* r) {
  return RunWave(kRampWaveKernels, sections, count, frames, l, r);
}

void RunSchedule(const SweepPlan& plan, double* l, double* r) {
  NoteKernelRan(Isa::Avx512);
  kSweepKernels[static_cast<std::size_t>((plan.count + kWaveChain - 1) / kWaveChain - 1)](plan, l, r);
}

} // namespace Dsp::stereo_kernels
#endif
