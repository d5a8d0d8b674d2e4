// Cost of one eqBand::Process per shape (stereo, 512-frame blocks), steady and
// while its parameters move, beside the same number of bare direct-form-II
// biquad sections on the same buffers: the floor a band cannot beat.
//
// Arguments: shape, Q (x1000). Q 8 asks the Butterworth shapes for order 8.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dspkit/StereoSections.h"
#include "engine/eqBand.h"

using namespace zc::engine;

namespace {

constexpr int kFrames = 512;
constexpr int kRate = 48000;

struct StereoBuffers {
  std::vector<double> input[2];
  std::vector<double> work[2];
  double* channels[2];

  StereoBuffers() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    for (int ch = 0; ch < 2; ++ch) {
      input[ch].resize(kFrames);
      for (double& v : input[ch]) v = noise(rng);
      work[ch] = input[ch];
      channels[ch] = work[ch].data();
    }
  }
  // Fresh input each block, so repeated filtering never runs away.
  void Refill() {
    for (int ch = 0; ch < 2; ++ch) std::copy(input[ch].begin(), input[ch].end(), work[ch].begin());
  }
};

int SectionsFor(int shape, double q) {
  const int order = std::max(1, static_cast<int>(std::lround(q)));
  switch (shape) {
  case 1:
  case 3:
  case 7:
  case 9: return (order + 1) / 2;
  case 5:
  case 11: return order;
  default: return 1;
  }
}

void Report(benchmark::State& state, int sections) {
  state.counters["sections"] = sections;
  state.SetItemsProcessed(state.iterations() * kFrames);
}

struct Section {
  double a1, a2, b0, b1, b2;
  double v1 = 0.0, v2 = 0.0;
};

void BM_BareBiquads(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const double q = static_cast<double>(state.range(1)) / 1000.0;
  const int sections = SectionsFor(shape, q);
  StereoBuffers buffers;
  // A peaking section at 1 kHz, +6 dB: realistic, stable coefficients.
  std::vector<Section> chain[2];
  for (auto& c : chain) c.assign(static_cast<std::size_t>(sections), Section{-1.9629, 0.9658, 1.0085, -1.9629, 0.9573});
  for (auto _ : state) {
    buffers.Refill();
    for (int ch = 0; ch < 2; ++ch) {
      double* x = buffers.channels[ch];
      for (Section& s : chain[ch]) {
        double v1 = s.v1, v2 = s.v2;
        for (int i = 0; i < kFrames; ++i) {
          const double w = x[i] - s.a1 * v1 - s.a2 * v2;
          x[i] = s.b0 * w + s.b1 * v1 + s.b2 * v2;
          v2 = v1;
          v1 = w;
        }
        s.v1 = v1;
        s.v2 = v2;
      }
    }
    benchmark::DoNotOptimize(buffers.work[0].data());
    benchmark::ClobberMemory();
  }
  Report(state, sections);
}

void RunBlock(eqBand& band, StereoBuffers& buffers) {
  buffers.Refill();
  band.Process(buffers.channels, kFrames);
  benchmark::DoNotOptimize(buffers.work[0].data());
  benchmark::ClobberMemory();
}

eqBand& ConfiguredBand(eqBand& band, int shape, double q) {
  band.SetSampleRate(kRate);
  band.SetEnabled(true);
  band.SetShape(shape);
  band.SetFrequencyHz(1000);
  band.SetQ(q);
  band.ApplyQ();
  band.SetGainDb(6.0);
  return band;
}

void BM_BandSteady(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const double q = static_cast<double>(state.range(1)) / 1000.0;
  eqBand band;
  ConfiguredBand(band, shape, q);
  StereoBuffers buffers;
  for (int i = 0; i < kRate / kFrames; ++i) { // one second: every transition has passed
    buffers.Refill();
    band.Process(buffers.channels, kFrames);
  }
  for (auto _ : state) RunBlock(band, buffers);
  Report(state, SectionsFor(shape, q));
}

// Frequency and gain change before every block, so every sample of every
// block is inside a transition.
void BM_BandTransition(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const double q = static_cast<double>(state.range(1)) / 1000.0;
  eqBand band;
  ConfiguredBand(band, shape, q);
  StereoBuffers buffers;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    band.SetFrequencyHz(flip ? 1100 : 1000);
    band.SetGainDb(flip ? -6.0 : 6.0);
    RunBlock(band, buffers);
  }
  Report(state, SectionsFor(shape, q));
}

void Shapes(benchmark::internal::Benchmark* b) {
  for (int shape = 0; shape < eqBand::kShapeCount; ++shape) {
    b->Args({shape, 707});
    b->Args({shape, 8000});
  }
}

// A series of `count` steady sections (both channels) over 1024 samples, the
// bands' share of one 512-frame block at 2x oversampling: what the band
// series costs apart from the bands' own bookkeeping.
void BM_SectionSeries(benchmark::State& state) {
  constexpr int kSeriesFrames = 2 * kFrames;
  const int count = static_cast<int>(state.range(0));
  std::vector<Dsp::Biquad> coefficients(static_cast<std::size_t>(count));
  std::vector<Dsp::DirectFormII> left(coefficients.size()), right(coefficients.size());
  std::vector<Dsp::StereoSection> sections;
  for (std::size_t s = 0; s < coefficients.size(); ++s) {
    coefficients[s].SetBiquadCoefficients(1.0, -1.9629, 0.9658, 1.0085, -1.9629, 0.9573);
    sections.push_back({&left[s], &right[s], &coefficients[s], &coefficients[s], &coefficients[s], &coefficients[s]});
  }
  std::vector<double> input(kSeriesFrames), l(kSeriesFrames), r(kSeriesFrames);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> noise(-0.5, 0.5);
  for (double& v : input) v = noise(rng);
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), l.begin());
    std::copy(input.begin(), input.end(), r.begin());
    Dsp::ProcessSectionsStereo(sections.data(), count, kSeriesFrames, l.data(), r.data());
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.counters["sections"] = count;
  state.SetItemsProcessed(state.iterations() * kSeriesFrames * count); // section-frames
}

} // namespace

BENCHMARK(BM_SectionSeries)->Arg(4)->Arg(8)->Arg(11)->Arg(16)->Arg(20)->Arg(25)->Arg(36)->Arg(48);
BENCHMARK(BM_BareBiquads)->Apply(Shapes);
BENCHMARK(BM_BandSteady)->Apply(Shapes);
BENCHMARK(BM_BandTransition)->Apply(Shapes);

BENCHMARK_MAIN();
