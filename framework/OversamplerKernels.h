#pragma once
// The oversampler's filter kernels, one file per instruction set:
// OversamplerPlain.cpp (every processor), OversamplerAvx.cpp and
// OversamplerAvx2Fma.cpp (x86-64); Oversampler.cpp picks among them
// (dspkit/Isa.h). The bodies here are shared: each file builds them for its
// set; each kernel tells NoteKernelRan when it runs.
#include <array>
#include <cstddef>
#include <cstring>

#include "dspkit/Isa.h"

namespace iplug::oversampler_kernels {

// The arithmetic of one first-order allpass section,
// y[n] = a x[n] + x[n-1] - a y[n-1], in one of two forms. Each form is written
// so that only one step (fused) or a multiply and a subtract (separate) wait
// on the section's previous output, which bounds the speed of every section;
// the form a (x[n] - y[n-1]) + x[n-1] would put three steps there. The two
// forms round differently (either stays within a few ulps of exact
// arithmetic). Every kernel of one form gives the same samples: the separate
// form runs on every processor (the kernel files are built with
// -ffp-contract=off, so no compiler fuses it), the fused one where the
// processor has FMA (OversamplerAvx2Fma.cpp).
// (Vectors pass by reference only: by value they would change the calling
// convention between the kernels built for different instruction sets.)
using Lanes = double __attribute__((vector_size(32)));

struct SeparateSteps {
  template <typename T>
  static inline __attribute__((always_inline)) void Section(const T& a, T& x, const T& previousIn,
                                                            const T& previousOut) {
    x = (a * x + previousIn) - a * previousOut;
  }
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZC_X86_OVERSAMPLER_KERNELS 1
#endif

// One sample through a branch: its sections one after another. A section's
// previous output is the next section's previous input, so they share
// history slots.
template <typename Steps, std::size_t S>
inline __attribute__((always_inline)) double RunBranch(const std::array<double, S>& a,
                                                       std::array<double, S + 1>& history, double x) {
  for (std::size_t i = 0; i < S; ++i) {
    const double in = x;
    Steps::Section(a[i], x, history[i], history[i + 1]);
    history[i] = in;
  }
  history[S] = x;
  return x;
}

// Two channels at once: the even and odd branch of each, four independent
// recursions, one per lane of a 256-bit value {channel a even, a odd,
// channel b even, b odd}. Each lane runs the same operations in the same
// order as RunBranch, so the samples are the same as one channel and branch
// at a time.
constexpr std::size_t kSections = 4;

struct PairState {
  std::array<double, kSections + 1>* aEven;
  std::array<double, kSections + 1>* aOdd;
  std::array<double, kSections + 1>* bEven;
  std::array<double, kSections + 1>* bOdd;
  // Decimating: each channel's output delay (two samples, older first).
  std::array<double, 2>* aDelayed = nullptr;
  std::array<double, 2>* bDelayed = nullptr;
};

struct PairCoefficients {
  std::array<Lanes, kSections> a;
};

// The lanes' history and coefficients as named values rather than arrays, so
// that the compiler keeps them in registers for the whole block: through
// memory, every section's recursion would wait on a store and a reload each
// sample, which costs more than the arithmetic.
struct LaneHistory {
  Lanes h0, h1, h2, h3, h4;
};
struct LaneCoefficients {
  Lanes a0, a1, a2, a3;
};

inline __attribute__((always_inline)) void LoadLanes(const PairState& s, std::size_t i, Lanes& v) {
  v = Lanes{(*s.aEven)[i], (*s.aOdd)[i], (*s.bEven)[i], (*s.bOdd)[i]};
}

inline __attribute__((always_inline)) void LoadPair(const PairState& s, LaneHistory& h) {
  LoadLanes(s, 0, h.h0);
  LoadLanes(s, 1, h.h1);
  LoadLanes(s, 2, h.h2);
  LoadLanes(s, 3, h.h3);
  LoadLanes(s, 4, h.h4);
}

inline __attribute__((always_inline)) void StoreLanes(const Lanes& v, const PairState& s, std::size_t i) {
  (*s.aEven)[i] = v[0];
  (*s.aOdd)[i] = v[1];
  (*s.bEven)[i] = v[2];
  (*s.bOdd)[i] = v[3];
}

inline __attribute__((always_inline)) void StorePair(const LaneHistory& h, const PairState& s) {
  StoreLanes(h.h0, s, 0);
  StoreLanes(h.h1, s, 1);
  StoreLanes(h.h2, s, 2);
  StoreLanes(h.h3, s, 3);
  StoreLanes(h.h4, s, 4);
}

inline __attribute__((always_inline)) void LoadCoefficients(const PairCoefficients& c, LaneCoefficients& a) {
  a.a0 = c.a[0];
  a.a1 = c.a[1];
  a.a2 = c.a[2];
  a.a3 = c.a[3];
}

// One section of RunBranch in every lane: x is the section's input and
// becomes its output.
template <typename Steps>
inline __attribute__((always_inline)) void RunSection(const Lanes& a, Lanes& x, Lanes& previousIn,
                                                      const Lanes& previousOut) {
  const Lanes in = x;
  Steps::Section(a, x, previousIn, previousOut);
  previousIn = in;
}

// One sample of each lane through its branch, x in and out.
template <typename Steps>
inline __attribute__((always_inline)) void RunLanes(const LaneCoefficients& a, LaneHistory& h, Lanes& x) {
  static_assert(kSections == 4, "the sections are written out one by one");
  RunSection<Steps>(a.a0, x, h.h0, h.h1);
  RunSection<Steps>(a.a1, x, h.h1, h.h2);
  RunSection<Steps>(a.a2, x, h.h2, h.h3);
  RunSection<Steps>(a.a3, x, h.h3, h.h4);
  h.h4 = x;
}

// Two host samples at a time: each sample's lanes are gathered from, and its
// results spread back to, whole 128- and 256-bit loads and stores by
// shuffles, which cost less than moving each value alone; the arithmetic per
// lane is as one sample at a time. (Unaligned loads and stores go through
// memcpy.)
using HalfLanes = double __attribute__((vector_size(16)));

template <typename V> inline __attribute__((always_inline)) void LoadAt(const double* p, V& v) {
  std::memcpy(&v, p, sizeof v);
}

template <typename V> inline __attribute__((always_inline)) void StoreAt(double* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// Each host sample of both channels yields two 2x samples of each.
template <typename Steps>
inline __attribute__((always_inline)) void InterpolatePairBody(const PairCoefficients& c, const PairState& s,
                                                               const double* inA, const double* inB, double* upA,
                                                               double* upB, int frames) {
  LaneCoefficients a;
  LoadCoefficients(c, a);
  LaneHistory h;
  LoadPair(s, h);
  int n = 0;
  for (; n + 2 <= frames; n += 2) {
    HalfLanes fromA, fromB;
    LoadAt(inA + n, fromA);
    LoadAt(inB + n, fromB);
    Lanes first = __builtin_shufflevector(fromA, fromB, 0, 0, 2, 2);
    Lanes second = __builtin_shufflevector(fromA, fromB, 1, 1, 3, 3);
    RunLanes<Steps>(a, h, first);
    RunLanes<Steps>(a, h, second);
    StoreAt(upA + 2 * n, Lanes(__builtin_shufflevector(first, second, 0, 1, 4, 5)));
    StoreAt(upB + 2 * n, Lanes(__builtin_shufflevector(first, second, 2, 3, 6, 7)));
  }
  for (; n < frames; ++n) {
    Lanes y = Lanes{inA[n], inA[n], inB[n], inB[n]};
    RunLanes<Steps>(a, h, y);
    upA[2 * n] = y[0];
    upA[2 * n + 1] = y[1];
    upB[2 * n] = y[2];
    upB[2 * n + 1] = y[3];
  }
  StorePair(h, s);
}

// The even branches take the odd 2x samples, the odd branches the even ones;
// each channel's lowpass output per host sample is the branches' mean (even +
// odd, halved), and `filtered` receives it two samples later: the delay that
// brings the total to kLatency2x, its state carried in s.aDelayed/bDelayed.
template <typename Steps>
inline __attribute__((always_inline)) void DecimatePairBody(const PairCoefficients& c, const PairState& s,
                                                            const double* upA, const double* upB, double* filteredA,
                                                            double* filteredB, int frames) {
  LaneCoefficients a;
  LoadCoefficients(c, a);
  LaneHistory h;
  LoadPair(s, h);
  const Lanes half = {0.5, 0.5, 0.5, 0.5};
  // The two latest lowpass outputs of each channel, older first: the next
  // two to store.
  Lanes pending = {(*s.aDelayed)[0], (*s.aDelayed)[1], (*s.bDelayed)[0], (*s.bDelayed)[1]};
  int n = 0;
  for (; n + 2 <= frames; n += 2) {
    Lanes fromA, fromB;
    LoadAt(upA + 2 * n, fromA);
    LoadAt(upB + 2 * n, fromB);
    Lanes first = __builtin_shufflevector(fromA, fromB, 1, 0, 5, 4);
    Lanes second = __builtin_shufflevector(fromA, fromB, 3, 2, 7, 6);
    RunLanes<Steps>(a, h, first);
    RunLanes<Steps>(a, h, second);
    const Lanes even = __builtin_shufflevector(first, second, 0, 4, 2, 6);
    const Lanes odd = __builtin_shufflevector(first, second, 1, 5, 3, 7);
    StoreAt(filteredA + n, HalfLanes(__builtin_shufflevector(pending, pending, 0, 1)));
    StoreAt(filteredB + n, HalfLanes(__builtin_shufflevector(pending, pending, 2, 3)));
    // {A[n], A[n + 1], B[n], B[n + 1]}
    pending = half * (even + odd);
  }
  for (; n < frames; ++n) {
    Lanes y = Lanes{upA[2 * n + 1], upA[2 * n], upB[2 * n + 1], upB[2 * n]};
    RunLanes<Steps>(a, h, y);
    filteredA[n] = pending[0];
    filteredB[n] = pending[2];
    pending = Lanes{pending[1], 0.5 * (y[0] + y[1]), pending[3], 0.5 * (y[2] + y[3])};
  }
  StorePair(h, s);
  *s.aDelayed = {pending[0], pending[1]};
  *s.bDelayed = {pending[2], pending[3]};
}

// Up: interpolate (in: host samples, out: 2x samples); otherwise decimate
// (in: 2x samples, out: filtered host samples).
template <bool Up, typename Steps>
inline __attribute__((always_inline)) void PairBody(const PairCoefficients& c, const PairState& s, const double* inA,
                                                    const double* inB, double* outA, double* outB, int frames) {
  if constexpr (Up) {
    InterpolatePairBody<Steps>(c, s, inA, inB, outA, outB, frames);
  } else {
    DecimatePairBody<Steps>(c, s, inA, inB, outA, outB, frames);
  }
}

// One channel's lowpass output, `frames` samples: the delay that brings the
// total to kLatency2x (as the pair kernel's), applied in place, and the
// delay's state (older first) carried to the next call.
inline void DelayTwoSamples(double* samples, int frames, std::array<double, 2>& delayed) {
  const double last = samples[frames - 1];
  const double beforeLast = frames > 1 ? samples[frames - 2] : delayed[1];
  for (int n = frames - 1; n >= 2; --n) samples[n] = samples[n - 2];
  if (frames > 1) samples[1] = delayed[1];
  samples[0] = delayed[0];
  delayed = {beforeLast, last};
}

// A last odd channel alone, a branch at a time, as the pair kernels' lanes.
struct LoneChannel {
  const std::array<double, kSections>* even;
  const std::array<double, kSections>* odd;
  std::array<double, kSections + 1>* evenHistory;
  std::array<double, kSections + 1>* oddHistory;
  std::array<double, 2>* delayed = nullptr; // decimating
};

template <bool Up, typename Steps>
inline __attribute__((always_inline)) void LoneBody(const LoneChannel& c, const double* in, double* out, int frames) {
  if constexpr (Up) {
    for (int n = 0; n < frames; ++n) {
      out[2 * n] = RunBranch<Steps>(*c.even, *c.evenHistory, in[n]);
      out[2 * n + 1] = RunBranch<Steps>(*c.odd, *c.oddHistory, in[n]);
    }
  } else {
    for (int n = 0; n < frames; ++n) {
      out[n] = 0.5 * (RunBranch<Steps>(*c.even, *c.evenHistory, in[2 * n + 1]) +
                      RunBranch<Steps>(*c.odd, *c.oddHistory, in[2 * n]));
    }
    DelayTwoSamples(out, frames, *c.delayed);
  }
}

// The kernels of each set. Up: interpolate (PairBody, LoneBody); otherwise
// decimate.
template <bool Up>
void RunPairPlain(const PairCoefficients& c, const PairState& s, const double* inA, const double* inB, double* outA,
                  double* outB, int frames);
template <bool Up> void RunLonePlain(const LoneChannel& c, const double* in, double* out, int frames);
#if ZC_X86_OVERSAMPLER_KERNELS
template <bool Up>
void RunPairAvx(const PairCoefficients& c, const PairState& s, const double* inA, const double* inB, double* outA,
                double* outB, int frames);
// Fused multiply-adds (FusedSteps).
template <bool Up>
void RunPairAvx2Fma(const PairCoefficients& c, const PairState& s, const double* inA, const double* inB, double* outA,
                    double* outB, int frames);
template <bool Up> void RunLoneAvx2Fma(const LoneChannel& c, const double* in, double* out, int frames);
#endif

} // namespace iplug::oversampler_kernels
