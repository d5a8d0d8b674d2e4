// Audio-thread costs of the analysis classes, per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/AutoGainLUFSShortTerm.h"
#include "engine/SpectralPeakDetector.h"
#include "framework/Fft.h"

using namespace zc::engine;

namespace {

// One 8192-point transform, as each analyser pass runs two.
void BM_FftTransform8192(benchmark::State& state) {
  constexpr int kPoints = 8192;
  iplug::FftInit(kPoints);
  std::vector<iplug::FftComplex> in(kPoints);
  std::vector<iplug::FftComplex> out(kPoints);
  for (int j = 0; j < kPoints; ++j) in[j].re = static_cast<float>(std::sin(0.01 * j));
  for (auto _ : state) {
    iplug::FftTransform(in.data(), out.data(), kPoints);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FftTransform8192);

// Accumulate + Detect over the plug-in's 4096 bins with a spectrum full of
// small resonances, as in every block of a peak learn run.
void BM_PeakDetectorBlock(benchmark::State& state) {
  constexpr int kBins = 4096;
  SpectralPeakDetector detector(kBins);
  detector.SetHarmonicCount(30);
  detector.SetWidthDivisor(8.0);
  std::vector<double> spectrum(kBins);
  for (int i = 0; i < kBins; ++i) spectrum[i] = 1.0 / (1.0 + i) + (i % 37 == 0 ? 0.05 : 0.0);
  spectrum[40] = 2.0;
  for (auto _ : state) {
    detector.Accumulate(spectrum.data());
    detector.Detect();
    benchmark::DoNotOptimize(detector.GetPeaks().data());
  }
}
BENCHMARK(BM_PeakDetectorBlock);

// Feeding one stereo block of 512 frames to a short-term meter.
void BM_ShortTermMeterBlock(benchmark::State& state) {
  constexpr int kFrames = 512;
  AutoGainLUFSShortTerm meter;
  meter.SetSampleRate(48000);
  meter.SetChannelCount(2);
  std::vector<double> left(kFrames), right(kFrames);
  for (int i = 0; i < kFrames; ++i) left[i] = right[i] = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0);
  const double* channels[2] = {left.data(), right.data()};
  for (auto _ : state) {
    meter.Process(channels, kFrames);
    benchmark::DoNotOptimize(meter.GetLoudness());
  }
}
BENCHMARK(BM_ShortTermMeterBlock);

} // namespace
