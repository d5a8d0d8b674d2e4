// ProcessBlock on stereo 512-frame blocks: 48 kHz (bands at 2x) and 96 kHz
// (1x), with 0, 8 and 36 enabled bands of mixed shapes (one case with 8 of
// the 36 dynamic), static or with every enabled band's gain automated by the
// host on every block.
//
// The editor cases add the two 8192-point analysers, which run only while
// the editor is open (or a learn run needs them). The loudness case turns
// constant loudness on, which meters the input and the output of each block.
//
// Counters: rtf = real-time factor on one core; band_sample = time per
// enabled band per channel-sample at the bands' own rate (whole block time
// divided by the band work, so it includes the fixed costs).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "plugin/ZendraCorvaneMK2.h"

namespace {

using zc::BandParam;
using zc::BandParamIndex;

constexpr int kBlock = 512;

void ProcessBlock(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const int bands = static_cast<int>(state.range(1));
  const int dynamicBands = static_cast<int>(state.range(2));
  const bool automated = state.range(3) != 0;
  const bool editorOpen = state.range(4) != 0;
  const bool constantLoudness = state.range(5) != 0;

  auto plugin = std::make_unique<zc::ZendraCorvaneMK2>(iplug::InstanceInfo{});
  plugin->SetSampleRate(rate);
  plugin->SetBlockSize(kBlock);
  plugin->SetChannelConnections(2, 2);
  plugin->InitialiseParameters();
  plugin->OnReset();
  if (editorOpen) {
    plugin->HandleEditorOpened(); // the two spectrum analysers run
  }
  if (constantLoudness) {
    const int index = zc::GlobalParamIndex(zc::GlobalParam::ConstantLoudness);
    plugin->GetParam(index)->Set(1.0);
    plugin->HandleParameterChange(index, 3, -1);
  }
  auto set = [&](int band, BandParam k, double value) {
    plugin->GetParam(BandParamIndex(band, k))->Set(value);
    plugin->HandleParameterChange(BandParamIndex(band, k), 3, -1);
  };
  for (int band = 0; band < bands; ++band) {
    set(band, BandParam::Shape, static_cast<double>(band % zc::kBandShapeCount));
    set(band, BandParam::Freq, 40.0 * std::pow(400.0, band / 36.0));
    set(band, BandParam::Gain, band % 2 ? 6.0 : -6.0);
    set(band, BandParam::Q, 1.0);
    set(band, BandParam::DynOn, band < dynamicBands ? 1.0 : 0.0);
    set(band, BandParam::On, 1.0);
  }

  std::vector<double> left(kBlock), right(kBlock);
  double* channels[] = {left.data(), right.data()};
  long block = 0;
  auto refill = [&] {
    for (int i = 0; i < kBlock; ++i) {
      const double t = static_cast<double>(block * kBlock + i) / rate;
      left[i] = 0.3 * std::sin(2.0 * 3.141592653589793 * 220.0 * t);
      right[i] = 0.3 * std::sin(2.0 * 3.141592653589793 * 3300.0 * t);
    }
  };
  refill();
  plugin->ProcessBuffers(channels, channels, kBlock); // builds the filters for the rate

  for (auto _ : state) {
    state.PauseTiming();
    refill(); // keep the signal bounded and realistic
    state.ResumeTiming();
    if (automated) {
      const double normalised = 0.25 + 0.5 * static_cast<double>(block % 16) / 16.0;
      for (int band = 0; band < bands; ++band) {
        plugin->ApplyHostParamChange(BandParamIndex(band, BandParam::Gain), normalised, 0);
      }
    }
    plugin->ProcessBuffers(channels, channels, kBlock);
    ++block;
  }

  const double factor = rate <= 48000.0 ? 2.0 : 1.0;
  state.counters["rtf"] = benchmark::Counter(kBlock / rate, benchmark::Counter::kIsIterationInvariantRate);
  if (bands > 0) {
    state.counters["band_sample"] = benchmark::Counter(bands * 2.0 * kBlock * factor,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
  }
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rate", "bands", "dynamic", "automated", "editor", "loudness"});
  for (long rate : {48000L, 96000L}) {
    for (long automated : {0L, 1L}) {
      b->Args({rate, 0, 0, automated, 0, 0});
      b->Args({rate, 8, 0, automated, 0, 0});
      b->Args({rate, 36, 0, automated, 0, 0});
      b->Args({rate, 36, 8, automated, 0, 0});
    }
    b->Args({rate, 36, 0, 0, 1, 0});
  }
  b->Args({48000L, 36, 0, 0, 0, 1});
}

BENCHMARK(ProcessBlock)->Apply(Cases)->Unit(benchmark::kMicrosecond);

} // namespace
