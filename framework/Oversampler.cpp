#include "framework/Oversampler.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace iplug {

namespace {

// Half of the transition band of the half-band lowpass, as a fraction of the
// 2x rate: the band is flat to -0.1 dB up to 0.246 of the 2x rate (21.7 kHz
// at 88.2 kHz) and rejects at least 92 dB from 0.2655 on (23.4 kHz), so every
// image or alias of content below 20 kHz at 44.1 kHz and above is removed.
// Its low-frequency group delay, 3.4 samples of the 2x rate per filter, plus
// the decimator's phase and output delay below, makes the 5 host samples.
constexpr double kTransitionWidth = 0.0155;

// Values of state below this (-400 dB) are set to zero so that decaying
// filters stop at exact silence instead of running into denormals.
constexpr double kFlushBelow = 1e-20;

// Longest run between two flushes; short enough that a state just above
// kFlushBelow cannot decay to a denormal within it.
constexpr int kFlushInterval = 1024;

// Coefficients a_i, ascending, of an odd-order elliptic half-band lowpass
// H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2 whose branches are cascades of
// (a_i + z^-2) / (1 + a_i z^-2). The passband and stopband edges sit at
// 0.25 -/+ transitionWidth of the sample rate. Closed form of the elliptic
// design: the selectivity k and its nome q give the pole radii through the
// theta-function series (which converge after a few terms for any useful q).
template <std::size_t N>
std::array<double, N> DesignHalfBand(double transitionWidth) {
  const double pi = std::numbers::pi;
  const double k = std::pow(std::tan(pi * (0.25 - transitionWidth)), 2.0);
  const double kRoot = std::pow(1.0 - k * k, 0.25);
  const double e = 0.5 * (1.0 - kRoot) / (1.0 + kRoot);
  const double q = e + 2.0 * std::pow(e, 5.0) + 15.0 * std::pow(e, 9.0) + 150.0 * std::pow(e, 13.0);
  const double order = 2.0 * static_cast<double>(N) + 1.0;

  std::array<double, N> coefficients{};
  for (std::size_t i = 0; i < N; ++i) {
    const double c = static_cast<double>(i + 1);
    double numerator = 0.0;
    double denominator = 0.0;
    for (int m = 0; m < 12; ++m) {
      const double sign = (m % 2 == 0) ? 1.0 : -1.0;
      const double md = static_cast<double>(m);
      numerator += sign * std::pow(q, md * (md + 1.0)) * std::sin((2.0 * md + 1.0) * c * pi / order);
      if (m > 0) denominator += sign * std::pow(q, md * md) * std::cos(2.0 * md * c * pi / order);
    }
    const double w = 2.0 * std::pow(q, 0.25) * numerator / (1.0 + 2.0 * denominator);
    const double w2 = w * w;
    const double x = std::sqrt((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
    coefficients[i] = (1.0 - x) / (1.0 + x);
  }
  return coefficients;
}

// One sample through a branch: first-order allpass sections
// y[n] = a (x[n] - y[n-1]) + x[n-1], one after another. A section's previous
// output is the next section's previous input, so they share history slots.
template <std::size_t S>
inline double RunBranch(const std::array<double, S>& a, std::array<double, S + 1>& history, double x) {
  for (std::size_t i = 0; i < S; ++i) {
    const double y = a[i] * (x - history[i + 1]) + history[i];
    history[i] = x;
    x = y;
  }
  history[S] = x;
  return x;
}

template <std::size_t S>
void Flush(std::array<double, S>& values) {
  for (double& v : values)
    if (std::abs(v) < kFlushBelow) v = 0.0;
}

void Flush(double& value) {
  if (std::abs(value) < kFlushBelow) value = 0.0;
}

}  // namespace

Oversampler::Oversampler(Factor initialFactor, bool processBlocks, int nInChannels, int nOutChannels)
    : factor(initialFactor),
      blockProcessing(processBlocks),
      inChannelCount(std::max(nInChannels, 1)),
      outChannelCount(std::max(nOutChannels, 1)),
      interpolators(static_cast<std::size_t>(inChannelCount)),
      decimators(static_cast<std::size_t>(outChannelCount)),
      firstHalfIn(static_cast<std::size_t>(inChannelCount)),
      firstHalfOut(static_cast<std::size_t>(outChannelCount)),
      secondHalfIn(static_cast<std::size_t>(inChannelCount)),
      secondHalfOut(static_cast<std::size_t>(outChannelCount)) {
  const auto coefficients = DesignHalfBand<kCoefficientCount>(kTransitionWidth);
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
  upsampled.assign(upFrames * static_cast<std::size_t>(inChannelCount), 0.0);
  toDownsample.assign(upFrames * static_cast<std::size_t>(outChannelCount), 0.0);
  ClearHistory();
}

void Oversampler::ClearHistory() {
  std::fill(interpolators.begin(), interpolators.end(), InterpolatorState{});
  std::fill(decimators.begin(), decimators.end(), DecimatorState{});
}

void Oversampler::PointAtCallerFrames(double** inputs, double** outputs, int nInChans,
                                      int nOutChans, int start) {
  for (int c = 0; c < inChannelCount; ++c)
    firstHalfIn[static_cast<std::size_t>(c)] = c < nInChans ? inputs[c] + start : nullptr;
  for (int c = 0; c < outChannelCount; ++c)
    firstHalfOut[static_cast<std::size_t>(c)] = c < nOutChans ? outputs[c] + start : nullptr;
}

void Oversampler::Upsample(double** inputs, int nInChans, int start, int frames) {
  const std::size_t stride = 2 * static_cast<std::size_t>(blockSize);
  const std::size_t half = static_cast<std::size_t>(frames);
  for (int c = 0; c < inChannelCount; ++c) {
    double* up = upsampled.data() + stride * static_cast<std::size_t>(c);
    firstHalfIn[static_cast<std::size_t>(c)] = up;
    secondHalfIn[static_cast<std::size_t>(c)] = up + half;
    if (c >= nInChans) {
      std::fill(up, up + 2 * half, 0.0);
      continue;
    }
    // Each host sample yields two: the branches are the two polyphase
    // components of the lowpass, whose gain of 2 restores the level that
    // inserting zeros would halve.
    InterpolatorState& state = interpolators[static_cast<std::size_t>(c)];
    const double* in = inputs[c] + start;
    for (int done = 0; done < frames;) {
      const int end = std::min(frames, done + kFlushInterval);
      for (int n = done; n < end; ++n) {
        up[2 * n] = RunBranch(evenCoefficients, state.even, in[n]);
        up[2 * n + 1] = RunBranch(oddCoefficients, state.odd, in[n]);
      }
      Flush(state.even);
      Flush(state.odd);
      done = end;
    }
  }
  for (int c = 0; c < outChannelCount; ++c) {
    double* out = toDownsample.data() + stride * static_cast<std::size_t>(c);
    std::fill(out, out + 2 * half, 0.0);
    firstHalfOut[static_cast<std::size_t>(c)] = out;
    secondHalfOut[static_cast<std::size_t>(c)] = out + half;
  }
}

void Oversampler::Downsample(double** outputs, int nOutChans, int start, int frames) {
  const std::size_t stride = 2 * static_cast<std::size_t>(blockSize);
  for (int c = 0; c < nOutChans; ++c) {
    double* out = outputs[c] + start;
    if (c >= outChannelCount) {
      std::fill(out, out + frames, 0.0);
      continue;
    }
    // The lowpass output at the odd 2x instants: the even branch takes the
    // odd samples and the odd branch the even ones of the same host period.
    DecimatorState& state = decimators[static_cast<std::size_t>(c)];
    const double* up = toDownsample.data() + stride * static_cast<std::size_t>(c);
    for (int done = 0; done < frames;) {
      const int end = std::min(frames, done + kFlushInterval);
      for (int n = done; n < end; ++n) {
        const double y = 0.5 * (RunBranch(evenCoefficients, state.even, up[2 * n + 1]) +
                                RunBranch(oddCoefficients, state.odd, up[2 * n]));
        out[n] = state.delayed2;
        state.delayed2 = state.delayed1;
        state.delayed1 = y;
      }
      Flush(state.even);
      Flush(state.odd);
      Flush(state.delayed1);
      Flush(state.delayed2);
      done = end;
    }
  }
}

}  // namespace iplug
