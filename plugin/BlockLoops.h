#pragma once

#include <algorithm>
#include <cmath>

namespace zc {

// The per-sample passes of a block outside the bands: the input gain and the
// meters' peaks. They run over every sample of every block, so they are
// written to keep the processor's vector units busy, with exactly the
// results of the plain loops.

// Largest magnitude in the block (0 for none); a sample that is not a number
// is passed over. Four running maxima, so that a step need not wait for the
// one before; a maximum is exact, so the result is the same sample's
// magnitude one running maximum finds.
inline double BlockPeak(const double* samples, int frames) {
  double peak[4] = {0.0, 0.0, 0.0, 0.0};
  int i = 0;
  for (; i + 4 <= frames; i += 4) {
    for (int k = 0; k < 4; ++k) {
      peak[k] = std::max(peak[k], std::abs(samples[i + k]));
    }
  }
  for (; i < frames; ++i) {
    peak[0] = std::max(peak[0], std::abs(samples[i]));
  }
  return std::max(std::max(peak[0], peak[1]), std::max(peak[2], peak[3]));
}

// Applies the input gain; a sample that is not a finite number becomes
// silence here, so that it can reach neither the filters nor the meters.
// x - x is 0 exactly when x is finite (infinities and NaN give NaN), a test
// the compiler can do on several samples at once.
inline void ApplyInputGain(double* const* channels, int channelCount, int frames, double gain) {
  for (int ch = 0; ch < channelCount; ++ch) {
    double* samples = channels[ch];
    for (int i = 0; i < frames; ++i) {
      const double x = samples[i] * gain;
      samples[i] = x - x == 0.0 ? x : 0.0;
    }
  }
}

} // namespace zc
