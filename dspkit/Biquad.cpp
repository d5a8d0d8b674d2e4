#include "dspkit/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Dsp {

void Biquad::SetBiquadCoefficients(double na0, double na1, double na2, double nb0, double nb1, double nb2) {
  a0 = na0;
  a1 = na1 / na0;
  a2 = na2 / na0;
  b0 = nb0 / na0;
  b1 = nb1 / na0;
  b2 = nb2 / na0;
}

std::complex<double> Biquad::Response(double normalisedFrequency) const {
  const double w = 2.0 * std::numbers::pi * normalisedFrequency;
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

void DirectFormII::ProcessBlock(double* samples, int frames, const Biquad& c) {
  const double a1 = c.a1, a2 = c.a2, b0 = c.b0, b1 = c.b1, b2 = c.b2;
  double s1 = v1, s2 = v2;
  for (int i = 0; i < frames; ++i) {
    const double w = (samples[i] - a2 * s2) - a1 * s1;
    samples[i] = b0 * w + b1 * s1 + b2 * s2;
    s2 = s1;
    s1 = w;
  }
  v1 = s1;
  v2 = s2;
}

namespace {

// A ramp's coefficients as every ramp of the kit moves them: one increment,
// (to - from) / length, added on each sample (the stereo kernels do the same
// operations lane by lane).
struct RampCoefficients {
  double a1, a2, b0, b1, b2;
  double da1, da2, db0, db1, db2;

  RampCoefficients(const Biquad& from, const Biquad& to, int length) {
    const double step = 1.0 / length;
    da1 = (to.a1 - from.a1) * step;
    da2 = (to.a2 - from.a2) * step;
    db0 = (to.b0 - from.b0) * step;
    db1 = (to.b1 - from.b1) * step;
    db2 = (to.b2 - from.b2) * step;
    a1 = from.a1;
    a2 = from.a2;
    b0 = from.b0;
    b1 = from.b1;
    b2 = from.b2;
  }
  void Advance() {
    a1 += da1;
    a2 += da2;
    b0 += db0;
    b1 += db1;
    b2 += db2;
  }
};

} // namespace

void DirectFormII::ProcessRampPart(double* samples, int frames, const Biquad& from, const Biquad& to, int length,
                                   int offset) {
  if (frames <= 0) return;
  RampCoefficients c(from, to, length);
  for (int i = 0; i < offset; ++i) c.Advance();
  double s1 = v1, s2 = v2;
  // Every sample but the ramp's last takes the next increment.
  const int moving = std::min(frames, length - 1 - offset);
  for (int i = 0; i < moving; ++i) {
    c.Advance();
    const double w = (samples[i] - c.a2 * s2) - c.a1 * s1;
    samples[i] = c.b0 * w + c.b1 * s1 + c.b2 * s2;
    s2 = s1;
    s1 = w;
  }
  if (moving < frames) {
    // The last sample uses the end coefficients exactly, so no drift accumulates.
    const int last = moving;
    const double w = (samples[last] - to.a2 * s2) - to.a1 * s1;
    samples[last] = to.b0 * w + to.b1 * s1 + to.b2 * s2;
    s2 = s1;
    s1 = w;
  }
  v1 = s1;
  v2 = s2;
}

Biquad RampPoint(const Biquad& from, const Biquad& to, int length, int offset) {
  if (offset >= length) return to;
  RampCoefficients c(from, to, length);
  for (int i = 0; i < offset; ++i) c.Advance();
  Biquad point = to;
  point.a1 = c.a1;
  point.a2 = c.a2;
  point.b0 = c.b0;
  point.b1 = c.b1;
  point.b2 = c.b2;
  return point;
}

} // namespace Dsp
