#include "framework/Oversampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// 2x up- and downsampling of stereo 512-frame blocks around a callback that
// does nothing: the cost the oversampler itself adds, per channel-sample at
// the host rate.
void BM_Oversampler2xStereo512(benchmark::State& state) {
  constexpr int kFrames = 512;
  iplug::Oversampler os(iplug::Oversampler::Factor::k2x, true, 2, 2);
  os.Reset(kFrames);
  std::vector<double> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames);
  for (int n = 0; n < kFrames; ++n) {
    left[static_cast<std::size_t>(n)] = std::sin(0.01 * n);
    right[static_cast<std::size_t>(n)] = std::cos(0.013 * n);
  }
  double* ins[] = {left.data(), right.data()};
  double* outs[] = {outLeft.data(), outRight.data()};
  for (auto _ : state) {
    os.Process(ins, outs, kFrames, 2, 2, [](double**, double**, int) {});
    benchmark::DoNotOptimize(outLeft.data());
    benchmark::DoNotOptimize(outRight.data());
    benchmark::ClobberMemory();
  }
  const double channelSamples = 2.0 * kFrames;
  state.counters["ns_per_channel_sample"] = benchmark::Counter(
      channelSamples * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(channelSamples));
}
BENCHMARK(BM_Oversampler2xStereo512);

} // namespace

BENCHMARK_MAIN();
