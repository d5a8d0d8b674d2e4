/*
 * Picks, on each call, the kernel for the widest instruction set that ChooseIsa allows among
 * kBlockLoopIsas. Where the wide kernels are not built, only the plain loops are compiled in.
 */
#include "plugin/BlockLoops.h"

#include "plugin/BlockLoopsKernels.h"

namespace zc {

using namespace block_loop_kernels;

double BlockPeak(const double* samples, int frames) {
#ifdef ZC_WIDE_BLOCK_LOOPS
  // Any other choice, Plain included, falls through to the plain loop below.
  switch (Dsp::ChooseIsa(kBlockLoopIsas)) {
  case Dsp::Isa::Avx512: return PeakAvx512(samples, frames);
  case Dsp::Isa::Avx: return PeakAvx(samples, frames);
  default: break;
  }
#endif
  return PeakPlain(samples, frames);
}

void ApplyInputGain(double* const* channels, int channelCount, int frames, double gain) {
#ifdef ZC_WIDE_BLOCK_LOOPS
  switch (Dsp::ChooseIsa(kBlockLoopIsas)) {
  // Each wide case returns at once, so the plain loop never runs a second time over samples
  // already scaled.
  case Dsp::Isa::Avx512: GainAvx512(channels, channelCount, frames, gain); return;
  case Dsp::Isa::Avx: GainAvx(channels, channelCount, frames, gain); return;
  default: break;
  }
#endif
  GainPlain(channels, channelCount, frames, gain);
}

void ChannelMeans(const double* const* channels, int channelCount, int first, int count, double* out) {
#ifdef ZC_WIDE_BLOCK_LOOPS
  switch (Dsp::ChooseIsa(kBlockLoopIsas)) {
  case Dsp::Isa::Avx512: MeansAvx512(channels, channelCount, first, count, out); return;
  case Dsp::Isa::Avx: MeansAvx(channels, channelCount, first, count, out); return;
  default: break;
  }
#endif
  MeansPlain(channels, channelCount, first, count, out);
}

} // namespace zc
