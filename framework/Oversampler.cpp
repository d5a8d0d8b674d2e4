#include "framework/Oversampler.h"

#include "framework/HalfBand.h"
#include "framework/OversamplerKernels.h"

#include <cmath>
#include <cstddef>

namespace iplug {

namespace {

using namespace oversampler_kernels;

// Values of state below this (-400 dB) are set to zero so that decaying
// filters stop at exact silence instead of running into denormals.
constexpr double kFlushBelow = 1e-20;

// Longest run between two flushes; short enough that a state just above
// kFlushBelow cannot decay to a denormal within it.
constexpr int kFlushInterval = 1024;

template <std::size_t S> void Flush(std::array<double, S>& values) {
  for (double& v : values)
    if (std::abs(v) < kFlushBelow) v = 0.0;
}

void MakePairCoefficients(const std::array<double, kSections>& even, const std::array<double, kSections>& odd,
                          PairCoefficients& c) {
  for (std::size_t i = 0; i < kSections; ++i) c.a[i] = Lanes{even[i], odd[i], even[i], odd[i]};
}

// A lone channel has no AVX kernel of its own: there it runs the plain one.
constexpr Dsp::IsaSet kLoneIsas{Dsp::Isa::Plain, Dsp::Isa::Avx2Fma};

template <bool Up>
void RunPair(const PairCoefficients& c, const PairState& s, const double* inA, const double* inB, double* outA,
             double* outB, int frames) {
#if ZC_X86_OVERSAMPLER_KERNELS
  switch (Dsp::ChooseIsa(Oversampler::kKernelIsas)) {
  case Dsp::Isa::Avx2Fma: RunPairAvx2Fma<Up>(c, s, inA, inB, outA, outB, frames); return;
  case Dsp::Isa::Avx: RunPairAvx<Up>(c, s, inA, inB, outA, outB, frames); return;
  case Dsp::Isa::Plain:
  case Dsp::Isa::Avx512: break;
  }
#endif
  RunPairPlain<Up>(c, s, inA, inB, outA, outB, frames);
}

template <bool Up> void RunLone(const LoneChannel& c, const double* in, double* out, int frames) {
#if ZC_X86_OVERSAMPLER_KERNELS
  if (Dsp::ChooseIsa(kLoneIsas) == Dsp::Isa::Avx2Fma) {
    RunLoneAvx2Fma<Up>(c, in, out, frames);
    return;
  }
#endif
  RunLonePlain<Up>(c, in, out, frames);
}

} // namespace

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
