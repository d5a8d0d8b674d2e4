#pragma once

// The oversampler's half-band lowpass: its width and the closed-form design of
// its allpass coefficients. In a header of its own so that the tests can hold
// the filter's arithmetic against a model made from the same coefficients.

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace iplug {

// Half of the transition band of the half-band lowpass, as a fraction of the
// 2x rate: the band is flat to -0.1 dB up to 0.246 of the 2x rate (21.7 kHz
// at 88.2 kHz) and rejects at least 92 dB from 0.2655 on (23.4 kHz), so every
// image or alias of content below 20 kHz at 44.1 kHz and above is removed.
// Its low-frequency group delay, 3.4 samples of the 2x rate per filter, plus
// the decimator's phase and output delay, makes the oversampler's 5 host
// samples.
inline constexpr double kHalfBandTransitionWidth = 0.0155;

// Coefficients a_i, ascending, of an odd-order elliptic half-band lowpass
// H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2 whose branches are cascades of
// (a_i + z^-2) / (1 + a_i z^-2). The passband and stopband edges sit at
// 0.25 -/+ transitionWidth of the sample rate. Closed form of the elliptic
// design: the selectivity k and its nome q give the pole radii through the
// theta-function series (which converge after a few terms for any useful q).
template <std::size_t N> std::array<double, N> DesignHalfBand(double transitionWidth) {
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

} // namespace iplug
