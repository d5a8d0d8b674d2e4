#pragma once
// One second-order section: normalised coefficients and direct-form-II state.
#include <complex>

namespace Dsp {

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); a0 is kept as given.
struct Biquad {
  double a0 = 1.0;
  double a1 = 0.0;
  double a2 = 0.0;
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;

  // Stores a0 unchanged and the other five divided by it.
  void SetBiquadCoefficients(double na0, double na1, double na2, double nb0, double nb1, double nb2);
  void SetIdentity() { *this = Biquad{}; }
  bool IsIdentity() const { return a1 == 0.0 && a2 == 0.0 && b0 == 1.0 && b1 == 0.0 && b2 == 0.0; }

  // Response at a frequency given as a fraction of the sample rate.
  std::complex<double> Response(double normalisedFrequency) const;
};

struct DirectFormII {
  double v1 = 0.0;
  double v2 = 0.0;

  void Reset() { v1 = v2 = 0.0; }

  // The older state's term goes first: one sample then waits on the previous
  // one through a single multiply and subtract.
  double Process(double x, const Biquad& c) {
    const double w = (x - c.a2 * v2) - c.a1 * v1;
    const double y = c.b0 * w + c.b1 * v1 + c.b2 * v2;
    v2 = v1;
    v1 = w;
    return y;
  }

  // Filters a run of samples in place with fixed coefficients.
  void ProcessBlock(double* samples, int frames, const Biquad& c);
  // Filters a run in place while the coefficients move linearly from `from`
  // (exclusive) to `to` (reached on the last sample).
  void ProcessRamp(double* samples, int frames, const Biquad& from, const Biquad& to) {
    ProcessRampPart(samples, frames, from, to, frames, 0);
  }
  // Samples `offset` + 1 .. `offset` + `frames` of such a ramp `length`
  // samples long, each with the coefficients the whole ramp gives it: a ramp
  // run in parts gives the samples of one run.
  void ProcessRampPart(double* samples, int frames, const Biquad& from, const Biquad& to, int length, int offset);
};

// The coefficients a ramp of `length` samples from `from` to `to` has
// reached after `offset` of them (as ProcessRamp reaches them: the same
// increment added on each sample, the end taken exactly on the last).
Biquad RampPoint(const Biquad& from, const Biquad& to, int length, int offset);

} // namespace Dsp
