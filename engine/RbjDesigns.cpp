/*
 * Turns sample rate, frequency and a Q, bandwidth, gain or slope into six biquad terms, with every
 * design finding w0 through AngularFrequency. The low and high shelves share MakeShelfTerms, whose
 * sine, cosine and roots come from FastSinCos (refined as the caller asks) and FastSqrt. The band
 * shelf uses FastSinCos with an exact sinh; the rest use the library's sin, cos and sinh.
 */
#include "engine/RbjDesigns.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace Dsp {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kHalfLn2 = 0.34657359027997264;

double Parabola(double t) {
  return t >= 0.0 ? 1.27323954 * t - 0.405284735 * t * t : 1.27323954 * t + 0.405284735 * t * t;
}

// Pulls the parabola toward the sine while leaving 0 and ±1 fixed: y = 0.5 becomes 0.5 + 0.225 *
// (0.25 - 0.5) = 0.44375.
double Refine(double y) { return y + 0.225 * (std::abs(y) * y - y); }

// The kit's limit keeps w0 safely below pi.
double AngularFrequency(double sampleRate, double frequency) {
  // If the limit leaves it as it is, 1000 Hz at 48000 Hz gives w0 = 1000 * 2 * pi / 48000, about
  // 0.131.
  return LimitDesignFrequency(sampleRate, frequency) * kTwoPi / sampleRate;
}

// alpha of the bandwidth (octaves) forms, with exact sin and sinh.
double BandwidthAlpha(double w0, double bandwidthOctaves) {
  const double s = std::sin(w0);
  return s * std::sinh(0.5 * std::log(2.0) * bandwidthOctaves * w0 / s);
}

} // namespace

void FastSinCos(double x, double& sine, double& cosine, bool refine) {
  // There is one wrap only: x = 7 becomes about 0.717, but x = 10 becomes about 3.717 and stays
  // past pi.
  if (x < -kPi) {
    x += kTwoPi;
  } else if (x > kPi) {
    x -= kTwoPi;
  }
  const double s = Parabola(x);
  // The cosine is the sine a quarter turn on. At x = pi/2, t equals pi, is not wrapped, and gives
  // a cosine of about 0 beside a sine of about 1.
  double t = x + kHalfPi;
  if (t > kPi) t -= kTwoPi;
  const double c = Parabola(t);
  sine = refine ? Refine(s) : s;
  cosine = refine ? Refine(c) : c;
}

double FastSqrt(double x) {
  const auto bits = std::bit_cast<std::int64_t>(x);
  // Callers keep x non-negative: MakeShelfTerms passes an absolute value and a, which is a
  // positive power of ten.
  return std::bit_cast<double>((bits >> 1) + 0x1FF8000000000000LL);
}

namespace RBJ {

void SetupLowPass(Biquad& biquad, double sampleRate, double frequency, double q) {
  const double w0 = AngularFrequency(sampleRate, frequency);
  const double cs = std::cos(w0);
  const double alpha = std::sin(w0) / (2.0 * q);
  // The last three terms sum to 2 * (1 - cs), as the first three do; the high pass matches them
  // with alternating signs.
  biquad.SetBiquadCoefficients(1.0 + alpha, -2.0 * cs, 1.0 - alpha, (1.0 - cs) / 2.0, 1.0 - cs, (1.0 - cs) / 2.0);
}

void SetupHighPass(Biquad& biquad, double sampleRate, double frequency, double q) {
  const double w0 = AngularFrequency(sampleRate, frequency);
  const double cs = std::cos(w0);
  const double alpha = std::sin(w0) / (2.0 * q);
  biquad.SetBiquadCoefficients(1.0 + alpha, -2.0 * cs, 1.0 - alpha, (1.0 + cs) / 2.0, -(1.0 + cs), (1.0 + cs) / 2.0);
}

void SetupBandPass2(Biquad& biquad, double sampleRate, double frequency, double bandwidthOctaves) {
  const double w0 = AngularFrequency(sampleRate, frequency);
  const double alpha = BandwidthAlpha(w0, bandwidthOctaves);
  biquad.SetBiquadCoefficients(1.0 + alpha, -2.0 * std::cos(w0), 1.0 - alpha, alpha, 0.0, -alpha);
}

void SetupBandStop(Biquad& biquad, double sampleRate, double frequency, double bandwidthOctaves) {
  const double w0 = AngularFrequency(sampleRate, frequency);
  const double alpha = BandwidthAlpha(w0, bandwidthOctaves);
  const double a1 = -2.0 * std::cos(w0);
  biquad.SetBiquadCoefficients(1.0 + alpha, a1, 1.0 - alpha, 1.0, a1, 1.0);
}

void SetupAllPass(Biquad& biquad, double sampleRate, double frequency, double q) {
  const double w0 = AngularFrequency(sampleRate, frequency);
  const double alpha = std::sin(w0) / (2.0 * q);
  const double a1 = -2.0 * std::cos(w0);
  // The last three terms are the first three in reverse order.
  biquad.SetBiquadCoefficients(1.0 + alpha, a1, 1.0 - alpha, 1.0 - alpha, a1, 1.0 + alpha);
}

namespace {
struct ShelfTerms {
  double a;
  double c;
  double beta;
};

ShelfTerms MakeShelfTerms(double sampleRate, double frequency, double gainDb, double slope, bool refine) {
  const double a = std::pow(10.0, gainDb / 40.0);
  double s = 0.0;
  double c = 0.0;
  FastSinCos(AngularFrequency(sampleRate, frequency), s, c, refine);
  // The absolute value keeps the root real for slopes beyond the cookbook's limit.
  const double alpha = (s * 0.5) * FastSqrt(std::abs((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0));
  // With slope 1, the root's argument above is 2 whatever the gain; where that argument is 4,
  // FastSqrt is exact and alpha equals s.
  const double beta = 2.0 * FastSqrt(a) * alpha;
  return {a, c, beta};
}
} // namespace

void SetupLowShelf(Biquad& biquad, double sampleRate, double frequency, double gainDb, double slope,
                   bool refineSinCos) {
  const auto [a, c, beta] = MakeShelfTerms(sampleRate, frequency, gainDb, slope, refineSinCos);
  // At 0 dB, a is 1 and both triples become 2 + beta, -4c, 2 - beta, so the shelf leaves the
  // signal unchanged.
  biquad.SetBiquadCoefficients((a + 1.0) + (a - 1.0) * c + beta, -2.0 * ((a - 1.0) + (a + 1.0) * c),
                               (a + 1.0) + (a - 1.0) * c - beta, a * ((a + 1.0) - (a - 1.0) * c + beta),
                               2.0 * a * ((a - 1.0) - (a + 1.0) * c), a * ((a + 1.0) - (a - 1.0) * c - beta));
}

void SetupHighShelf(Biquad& biquad, double sampleRate, double frequency, double gainDb, double slope,
                    bool refineSinCos) {
  const auto [a, c, beta] = MakeShelfTerms(sampleRate, frequency, gainDb, slope, refineSinCos);
  biquad.SetBiquadCoefficients((a + 1.0) - (a - 1.0) * c + beta, 2.0 * ((a - 1.0) - (a + 1.0) * c),
                               (a + 1.0) - (a - 1.0) * c - beta, a * ((a + 1.0) + (a - 1.0) * c + beta),
                               -2.0 * a * ((a - 1.0) + (a + 1.0) * c), a * ((a + 1.0) + (a - 1.0) * c - beta));
}

void SetupBandShelf(Biquad& biquad, double sampleRate, double frequency, double gainDb, double bandwidthOctaves) {
  const double a = std::pow(10.0, gainDb * 0.025);
  const double w0 = AngularFrequency(sampleRate, frequency);
  double s = 0.0;
  double c = 0.0;
  FastSinCos(w0, s, c);
  // A zero sine (frequency 0) would divide by zero; alpha 0 gives a unity filter.
  const double alpha = s == 0.0 ? 0.0 : s * std::sinh(bandwidthOctaves * kHalfLn2 * w0 / s);
  // Alpha is divided by a in the first three terms and multiplied by it in the last three; at 0 dB
  // they match and the filter is unity.
  biquad.SetBiquadCoefficients(1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a, 1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a);
}

} // namespace RBJ
} // namespace Dsp
