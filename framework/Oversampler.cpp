#include "framework/Oversampler.h"

#include "framework/HalfBand.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace iplug {

namespace {

// Values of state below this (-400 dB) are set to zero so that decaying
// filters stop at exact silence instead of running into denormals.
constexpr double kFlushBelow = 1e-20;

// Longest run between two flushes; short enough that a state just above
// kFlushBelow cannot decay to a denormal within it.
constexpr int kFlushInterval = 1024;

// The arithmetic of one first-order allpass section,
// y[n] = a x[n] + x[n-1] - a y[n-1], in one of two forms. Each form is written
// so that only one step (fused) or a multiply and a subtract (separate) wait
// on the section's previous output, which bounds the speed of every section;
// the form a (x[n] - y[n-1]) + x[n-1] would put three steps there. The two
// forms round differently (either stays within a few ulps of exact
// arithmetic). Every kernel of one form gives the same samples: the separate
// form runs on every processor (the file is built with -ffp-contract=off, so
// no compiler fuses it), the fused one where the processor has FMA.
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
// Not always_inline: the kernels that use it are built for FMA and flatten
// every call into themselves, which the target check allows only there.
struct FusedSteps {
  __attribute__((target("avx2,fma"))) static inline void Section(const Lanes& a, Lanes& x, const Lanes& previousIn,
                                                                 const Lanes& previousOut) {
    x = _mm256_fnmadd_pd(a, previousOut, _mm256_fmadd_pd(a, x, previousIn));
  }
  __attribute__((target("avx2,fma"))) static inline void Section(const double& a, double& x, const double& previousIn,
                                                                 const double& previousOut) {
    const __m128d av = _mm_set_sd(a);
    x = _mm_cvtsd_f64(
        _mm_fnmadd_sd(av, _mm_set_sd(previousOut), _mm_fmadd_sd(av, _mm_set_sd(x), _mm_set_sd(previousIn))));
  }
};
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

template <std::size_t S> void Flush(std::array<double, S>& values) {
  for (double& v : values)
    if (std::abs(v) < kFlushBelow) v = 0.0;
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

void MakePairCoefficients(const std::array<double, kSections>& even, const std::array<double, kSections>& odd,
                          PairCoefficients& c) {
  for (std::size_t i = 0; i < kSections; ++i) c.a[i] = Lanes{even[i], odd[i], even[i], odd[i]};
}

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
void DelayTwoSamples(double* samples, int frames, std::array<double, 2>& delayed) {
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

// The kernels for each instruction set, chosen per call from what the
// processor has and what a test allows.
std::atomic<Oversampler::Instructions> mostAllowed{Oversampler::Instructions::kAvxFma};

#if ZC_X86_OVERSAMPLER_KERNELS
Oversampler::Instructions ProcessorInstructions() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return Oversampler::Instructions::kAvxFma;
  if (__builtin_cpu_supports("avx")) return Oversampler::Instructions::kAvx;
  return Oversampler::Instructions::kPlain;
}
const Oversampler::Instructions kProcessorHas = ProcessorInstructions();

template <bool Up>
__attribute__((target("avx"), flatten)) void PairAvx(const PairCoefficients& c, const PairState& s, const double* inA,
                                                     const double* inB, double* outA, double* outB, int frames) {
  PairBody<Up, SeparateSteps>(c, s, inA, inB, outA, outB, frames);
}

template <bool Up>
__attribute__((target("avx2,fma"), flatten)) void PairFma(const PairCoefficients& c, const PairState& s,
                                                          const double* inA, const double* inB, double* outA,
                                                          double* outB, int frames) {
  PairBody<Up, FusedSteps>(c, s, inA, inB, outA, outB, frames);
}

template <bool Up>
__attribute__((target("avx2,fma"), flatten)) void LoneFma(const LoneChannel& c, const double* in, double* out,
                                                          int frames) {
  LoneBody<Up, FusedSteps>(c, in, out, frames);
}
#else
const Oversampler::Instructions kProcessorHas = Oversampler::Instructions::kPlain;
#endif

Oversampler::Instructions ChosenInstructions() {
  return std::min(kProcessorHas, mostAllowed.load(std::memory_order_relaxed));
}

template <bool Up>
void RunPair(const PairCoefficients& c, const PairState& s, const double* inA, const double* inB, double* outA,
             double* outB, int frames) {
#if ZC_X86_OVERSAMPLER_KERNELS
  switch (ChosenInstructions()) {
  case Oversampler::Instructions::kAvxFma: PairFma<Up>(c, s, inA, inB, outA, outB, frames); return;
  case Oversampler::Instructions::kAvx: PairAvx<Up>(c, s, inA, inB, outA, outB, frames); return;
  case Oversampler::Instructions::kPlain: break;
  }
#endif
  PairBody<Up, SeparateSteps>(c, s, inA, inB, outA, outB, frames);
}

template <bool Up> void RunLone(const LoneChannel& c, const double* in, double* out, int frames) {
#if ZC_X86_OVERSAMPLER_KERNELS
  if (ChosenInstructions() == Oversampler::Instructions::kAvxFma) {
    LoneFma<Up>(c, in, out, frames);
    return;
  }
#endif
  LoneBody<Up, SeparateSteps>(c, in, out, frames);
}

} // namespace

void Oversampler::LimitInstructions(Instructions most) { mostAllowed.store(most, std::memory_order_relaxed); }

Oversampler::Instructions Oversampler::InstructionsInUse() { return ChosenInstructions(); }

Oversampler::Oversampler(Factor initialFactor, bool processBlocks, int nInChannels, int nOutChannels)
    : factor(initialFactor), blockProcessing(processBlocks), inChannelCount(std::max(nInChannels, 1)),
      outChannelCount(std::max(nOutChannels, 1)), interpolators(static_cast<std::size_t>(inChannelCount)),
      decimators(static_cast<std::size_t>(outChannelCount)), firstHalfIn(static_cast<std::size_t>(inChannelCount)),
      firstHalfOut(static_cast<std::size_t>(outChannelCount)), secondHalfIn(static_cast<std::size_t>(inChannelCount)),
      secondHalfOut(static_cast<std::size_t>(outChannelCount)) {
  const auto coefficients = DesignHalfBand<kCoefficientCount>(kHalfBandTransitionWidth);
  for (int i = 0; i < kSectionsPerBranch; ++i) {
    evenCoefficients[static_cast<std::size_t>(i)] = coefficients[static_cast<std::size_t>(2 * i)];
    oddCoefficients[static_cast<std::size_t>(i)] = coefficients[static_cast<std::size_t>(2 * i + 1)];
  }
  Prepare(kDefaultBlockSize);
}

void Oversampler::SetFactor(Factor newFactor) {
  factor = newFactor;
  Prepare(kDefaultBlockSize);
}

void Oversampler::Reset(int frames) { Prepare(frames < 1 ? kDefaultBlockSize : frames); }

void Oversampler::Prepare(int frames) {
  blockSize = frames;
  // 2x buffers only when they are used (shrinking keeps the allocation).
  const std::size_t upFrames = factor == Factor::k2x ? 2 * static_cast<std::size_t>(blockSize) : 0;
  upsampled.Zero(upFrames * static_cast<std::size_t>(inChannelCount));
  toDownsample.Zero(upFrames * static_cast<std::size_t>(outChannelCount));
  silentUpsampled.assign(static_cast<std::size_t>(inChannelCount), upFrames);
  ClearHistory();
}

void Oversampler::ClearHistory() {
  std::fill(interpolators.begin(), interpolators.end(), InterpolatorState{});
  std::fill(decimators.begin(), decimators.end(), DecimatorState{});
}

void Oversampler::PointAtCallerFrames(double** inputs, double** outputs, int nInChans, int nOutChans, int start) {
  for (int c = 0; c < inChannelCount; ++c)
    firstHalfIn[static_cast<std::size_t>(c)] = c < nInChans ? inputs[c] + start : nullptr;
  for (int c = 0; c < outChannelCount; ++c)
    firstHalfOut[static_cast<std::size_t>(c)] = c < nOutChans ? outputs[c] + start : nullptr;
}

void Oversampler::Upsample(double** inputs, int nInChans, int start, int frames, int sharedOutputs) {
  const std::size_t stride = 2 * static_cast<std::size_t>(blockSize);
  const std::size_t half = static_cast<std::size_t>(frames);
  for (int c = 0; c < inChannelCount; ++c) {
    double* up = upsampled.data() + stride * static_cast<std::size_t>(c);
    firstHalfIn[static_cast<std::size_t>(c)] = up;
    secondHalfIn[static_cast<std::size_t>(c)] = up + half;
    // A channel the caller does not supply is silenced once for as many
    // frames as it must hold, not every block (the callback reads it only).
    std::size_t& silent = silentUpsampled[static_cast<std::size_t>(c)];
    if (c >= nInChans) {
      if (silent < 2 * half) {
        std::fill(up, up + 2 * half, 0.0);
        silent = 2 * half;
      }
    } else {
      silent = 0;
    }
  }
  // Each host sample yields two: the branches are the two polyphase
  // components of the lowpass, whose gain of 2 restores the level that
  // inserting zeros would halve. Channels go in pairs, a last odd one alone.
  const int carried = std::min(inChannelCount, nInChans);
  PairCoefficients pairCoefficients;
  MakePairCoefficients(evenCoefficients, oddCoefficients, pairCoefficients);
  for (int c = 0; c < carried; c += 2) {
    const bool pair = c + 1 < carried;
    InterpolatorState& a = interpolators[static_cast<std::size_t>(c)];
    InterpolatorState& b = interpolators[static_cast<std::size_t>(pair ? c + 1 : c)];
    const double* inA = inputs[c] + start;
    double* upA = upsampled.data() + stride * static_cast<std::size_t>(c);
    for (int done = 0; done < frames;) {
      const int end = std::min(frames, done + kFlushInterval);
      if (pair) {
        RunPair<true>(pairCoefficients, PairState{&a.even, &a.odd, &b.even, &b.odd}, inA + done,
                      inputs[c + 1] + start + done, upA + 2 * done,
                      upsampled.data() + stride * static_cast<std::size_t>(c + 1) + 2 * done, end - done);
        Flush(b.even);
        Flush(b.odd);
      } else {
        RunLone<true>(LoneChannel{&evenCoefficients, &oddCoefficients, &a.even, &a.odd}, inA + done, upA + 2 * done,
                      end - done);
      }
      Flush(a.even);
      Flush(a.odd);
      done = end;
    }
  }
  for (int c = 0; c < outChannelCount; ++c) {
    double* out = nullptr;
    if (c < sharedOutputs) {
      out = upsampled.data() + stride * static_cast<std::size_t>(c);
    } else {
      out = toDownsample.data() + stride * static_cast<std::size_t>(c);
      std::fill(out, out + 2 * half, 0.0);
    }
    firstHalfOut[static_cast<std::size_t>(c)] = out;
    secondHalfOut[static_cast<std::size_t>(c)] = out + half;
  }
}

void Oversampler::Downsample(double** outputs, int nOutChans, int start, int frames) {
  for (int c = outChannelCount; c < nOutChans; ++c) {
    std::fill(outputs[c] + start, outputs[c] + start + frames, 0.0);
  }
  // The lowpass output at the odd 2x instants: the even branch takes the
  // odd samples and the odd branch the even ones of the same host period.
  const int carried = std::min(outChannelCount, nOutChans);
  PairCoefficients pairCoefficients;
  MakePairCoefficients(evenCoefficients, oddCoefficients, pairCoefficients);
  for (int c = 0; c < carried; c += 2) {
    const bool pair = c + 1 < carried;
    DecimatorState& a = decimators[static_cast<std::size_t>(c)];
    DecimatorState& b = decimators[static_cast<std::size_t>(pair ? c + 1 : c)];
    const double* upA = firstHalfOut[static_cast<std::size_t>(c)];
    double* outA = outputs[c] + start;
    for (int done = 0; done < frames;) {
      const int end = std::min(frames, done + kFlushInterval);
      if (pair) {
        const double* upB = firstHalfOut[static_cast<std::size_t>(c + 1)];
        double* outB = outputs[c + 1] + start;
        RunPair<false>(pairCoefficients, PairState{&a.even, &a.odd, &b.even, &b.odd, &a.delayed, &b.delayed},
                       upA + 2 * done, upB + 2 * done, outA + done, outB + done, end - done);
        Flush(b.even);
        Flush(b.odd);
        Flush(b.delayed);
      } else {
        RunLone<false>(LoneChannel{&evenCoefficients, &oddCoefficients, &a.even, &a.odd, &a.delayed}, upA + 2 * done,
                       outA + done, end - done);
      }
      Flush(a.even);
      Flush(a.odd);
      Flush(a.delayed);
      done = end;
    }
  }
}

} // namespace iplug
