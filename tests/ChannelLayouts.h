#pragma once
// The channel configurations every deliverable offers, and the signal the
// layout tests of each (tests/vst3, tests/aax) play through them: a tone on
// each main input channel and another on the side-chain, whose amplitudes on
// each output say where each input channel is heard.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace zc_test::layouts {

struct Layout {
  const char* name;
  int main; // main input channels
  int side; // side-chain channels
  int out;
};

inline constexpr Layout kLayouts[] = {{"1-1", 1, 0, 1},   {"1.1-1", 1, 1, 1}, {"1.2-1", 1, 2, 1}, {"1.2-2", 1, 2, 2},
                                      {"2.1-1", 2, 1, 1}, {"2.1-2", 2, 1, 2}, {"2-2", 2, 0, 2},   {"2.2-2", 2, 2, 2}};

inline constexpr double kRate = 48000.0;
inline constexpr int kBlock = 512;
// Whole periods in an analysed stretch of 4096 frames.
inline constexpr double kLeftHz = 375.0;
inline constexpr double kRightHz = 1500.0;
inline constexpr double kKeyHz = 3000.0;

// The left (or only) main channel carries 0.25 at kLeftHz, the right 0.25 at
// kRightHz, each side-chain channel `key` at kKeyHz.
inline double InputSample(int channel, int mainChannels, long frame, double key = 0.5) {
  const double t = static_cast<double>(frame) / kRate;
  if (channel >= mainChannels) return key * std::sin(2.0 * std::numbers::pi * kKeyHz * t);
  return 0.25 * std::sin(2.0 * std::numbers::pi * (channel == 0 ? kLeftHz : kRightHz) * t);
}

// The amplitude of `hz` over the last 4096 frames of x.
template <typename Sample> double Amplitude(const std::vector<Sample>& x, double hz) {
  constexpr std::size_t kSpan = 4096;
  std::complex<double> sum = 0.0;
  for (std::size_t n = x.size() - kSpan; n < x.size(); ++n) {
    sum += static_cast<double>(x[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(n) / kRate);
  }
  return 2.0 * std::abs(sum) / static_cast<double>(kSpan);
}

// How loud each main tone is on `output` with all bands off: a mono input is
// heard on every output, a stereo one on a mono output as the mean of both
// channels, a stereo one on a stereo output channel by channel.
struct ToneAmplitudes {
  double left;
  double right;
};
inline ToneAmplitudes ExpectedTones(int mainChannels, int outChannels, int output) {
  if (mainChannels == 2 && outChannels == 1) return {0.125, 0.125};
  if (mainChannels == 2) return {output == 0 ? 0.25 : 0.0, output == 1 ? 0.25 : 0.0};
  return {0.25, 0.0};
}

} // namespace zc_test::layouts
