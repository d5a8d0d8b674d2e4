#include "framework/Oversampler.h"
#include "framework/HalfBand.h"

#include "tests/AllocationCounter.h"
#include "tests/IsaTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using iplug::Oversampler;
using Factor = Oversampler::Factor;

constexpr double kPi = std::numbers::pi;

// One test per build of the filter's kernels (tests/IsaTest.h).
class OversamplerOnEachBuild : public zc_test::IsaTest {};

std::vector<double> Sine(int frames, double cyclesPerSample, double amplitude = 1.0) {
  std::vector<double> s(static_cast<std::size_t>(frames));
  for (int n = 0; n < frames; ++n)
    s[static_cast<std::size_t>(n)] = amplitude * std::sin(2.0 * kPi * cyclesPerSample * n);
  return s;
}

std::vector<double> Noise(int frames, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> s(static_cast<std::size_t>(frames));
  for (double& v : s) v = dist(rng);
  return s;
}

// Noise through a windowed-sinc lowpass with its corner at `cutoff` (cycles
// per sample); the filter's own delay is removed, so the result lines up
// with nothing but itself.
std::vector<double> BandLimitedNoise(int frames, double cutoff, unsigned seed) {
  constexpr int kHalf = 128;
  std::vector<double> taps(2 * kHalf + 1);
  for (int i = -kHalf; i <= kHalf; ++i) {
    const double sinc = i == 0 ? 2.0 * cutoff : std::sin(2.0 * kPi * cutoff * i) / (kPi * i);
    const double window = 0.5 + 0.5 * std::cos(kPi * i / kHalf);
    taps[static_cast<std::size_t>(i + kHalf)] = sinc * window;
  }
  const std::vector<double> white = Noise(frames + 2 * kHalf, seed);
  std::vector<double> out(static_cast<std::size_t>(frames));
  for (int n = 0; n < frames; ++n) {
    double acc = 0.0;
    for (std::size_t t = 0; t < taps.size(); ++t) acc += taps[t] * white[static_cast<std::size_t>(n) + t];
    out[static_cast<std::size_t>(n)] = acc;
  }
  return out;
}

// Amplitude of the component at `cyclesPerSample` in s[from, from + length);
// exact when the window holds whole cycles of every component.
double AmplitudeAt(const std::vector<double>& s, int from, int length, double cyclesPerSample) {
  double re = 0.0;
  double im = 0.0;
  for (int n = 0; n < length; ++n) {
    const double phase = 2.0 * kPi * cyclesPerSample * n;
    re += s[static_cast<std::size_t>(from + n)] * std::cos(phase);
    im += s[static_cast<std::size_t>(from + n)] * std::sin(phase);
  }
  return 2.0 * std::hypot(re, im) / length;
}

double Db(double linear) { return 20.0 * std::log10(linear); }

// Runs a one-channel signal through `os` in blocks of `block` frames with a
// callback that copies its input to its output.
std::vector<double> RunCopy(Oversampler& os, const std::vector<double>& input, int block) {
  std::vector<double> in = input;
  std::vector<double> out(in.size(), 0.0);
  const int total = static_cast<int>(in.size());
  for (int start = 0; start < total; start += block) {
    double* ins[] = {in.data() + start};
    double* outs[] = {out.data() + start};
    os.Process(ins, outs, std::min(block, total - start), 1, 1,
               [](double** i, double** o, int n) { std::copy(i[0], i[0] + n, o[0]); });
  }
  return out;
}

// Runs signals of one length, one per channel, through `os` in blocks of
// `block` frames with `callback`; returns the outputs.
template <typename Callback>
std::vector<std::vector<double>> RunChannels(Oversampler& os, std::vector<std::vector<double>> in, int block,
                                             Callback&& callback) {
  const int channels = static_cast<int>(in.size());
  const int total = static_cast<int>(in.front().size());
  std::vector<std::vector<double>> out(in.size(), std::vector<double>(in.front().size()));
  std::vector<double*> ins(in.size()), outs(in.size());
  for (int start = 0; start < total; start += block) {
    for (std::size_t c = 0; c < in.size(); ++c) {
      ins[c] = in[c].data() + start;
      outs[c] = out[c].data() + start;
    }
    os.Process(ins.data(), outs.data(), std::min(block, total - start), channels, channels, callback);
  }
  return out;
}

TEST(Oversampler, ReportsLatencyOfTheFactorInForce) {
  Oversampler os(Factor::k1x, true, 4, 2);
  EXPECT_EQ(os.GetLatency(), 0);
  EXPECT_EQ(os.GetBlockSize(), 512);
  os.SetFactor(Factor::k2x);
  EXPECT_EQ(os.GetLatency(), 5);
  os.Reset(64);
  EXPECT_EQ(os.GetLatency(), 5);
  EXPECT_EQ(os.GetBlockSize(), 64);
  os.SetFactor(Factor::k1x);
  EXPECT_EQ(os.GetLatency(), 0);
  EXPECT_EQ(os.GetBlockSize(), 512);
  os.Reset(0); // no usable size: back to the default
  EXPECT_EQ(os.GetBlockSize(), 512);
}

TEST(Oversampler, At1xTheCallbackWorksOnTheCallersBuffers) {
  Oversampler os(Factor::k1x, true, 4, 2);
  std::vector<double> a = Noise(300, 1), b = Noise(300, 2), outL(300), outR(300);
  double* ins[] = {a.data(), b.data()};
  double* outs[] = {outL.data(), outR.data()};
  int calls = 0;
  os.Process(ins, outs, 300, 2, 2, [&](double** i, double** o, int n) {
    ++calls;
    EXPECT_EQ(i, ins);
    EXPECT_EQ(o, outs);
    EXPECT_EQ(n, 300);
  });
  EXPECT_EQ(calls, 1);
}

// A passthrough callback at 2x must give the input back delayed by the
// reported latency, measured by cross-correlation of low-band noise.
TEST(Oversampler, At2xPassthroughIsTheInputDelayedByTheLatency) {
  Oversampler os(Factor::k2x, true, 1, 1);
  constexpr int kFrames = 16384;
  // 2 kHz at 48 kHz.
  const std::vector<double> x = BandLimitedNoise(kFrames, 2000.0 / 48000.0, 7);
  const std::vector<double> y = RunCopy(os, x, 512);

  auto correlation = [&](int lag) {
    double acc = 0.0;
    for (int n = 1000; n < kFrames - 1000; ++n)
      acc += y[static_cast<std::size_t>(n)] * x[static_cast<std::size_t>(n - lag)];
    return acc;
  };
  int best = 0;
  for (int lag = 1; lag <= 20; ++lag)
    if (correlation(lag) > correlation(best)) best = lag;
  const double before = correlation(best - 1), at = correlation(best), after = correlation(best + 1);
  const double delay = best + 0.5 * (before - after) / (before - 2.0 * at + after);
  EXPECT_NEAR(delay, os.GetLatency(), 0.15);

  // Sample by sample the output follows the input delayed by 5 closely.
  double error = 0.0, energy = 0.0;
  for (int n = 1000; n < kFrames; ++n) {
    const double d = y[static_cast<std::size_t>(n)] - x[static_cast<std::size_t>(n - 5)];
    error += d * d;
    energy += x[static_cast<std::size_t>(n - 5)] * x[static_cast<std::size_t>(n - 5)];
  }
  EXPECT_LT(10.0 * std::log10(error / energy), -30.0);
}

// The 2x round trip (a callback that copies) worked out one section at a time
// from the same coefficients, in the sections' textbook form
// y = a (x - y[n-1]) + x[n-1], at the precision of T.
template <typename T> std::vector<T> ModelRoundTrip(const std::vector<double>& input) {
  const auto coefficients = iplug::DesignHalfBand<8>(iplug::kHalfBandTransitionWidth);
  struct Branch {
    std::array<double, 4> a;
    std::array<T, 5> history{};
    T Run(T x) {
      for (std::size_t i = 0; i < 4; ++i) {
        const T y = static_cast<T>(a[i]) * (x - history[i + 1]) + history[i];
        history[i] = x;
        x = y;
      }
      history[4] = x;
      return x;
    }
  };
  const std::array<double, 4> even{coefficients[0], coefficients[2], coefficients[4], coefficients[6]};
  const std::array<double, 4> odd{coefficients[1], coefficients[3], coefficients[5], coefficients[7]};
  Branch upEven{even}, upOdd{odd}, downEven{even}, downOdd{odd};
  std::vector<T> out(input.size() + 2, T(0));
  for (std::size_t n = 0; n < input.size(); ++n) {
    const T x = static_cast<T>(input[n]);
    const T up0 = upEven.Run(x);
    const T up1 = upOdd.Run(x);
    out[n + 2] = T(0.5) * (downEven.Run(up1) + downOdd.Run(up0)); // and the two samples' delay
  }
  out.resize(input.size());
  return out;
}

// The arithmetic is ordered for speed, not as the textbook writes a section,
// and fused where the processor can: that changes only the rounding. With
// every set of kernels the round trip stays within a few ulps of the same
// filter in long double, and of the textbook form in double.
TEST_P(OversamplerOnEachBuild, RoundTripMatchesTheFilterInHigherPrecision) {
  // One channel: it has no AVX kernel of its own and runs the plain one.
  if (GetParam() == Dsp::Isa::Avx) ExpectWidestRan(Dsp::Isa::Plain);
  constexpr int kFrames = 16384;
  const std::vector<double> x = Noise(kFrames, 11);
  const std::vector<long double> exact = ModelRoundTrip<long double>(x);
  const std::vector<double> textbook = ModelRoundTrip<double>(x);

  Oversampler os(Factor::k2x, true, 1, 1);
  const std::vector<double> y = RunCopy(os, x, 512);
  auto compare = [&](auto reference, const char* what) {
    SCOPED_TRACE(what);
    long double error = 0.0L, energy = 0.0L, worst = 0.0L;
    for (std::size_t n = 0; n < y.size(); ++n) {
      const long double d = static_cast<long double>(y[n]) - static_cast<long double>(reference[n]);
      error += d * d;
      energy += static_cast<long double>(reference[n]) * static_cast<long double>(reference[n]);
      worst = std::max(worst, std::abs(d));
    }
    const double relativeDb = 10.0 * std::log10(static_cast<double>(error / energy));
    EXPECT_LT(relativeDb, -295.0);
    EXPECT_LT(static_cast<double>(worst), 8.0 * std::numeric_limits<double>::epsilon());
  };
  compare(exact, "long double");
  compare(textbook, "textbook form in double");
}

// Passband of up- plus downsampling at 44.1 kHz, the lowest host rate that
// runs at 2x: flat within 0.1 dB up to 20 kHz.
TEST(Oversampler, At2xPassbandIsFlatTo20kHz) {
  constexpr int kWindow = 4096;
  constexpr double kRate = 44100.0;
  for (double hz : {30.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 20000.0}) {
    SCOPED_TRACE(hz);
    const double bin = std::round(hz / kRate * kWindow) / kWindow;
    Oversampler os(Factor::k2x, true, 1, 1);
    const std::vector<double> y = RunCopy(os, Sine(kWindow + 2048, bin), 512);
    EXPECT_NEAR(Db(AmplitudeAt(y, 2048, kWindow, bin)), 0.0, 0.1);
  }
}

// Upsampling a host-rate sine: the 2x signal the callback sees keeps the sine
// and carries its image at (host rate - f) at least 90 dB down.
TEST(Oversampler, UpsamplingRejectsImages) {
  constexpr int kHostWindow = 4096;
  constexpr double kRate = 44100.0;
  for (double hz : {100.0, 5000.0, 12000.0, 17000.0, 20000.0}) {
    SCOPED_TRACE(hz);
    const int k = static_cast<int>(std::round(hz / kRate * kHostWindow));
    Oversampler os(Factor::k2x, true, 1, 1);
    std::vector<double> in = Sine(kHostWindow + 2048, static_cast<double>(k) / kHostWindow);
    std::vector<double> out(in.size());
    std::vector<double> upsampled;
    double* ins[] = {in.data()};
    double* outs[] = {out.data()};
    os.Process(ins, outs, static_cast<int>(in.size()), 1, 1,
               [&](double** i, double**, int n) { upsampled.insert(upsampled.end(), i[0], i[0] + n); });
    ASSERT_EQ(upsampled.size(), 2 * in.size());
    // In the 2x window of 8192 samples the sine sits on bin k, its image on 4096 - k.
    const double wanted = AmplitudeAt(upsampled, 4096, 2 * kHostWindow, k / 8192.0);
    const double image = AmplitudeAt(upsampled, 4096, 2 * kHostWindow, (4096 - k) / 8192.0);
    EXPECT_NEAR(Db(wanted), 0.0, 0.1);
    EXPECT_LT(Db(image), -90.0);
  }
}

// Content the callback makes above what the host rate can carry must not fold
// back into the output: a 2x-rate sine in the stopband comes out at least
// 90 dB down.
TEST(Oversampler, DownsamplingRejectsAliases) {
  constexpr double kUpRate = 88200.0;
  for (double hz : {24100.0, 26000.0, 30000.0, 37000.0, 44000.0}) {
    SCOPED_TRACE(hz);
    Oversampler os(Factor::k2x, true, 1, 1);
    std::vector<double> in(8192, 0.0), out(8192, 0.0);
    double* ins[] = {in.data()};
    double* outs[] = {out.data()};
    long long t = 0;
    os.Process(ins, outs, 8192, 1, 1, [&](double**, double** o, int n) {
      for (int i = 0; i < n; ++i, ++t) o[0][i] = std::sin(2.0 * kPi * hz / kUpRate * static_cast<double>(t));
    });
    double energy = 0.0;
    for (std::size_t n = 2048; n < out.size(); ++n) energy += out[n] * out[n];
    const double rms = std::sqrt(energy / static_cast<double>(out.size() - 2048));
    EXPECT_LT(Db(rms * std::numbers::sqrt2), -90.0);
  }
}

struct FramingCase {
  Factor factor;
  bool blockProcessing;
  int preparedFrames;
  int blockFrames;
  std::vector<int> expectedCalls;
};

// What the callback is handed per host block: how many calls, how many
// frames each; never more than the prepared size.
TEST(Oversampler, SplitsBlocksIntoCallsOfAtMostThePreparedSize) {
  const std::vector<FramingCase> cases = {
      {Factor::k1x, true, 512, 0, {}},
      {Factor::k1x, true, 512, 1, {1}},
      {Factor::k1x, true, 512, 333, {333}},
      {Factor::k1x, true, 512, 1100, {512, 512, 76}},
      {Factor::k2x, true, 512, 0, {}},
      {Factor::k2x, true, 512, 1, {1, 1}},
      {Factor::k2x, true, 512, 511, {511, 511}},
      {Factor::k2x, true, 512, 512, {512, 512}},
      {Factor::k2x, true, 512, 513, {512, 512, 1, 1}},
      {Factor::k2x, true, 64, 150, {64, 64, 64, 64, 22, 22}},
      {Factor::k2x, true, 2048, 2048, {2048, 2048}},
      {Factor::k1x, false, 512, 3, {1, 1, 1}},
      {Factor::k2x, false, 512, 3, {1, 1, 1, 1, 1, 1}},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << static_cast<int>(c.factor) << " block processing "
                                    << c.blockProcessing << " prepared " << c.preparedFrames << " block "
                                    << c.blockFrames);
    Oversampler os(c.factor, c.blockProcessing, 4, 2);
    os.Reset(c.preparedFrames);
    std::vector<std::vector<double>> ins(4, std::vector<double>(4096, 0.25));
    std::vector<std::vector<double>> outs(2, std::vector<double>(4096, 0.0));
    double* inPtrs[] = {ins[0].data(), ins[1].data(), ins[2].data(), ins[3].data()};
    double* outPtrs[] = {outs[0].data(), outs[1].data()};
    std::vector<int> calls;
    os.Process(inPtrs, outPtrs, c.blockFrames, 4, 2, [&](double** i, double** o, int n) {
      calls.push_back(n);
      // Every frame handed over can be read and written.
      for (int ch = 0; ch < 2; ++ch)
        for (int f = 0; f < n; ++f) o[ch][f] = i[ch][f];
    });
    EXPECT_EQ(calls, c.expectedCalls);
  }
}

// Splitting a long block must give exactly what the same audio gives in
// small host blocks: history carries across pieces, frames are neither
// skipped nor repeated, at 1x and at 2x.
TEST(Oversampler, LongBlocksMatchTheSameAudioInSmallBlocks) {
  const std::vector<double> x = Noise(3000, 3);
  for (Factor factor : {Factor::k1x, Factor::k2x}) {
    SCOPED_TRACE(static_cast<int>(factor));
    Oversampler reference(factor, true, 1, 1);
    const std::vector<double> expected = RunCopy(reference, x, 100);
    for (int block : {1, 7, 256, 3000}) {
      SCOPED_TRACE(block);
      Oversampler os(factor, true, 1, 1);
      os.Reset(100);
      const std::vector<double> got = RunCopy(os, x, block);
      for (std::size_t n = 0; n < x.size(); ++n) ASSERT_NEAR(got[n], expected[n], 1e-12) << n;
    }
  }
}

// Channels are filtered two at a time (one register for both branches of two
// channels) and a last odd channel alone: every channel must come out as it
// does from an oversampler that carries that channel alone, to the bit, in
// blocks of any size, through the flush of decaying states, with a callback
// that treats each channel differently; with every set of kernels.
TEST_P(OversamplerOnEachBuild, ChannelsTogetherEqualEachChannelAlone) {
  const int total = 6000;
  // Noise, then a tone, then silence long enough for the states to flush.
  auto signal = [&](unsigned seed) {
    std::vector<double> x = Noise(total, seed);
    const std::vector<double> tone = Sine(total, 0.37, 0.5);
    for (int n = 2000; n < 3000; ++n) x[static_cast<std::size_t>(n)] = tone[static_cast<std::size_t>(n)];
    for (int n = 3000; n < total; ++n) x[static_cast<std::size_t>(n)] = 0.0;
    return x;
  };
  auto callback = [](int firstChannel) {
    return [firstChannel](double** in, double** out, int n, int channels) {
      for (int c = 0; c < channels; ++c) {
        const double gain = 0.5 * (firstChannel + c + 1);
        for (int i = 0; i < n; ++i) out[c][i] = gain * in[c][i] + 0.1 * in[c][i] * in[c][i];
      }
    };
  };
  for (int channels : {2, 3, 4}) {
    std::vector<std::vector<double>> inputs;
    for (int c = 0; c < channels; ++c) inputs.push_back(signal(static_cast<unsigned>(10 + c)));
    for (int block : {1, 5, 512, 1500, total}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, " << block << "-frame blocks");
      Oversampler together(Factor::k2x, true, channels, channels);
      together.Reset(1500);
      const std::vector<std::vector<double>> out =
          RunChannels(together, inputs, block, [&](double** i, double** o, int n) { callback(0)(i, o, n, channels); });
      for (int c = 0; c < channels; ++c) {
        Oversampler alone(Factor::k2x, true, 1, 1);
        alone.Reset(1500);
        std::vector<double> single = inputs[static_cast<std::size_t>(c)];
        std::vector<double> expected(total);
        for (int start = 0; start < total; start += block) {
          double* i1[] = {single.data() + start};
          double* o1[] = {expected.data() + start};
          alone.Process(i1, o1, std::min(block, total - start), 1, 1,
                        [&](double** i, double** o, int n) { callback(c)(i, o, n, 1); });
        }
        ASSERT_EQ(out[static_cast<std::size_t>(c)], expected) << "channel " << c;
      }
    }
  }
}

// The kernels for processors without AVX give the very samples of the AVX
// ones, in both directions: what the callback sees and what comes out. The
// fused kernels round differently, by no more than a few ulps of the signal.
TEST_P(OversamplerOnEachBuild, KernelsOfEachInstructionSetAgree) {
  const Dsp::Isa set = GetParam();
  const int total = 3000;
  for (int channels : {2, 3}) {
    std::vector<std::vector<double>> inputs;
    for (int c = 0; c < channels; ++c) inputs.push_back(Noise(total, static_cast<unsigned>(20 + c)));
    for (int block : {1, 5, 512, 1500}) {
      auto run = [&] {
        Oversampler os(Factor::k2x, true, channels, channels);
        os.Reset(1500);
        std::vector<double> seen;
        std::vector<std::vector<double>> out = RunChannels(os, inputs, block, [&](double** i, double** o, int n) {
          for (int c = 0; c < channels; ++c) {
            seen.insert(seen.end(), i[c], i[c] + n);
            for (int f = 0; f < n; ++f) o[c][f] = 0.5 * i[c][f];
          }
        });
        out.push_back(seen);
        return out;
      };
      const auto plain = [&] {
        Dsp::IsaLimit plainOnly(Dsp::Isa::Plain);
        return run();
      }();
      SCOPED_TRACE(testing::Message() << Dsp::IsaName(set) << ", " << channels << " channels, " << block
                                      << "-frame blocks");
      const auto got = run();
      if (set != Dsp::Isa::Avx2Fma) {
        EXPECT_EQ(got, plain);
        continue;
      }
      ASSERT_EQ(got.size(), plain.size());
      double worst = 0.0;
      bool differs = false;
      for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k].size(), plain[k].size());
        for (std::size_t n = 0; n < got[k].size(); ++n) {
          worst = std::max(worst, std::abs(got[k][n] - plain[k][n]));
          differs = differs || got[k][n] != plain[k][n];
        }
      }
      EXPECT_LT(worst, 8.0 * std::numeric_limits<double>::epsilon());
      // Fused: the kernels really ran (plain ones would be identical).
      EXPECT_TRUE(differs);
    }
  }
}

ZC_INSTANTIATE_ISA_TEST(OversamplerOnEachBuild, Oversampler::kKernelIsas);

TEST(Oversampler, ProcessesInPlace) {
  const std::vector<double> x = Noise(1500, 4);
  Oversampler separate(Factor::k2x, true, 1, 1);
  const std::vector<double> expected = RunCopy(separate, x, 1500);

  Oversampler inPlace(Factor::k2x, true, 1, 1);
  std::vector<double> buffer = x;
  double* ptrs[] = {buffer.data()};
  inPlace.Process(ptrs, ptrs, 1500, 1, 1, [](double** i, double** o, int n) { std::copy(i[0], i[0] + n, o[0]); });
  EXPECT_EQ(buffer, expected);
}

// Channels the caller does not supply read as silence in the callback, output
// channels the callback leaves alone come out silent, and caller outputs
// beyond the configured count are silenced rather than left stale.
TEST(Oversampler, At2xMissingChannelsAreSilent) {
  Oversampler os(Factor::k2x, true, 4, 2);
  std::vector<double> l = Noise(256, 5), r = Noise(256, 6);
  std::vector<double> out0(256, 9.0), out1(256, 9.0), out2(256, 9.0);
  double* ins[] = {l.data(), r.data(), nullptr, nullptr}; // only two supplied
  double* outs[] = {out0.data(), out1.data(), out2.data()};
  bool sideChainSilent = true;
  os.Process(ins, outs, 256, 2, 3, [&](double** i, double** o, int n) {
    for (int f = 0; f < n; ++f) {
      sideChainSilent = sideChainSilent && i[2][f] == 0.0 && i[3][f] == 0.0;
      o[0][f] = i[0][f];
    }
  });
  EXPECT_TRUE(sideChainSilent);
  EXPECT_NE(out0, std::vector<double>(256, 0.0));
  EXPECT_EQ(out1, std::vector<double>(256, 0.0));
  EXPECT_EQ(out2, std::vector<double>(256, 0.0));
}

// A channel that carried audio and then is no longer supplied reads as
// silence over every frame of every later block, whatever the block lengths
// in between (the silence is written once, not every block).
TEST(Oversampler, At2xChannelsNoLongerSuppliedReadAsSilence) {
  Oversampler os(Factor::k2x, true, 4, 2);
  os.Reset(256);
  std::vector<double> l = Noise(256, 7), r = Noise(256, 8), sl = Noise(256, 9), sr = Noise(256, 10);
  std::vector<double> out0(256), out1(256);
  double* ins[] = {l.data(), r.data(), sl.data(), sr.data()};
  double* outs[] = {out0.data(), out1.data()};
  struct Block {
    int frames;
    int supplied;
  };
  const Block blocks[] = {{256, 4}, {64, 2}, {256, 2}, {32, 4}, {200, 2}, {256, 3}, {256, 2}};
  for (const Block& block : blocks) {
    bool silent = true;
    os.Process(ins, outs, block.frames, block.supplied, 2, [&](double** i, double**, int n) {
      for (int c = block.supplied; c < 4; ++c)
        for (int f = 0; f < n; ++f) silent = silent && i[c][f] == 0.0;
    });
    EXPECT_TRUE(silent) << block.frames << " frames, " << block.supplied << " channels supplied";
  }
}

// An output channel the callback stops writing counts as silence from then
// on, not as whatever it wrote in an earlier block.
TEST(Oversampler, At2xUnwrittenOutputsAreSilenceNotStaleAudio) {
  auto run = [](bool writeSilenceExplicitly) {
    Oversampler os(Factor::k2x, true, 1, 1);
    std::vector<double> in(128, 0.0), out(128, 0.0), result;
    double* ins[] = {in.data()};
    double* outs[] = {out.data()};
    os.Process(ins, outs, 128, 1, 1, [](double**, double** o, int n) { std::fill(o[0], o[0] + n, 1.0); });
    for (int block = 0; block < 2; ++block) {
      os.Process(ins, outs, 128, 1, 1, [&](double**, double** o, int n) {
        if (writeSilenceExplicitly) std::fill(o[0], o[0] + n, 0.0);
      });
      result.insert(result.end(), out.begin(), out.end());
    }
    return result;
  };
  EXPECT_EQ(run(false), run(true));
}

// ProcessInPlace gives the same output, bit for bit, as Process with a
// callback that writes each result to its output: at 2x an output that is
// also a carried input is that input's buffer, and what the callback leaves
// there is the output, including when it writes nothing (the input through
// both filters); outputs without a carried input start silent; side-chain
// inputs read as with Process; caller outputs beyond the configured count are
// silenced. Some cases split the blocks.
TEST(Oversampler, InPlaceMatchesProcessWithCopiedResults) {
  struct Case {
    Factor factor;
    int configuredIn, configuredOut, suppliedIn, suppliedOut, frames;
    bool callbackWrites;
  };
  const Case cases[] = {
      {Factor::k2x, 4, 2, 2, 2, 256, true},  // stereo
      {Factor::k2x, 4, 2, 4, 2, 256, true},  // stereo with side-chain
      {Factor::k2x, 4, 2, 1, 1, 256, true},  // mono
      {Factor::k2x, 4, 2, 4, 1, 700, true},  // mono with side-chain, split
      {Factor::k2x, 1, 2, 1, 2, 256, true},  // an output with no input
      {Factor::k2x, 2, 2, 2, 3, 256, true},  // a caller output not carried
      {Factor::k2x, 4, 2, 3, 2, 700, false}, // unwritten outputs, split
      {Factor::k2x, 1, 2, 1, 2, 256, false}, {Factor::k1x, 4, 2, 4, 2, 256, true},
      {Factor::k1x, 4, 2, 2, 2, 700, true}, // split
  };
  // Per channel, something no filter order could give back by accident.
  const auto shape = [](double x, int c) { return x * (0.5 + 0.25 * c) + 0.1 * x * x; };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << static_cast<int>(k.factor) << ", in " << k.suppliedIn << "/"
                                    << k.configuredIn << ", out " << k.suppliedOut << "/" << k.configuredOut << ", "
                                    << k.frames << " frames" << (k.callbackWrites ? "" : ", unwritten"));
    auto run = [&](bool inPlace) {
      Oversampler os(k.factor, true, k.configuredIn, k.configuredOut);
      os.Reset(256);
      std::vector<std::vector<double>> ins, outs;
      for (int c = 0; c < k.suppliedIn; ++c) ins.push_back(Noise(k.frames, 20 + static_cast<unsigned>(c)));
      outs.assign(static_cast<std::size_t>(k.suppliedOut),
                  std::vector<double>(static_cast<std::size_t>(k.frames), 9.0));
      std::vector<double*> inPtrs, outPtrs;
      for (auto& v : ins) inPtrs.push_back(v.data());
      for (auto& v : outs) outPtrs.push_back(v.data());
      const int carriedIn = std::min(k.suppliedIn, k.configuredIn);
      const int carriedOut = std::min(k.suppliedOut, k.configuredOut);
      bool startsRight = true;
      for (int block = 0; block < 3; ++block) {
        auto callback = [&](double** i, double** o, int n) {
          for (int c = 0; c < carriedOut; ++c) {
            const bool shared = c < carriedIn && k.factor == Factor::k2x;
            // The promised start: the input itself, or silence.
            if (inPlace && k.factor == Factor::k2x) {
              // i holds only the configured input channels.
              const bool onInput = c < k.configuredIn && o[c] == i[c];
              startsRight = startsRight && onInput == shared;
              for (int f = 0; f < n && !shared; ++f) startsRight = startsRight && o[c][f] == 0.0;
            }
            if (!k.callbackWrites) {
              // Process's outputs start silent; what stands in an in-place
              // output is the input, as a copy would leave it.
              if (!inPlace && c < carriedIn) std::copy(i[c], i[c] + n, o[c]);
              if (inPlace && k.factor == Factor::k1x && c < carriedIn) std::copy(i[c], i[c] + n, o[c]);
              continue;
            }
            if (c < carriedIn)
              for (int f = 0; f < n; ++f) o[c][f] = shape(i[c][f], c);
          }
        };
        if (inPlace) {
          os.ProcessInPlace(inPtrs.data(), outPtrs.data(), k.frames, k.suppliedIn, k.suppliedOut, callback);
        } else {
          os.Process(inPtrs.data(), outPtrs.data(), k.frames, k.suppliedIn, k.suppliedOut, callback);
        }
      }
      EXPECT_TRUE(startsRight);
      return outs;
    };
    const auto expected = run(false);
    const auto got = run(true);
    EXPECT_EQ(got, expected);
    // The fixture must exercise something: the carried outputs are not silent.
    EXPECT_NE(expected[0], std::vector<double>(static_cast<std::size_t>(k.frames), 0.0));
  }
}

// After SetFactor or Reset nothing of the audio before is heard: silence in
// gives exact silence out, in the callback and at the output.
TEST(Oversampler, SetFactorAndResetClearTheHistory) {
  const std::vector<std::function<void(Oversampler&)>> actions = {
      [](Oversampler& os) { os.SetFactor(Factor::k2x); },
      [](Oversampler& os) {
        os.SetFactor(Factor::k1x);
        os.SetFactor(Factor::k2x);
      },
      [](Oversampler& os) { os.Reset(512); },
      [](Oversampler& os) { os.Reset(32); },
  };
  for (std::size_t a = 0; a < actions.size(); ++a) {
    SCOPED_TRACE(a);
    Oversampler os(Factor::k2x, true, 1, 1);
    RunCopy(os, Noise(700, 8), 512);
    actions[a](os);
    std::vector<double> in(64, 0.0), out(64, 1.0);
    double* ins[] = {in.data()};
    double* outs[] = {out.data()};
    bool callbackSilent = true;
    os.Process(ins, outs, 64, 1, 1, [&](double** i, double** o, int n) {
      for (int f = 0; f < n; ++f) callbackSilent = callbackSilent && i[0][f] == 0.0;
      std::copy(i[0], i[0] + n, o[0]);
    });
    EXPECT_TRUE(callbackSilent);
    EXPECT_EQ(out, std::vector<double>(64, 0.0));
  }
}

// Loud and hostile input stays finite and bounded; once it stops, the filters
// decay to exact zeros instead of lingering in denormals.
TEST(Oversampler, StaysBoundedAndDecaysToExactSilence) {
  Oversampler os(Factor::k2x, true, 1, 1);
  std::vector<double> x(4096);
  for (std::size_t n = 0; n < x.size(); ++n) x[n] = (n % 2 == 0 ? 1e6 : -1e6) * ((n / 7) % 2 == 0 ? 1.0 : -1.0);
  x.resize(x.size() + 40000, 0.0);
  const std::vector<double> y = RunCopy(os, x, 512);
  double peak = 0.0;
  for (double v : y) {
    ASSERT_TRUE(std::isfinite(v));
    peak = std::max(peak, std::abs(v));
  }
  EXPECT_LT(peak, 4e6);
  for (std::size_t n = y.size() - 1024; n < y.size(); ++n) ASSERT_EQ(y[n], 0.0) << n;
  for (std::size_t n = 4096; n < y.size(); ++n) ASSERT_NE(std::fpclassify(y[n]), FP_SUBNORMAL) << n;
}

TEST(Oversampler, ProcessDoesNotAllocate) {
  for (Factor factor : {Factor::k1x, Factor::k2x}) {
    Oversampler os(factor, true, 4, 2);
    os.Reset(256);
    std::vector<std::vector<double>> ins(4, Noise(1000, 9));
    std::vector<std::vector<double>> outs(2, std::vector<double>(1000));
    double* inPtrs[] = {ins[0].data(), ins[1].data(), ins[2].data(), ins[3].data()};
    double* outPtrs[] = {outs[0].data(), outs[1].data()};
    zc_test::StartCountingAllocations();
    for (int frames : {256, 1, 1000, 77}) {
      os.Process(inPtrs, outPtrs, frames, 4, 2, [](double** i, double** o, int n) {
        std::copy(i[0], i[0] + n, o[0]);
        std::copy(i[1], i[1] + n, o[1]);
      });
      os.ProcessInPlace(inPtrs, outPtrs, frames, 4, 2, [](double**, double** o, int n) { o[0][n - 1] *= 0.5; });
    }
    EXPECT_EQ(zc_test::StopCountingAllocations(), 0) << static_cast<int>(factor);
  }
}

} // namespace
