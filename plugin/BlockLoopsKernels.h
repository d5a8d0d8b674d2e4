#pragma once
// The block passes' kernels, one file per instruction set: BlockLoopsPlain.cpp
// (every processor), BlockLoopsAvx.cpp and BlockLoopsAvx512.cpp (x86-64);
// BlockLoops.cpp picks among them (dspkit/Isa.h). The bodies here are
// shared: each file builds them for its set, with the plain loops' results;
// each kernel tells NoteKernelRan when it runs.
#include <algorithm>
#include <cmath>

#include "dspkit/Isa.h"

namespace zc::block_loop_kernels {

// Lanes running maxima, so that a step need not wait for the one before; a
// maximum is exact, so the result is the same sample's magnitude one running
// maximum finds.
template <int Lanes> inline __attribute__((always_inline)) double PeakBody(const double* samples, int frames) {
  double peak[Lanes] = {};
  int i = 0;
  for (; i + Lanes <= frames; i += Lanes) {
    for (int k = 0; k < Lanes; ++k) {
      peak[k] = std::max(peak[k], std::abs(samples[i + k]));
    }
  }
  for (; i < frames; ++i) {
    peak[0] = std::max(peak[0], std::abs(samples[i]));
  }
  double result = 0.0;
  for (int k = 0; k < Lanes; ++k) result = std::max(result, peak[k]);
  return result;
}

// x - x is 0 exactly when x is finite (infinities and NaN give NaN), a test
// the compiler can do on several samples at once.
inline __attribute__((always_inline)) void GainBody(double* const* channels, int channelCount, int frames,
                                                    double gain) {
  for (int ch = 0; ch < channelCount; ++ch) {
    double* samples = channels[ch];
    for (int i = 0; i < frames; ++i) {
      const double x = samples[i] * gain;
      samples[i] = x - x == 0.0 ? x : 0.0;
    }
  }
}

// A channel at a time, so that the loops run in vector lanes; two channels
// (the usual case) in one pass. Per frame the operations of ChannelMean in
// its order: 0 + the first channel + the next ..., then the scale.
inline __attribute__((always_inline)) void MeansBody(const double* const* channels, int channelCount, int first,
                                                     int count, double* out) {
  if (channelCount == 2) {
    const double* a = channels[0] + first;
    const double* b = channels[1] + first;
    for (int i = 0; i < count; ++i) {
      out[i] = ((0.0 + a[i]) + b[i]) * 0.5;
    }
    return;
  }
  std::fill_n(out, count, 0.0);
  for (int ch = 0; ch < channelCount; ++ch) {
    const double* from = channels[ch] + first;
    for (int i = 0; i < count; ++i) {
      out[i] += from[i];
    }
  }
  if (channelCount == 1) {
    return;
  }
  const double scale = 1.0 / channelCount;
  for (int i = 0; i < count; ++i) {
    out[i] *= scale;
  }
}

double PeakPlain(const double* s, int frames);
void GainPlain(double* const* c, int channels, int frames, double gain);
void MeansPlain(const double* const* c, int channels, int first, int count, double* out);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZC_WIDE_BLOCK_LOOPS 1
double PeakAvx(const double* s, int frames);
void GainAvx(double* const* c, int channels, int frames, double gain);
void MeansAvx(const double* const* c, int channels, int first, int count, double* out);
double PeakAvx512(const double* s, int frames);
void GainAvx512(double* const* c, int channels, int frames, double gain);
void MeansAvx512(const double* const* c, int channels, int first, int count, double* out);
#endif

} // namespace zc::block_loop_kernels
