#pragma once
// Signals and measurements shared by the band tests.
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dspkit/Filter.h"
#include "engine/EngineProfile.h"

namespace bandtest {

inline constexpr double kPi = std::numbers::pi;

// Every engine profile a deliverable runs with.
inline constexpr const zc::engine::EngineProfile* kProfiles[] = {
    &zc::engine::kWindowsEngineProfile, &zc::engine::kAaxEngineProfile, &zc::engine::kMacEngineProfile};

inline double ToDb(double linear) { return 20.0 * std::log10(linear); }

// Response at frequency f (Hz) of an impulse response recorded at rate fs.
inline std::complex<double> ResponseOf(const std::vector<double>& impulse, double f, double fs) {
  const double w = 2.0 * std::numbers::pi * f / fs;
  std::complex<double> sum{0.0, 0.0};
  const std::complex<double> step = std::polar(1.0, -w);
  std::complex<double> phasor{1.0, 0.0};
  for (std::size_t n = 0; n < impulse.size(); ++n) {
    sum += impulse[n] * phasor;
    phasor *= step;
    if ((n & 1023) == 1023) phasor /= std::abs(phasor); // keep the phasor on the unit circle
  }
  return sum;
}

inline std::vector<double> Sine(double f, double fs, int frames, double amplitude = 1.0) {
  std::vector<double> x(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i)
    x[static_cast<std::size_t>(i)] = amplitude * std::sin(2.0 * std::numbers::pi * f * i / fs);
  return x;
}

// Peak magnitude over [begin, end).
inline double PeakOf(const std::vector<double>& x, std::size_t begin, std::size_t end) {
  double peak = 0.0;
  for (std::size_t i = begin; i < end && i < x.size(); ++i) peak = std::max(peak, std::abs(x[i]));
  return peak;
}

inline void RunFilter(Dsp::Filter& filter, std::vector<double>& x) {
  double* channel[1] = {x.data()};
  filter.ProcessDesign(static_cast<int>(x.size()), channel);
}

} // namespace bandtest
