// ProcessBlock on stereo 512-frame blocks (and 64-frame ones at 48 kHz):
// 48 kHz (bands at 2x) and 96 kHz (1x), with 0, 8 and 36 enabled bands of
// mixed shapes (one case with 8 of the 36 dynamic), static or with every
// enabled band's gain automated by the host on every block.
//
// The editor cases add the two 8192-point analysers, which run only while
// the editor is open (or a learn run needs them). The loudness case turns
// constant loudness on, which meters the input and the output of each block.
//
// Counters: rtf = real-time factor on one core; band_sample = time per
// enabled band per channel-sample at the bands' own rate (whole block time
// divided by the band work, so it includes the fixed costs).

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "plugin/ZendraCorvaneMK2.h"

namespace {

using zc::BandParam;
using zc::BandParamIndex;

void ProcessBlock(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const int bands = static_cast<int>(state.range(1));
  const int dynamicBands = static_cast<int>(state.range(2));
  const bool automated = state.range(3) != 0;
  const bool editorOpen = state.range(4) != 0;
  const bool constantLoudness = state.range(5) != 0;
  const int frames = static_cast<int>(state.range(6));

  auto plugin = std::make_unique<zc::ZendraCorvaneMK2>(iplug::InstanceInfo{});
  plugin->SetSampleRate(rate);
  plugin->SetBlockSize(frames);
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

  // One second of the signal (whole blocks), made in advance and copied into
  // the block before each call, as a host hands over its buffers: making it
  // per block would mean pausing the clock, which costs more than a small
  // block's work.
  const long tableBlocks = std::max(1L, static_cast<long>(rate) / frames);
  std::vector<double> leftTable(static_cast<std::size_t>(tableBlocks * frames));
  std::vector<double> rightTable(leftTable.size());
  for (std::size_t i = 0; i < leftTable.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    leftTable[i] = 0.3 * std::sin(2.0 * 3.141592653589793 * 220.0 * t);
    rightTable[i] = 0.3 * std::sin(2.0 * 3.141592653589793 * 3300.0 * t);
  }
  std::vector<double> left(frames), right(frames);
  double* channels[] = {left.data(), right.data()};
  long block = 0;
  auto refill = [&] {
    const auto from = static_cast<std::ptrdiff_t>((block % tableBlocks) * frames);
    std::copy(leftTable.begin() + from, leftTable.begin() + from + frames, left.begin());
    std::copy(rightTable.begin() + from, rightTable.begin() + from + frames, right.begin());
  };

  // Half a second first: the filters are built for the rate, and the bands'
  // moves to their settings are over before the timing starts.
  for (long settle = 0; settle < static_cast<long>(rate) / 2 / frames; ++settle) {
    refill();
    plugin->ProcessBuffers(channels, channels, frames);
    ++block;
  }

  // Under callgrind (--collect-atstart=no) the timed blocks of the last run
  // are counted: instructions / iterations is a block's work.
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
  for (auto _ : state) {
    refill();
    if (automated) {
      const double normalised = 0.25 + 0.5 * static_cast<double>(block % 16) / 16.0;
      for (int band = 0; band < bands; ++band) {
        plugin->ApplyHostParamChange(BandParamIndex(band, BandParam::Gain), normalised, 0);
      }
    }
    plugin->ProcessBuffers(channels, channels, frames);
    ++block;
  }
  CALLGRIND_TOGGLE_COLLECT;

  const double factor = rate <= 48000.0 ? 2.0 : 1.0;
  state.counters["rtf"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsIterationInvariantRate);
  if (bands > 0) {
    state.counters["band_sample"] = benchmark::Counter(
        bands * 2.0 * frames * factor, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rate", "bands", "dynamic", "automated", "editor", "loudness", "block"});
  for (long rate : {48000L, 96000L}) {
    for (long automated : {0L, 1L}) {
      b->Args({rate, 0, 0, automated, 0, 0, 512});
      b->Args({rate, 8, 0, automated, 0, 0, 512});
      b->Args({rate, 36, 0, automated, 0, 0, 512});
      b->Args({rate, 36, 8, automated, 0, 0, 512});
    }
    b->Args({rate, 36, 0, 0, 1, 0, 512});
  }
  b->Args({48000L, 36, 0, 0, 0, 1, 512});
  // Small blocks, where the fixed costs of a block weigh most.
  for (long automated : {0L, 1L}) {
    b->Args({48000L, 36, 0, automated, 0, 0, 64});
  }
}

BENCHMARK(ProcessBlock)->Apply(Cases)->Unit(benchmark::kMicrosecond);

} // namespace
