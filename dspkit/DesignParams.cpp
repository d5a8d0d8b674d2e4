/*
 * Keeps a table of the range and default of every parameter id, indexed by id, and builds from it
 * a design's default parameter array; also caps design frequencies below Nyquist.
 */
#include "dspkit/DesignParams.h"

namespace Dsp {

namespace {
// The entries sit in id order because DescribeParam indexes the table by id, so an entry out of
// place would describe another parameter.
constexpr std::array<ParamInfo, kParamIdCount> kParamInfos{{
    {idSampleRate, "Sample Rate", 8000.0, 384000.0, 44100.0},
    {idFrequency, "Frequency", 10.0, 22040.0, 2000.0},
    {idQ, "Q", 1e-3, 100.0, 1.0},
    {idBandwidth, "Bandwidth (octaves)", 1e-3, 10.0, 1.0},
    {idBandwidthHz, "Bandwidth (Hz)", 1.0, 22040.0, 500.0},
    {idGain, "Gain", -24.0, 24.0, -6.0},
    {idSlope, "Slope", 1e-3, 10.0, 1.0},
    {idOrder, "Order", 1.0, 8.0, 1.0},
}};
constexpr ParamInfo kUnknownParam{-1, "Unknown", 0.0, 0.0, 0.0};
} // namespace

const ParamInfo& DescribeParam(int id) {
  if (id < 0 || id >= kParamIdCount) return kUnknownParam;
  return kParamInfos[static_cast<std::size_t>(id)];
}

DesignParams DefaultParamsFor(const ParamLayout& layout) {
  DesignParams params{};
  for (int i = 0; i < layout.count; ++i) {
    params[static_cast<std::size_t>(i)] = DescribeParam(layout.ids[static_cast<std::size_t>(i)]).defaultValue;
  }
  return params;
}

double LimitDesignFrequency(double sampleRate, double frequency) {
  const double highest = sampleRate * kMaxDesignFrequencyRatio;
  // At 48000 Hz the cap is 21600, so 30000 becomes 21600; with a sample rate of 0 the frequency
  // passes through unchanged.
  return sampleRate > 0.0 && frequency > highest ? highest : frequency;
}

} // namespace Dsp
