#include "plugin/BlockLoops.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zc {

namespace {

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

std::atomic<BlockLoopWidth> widestAllowed{BlockLoopWidth::Avx512};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZC_WIDE_BLOCK_LOOPS 1

bool Supports(bool avx512) {
  __builtin_cpu_init();
  return avx512 ? __builtin_cpu_supports("avx512f") != 0 : __builtin_cpu_supports("avx") != 0;
}
const bool kHasAvx = Supports(false);
const bool kHasAvx512 = Supports(true);

using Width = BlockLoopWidth;

Width Chosen() {
  const Width available = kHasAvx512 ? Width::Avx512 : kHasAvx ? Width::Avx : Width::Plain;
  return std::min(available, widestAllowed.load(std::memory_order_relaxed));
}

#define ZC_AVX512 __attribute__((target("avx512f")))

__attribute__((target("avx"))) double PeakAvx(const double* s, int frames) { return PeakBody<4>(s, frames); }
ZC_AVX512 double PeakAvx512(const double* s, int frames) { return PeakBody<8>(s, frames); }

__attribute__((target("avx"))) void GainAvx(double* const* c, int channels, int frames, double gain) {
  GainBody(c, channels, frames, gain);
}
ZC_AVX512 void GainAvx512(double* const* c, int channels, int frames, double gain) {
  GainBody(c, channels, frames, gain);
}

__attribute__((target("avx"))) void MeansAvx(const double* const* c, int channels, int first, int count, double* out) {
  MeansBody(c, channels, first, count, out);
}
ZC_AVX512 void MeansAvx512(const double* const* c, int channels, int first, int count, double* out) {
  MeansBody(c, channels, first, count, out);
}
#endif

} // namespace

double BlockPeak(const double* samples, int frames) {
#ifdef ZC_WIDE_BLOCK_LOOPS
  switch (Chosen()) {
  case Width::Avx512: return PeakAvx512(samples, frames);
  case Width::Avx: return PeakAvx(samples, frames);
  case Width::Plain: break;
  }
#endif
  return PeakBody<4>(samples, frames);
}

void ApplyInputGain(double* const* channels, int channelCount, int frames, double gain) {
#ifdef ZC_WIDE_BLOCK_LOOPS
  switch (Chosen()) {
  case Width::Avx512: GainAvx512(channels, channelCount, frames, gain); return;
  case Width::Avx: GainAvx(channels, channelCount, frames, gain); return;
  case Width::Plain: break;
  }
#endif
  GainBody(channels, channelCount, frames, gain);
}

void ChannelMeans(const double* const* channels, int channelCount, int first, int count, double* out) {
#ifdef ZC_WIDE_BLOCK_LOOPS
  switch (Chosen()) {
  case Width::Avx512: MeansAvx512(channels, channelCount, first, count, out); return;
  case Width::Avx: MeansAvx(channels, channelCount, first, count, out); return;
  case Width::Plain: break;
  }
#endif
  MeansBody(channels, channelCount, first, count, out);
}

void LimitBlockLoopWidth(BlockLoopWidth widest) { widestAllowed.store(widest, std::memory_order_relaxed); }

} // namespace zc
