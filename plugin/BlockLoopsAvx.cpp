/*
 * Builds the shared kernel bodies for AVX. The target attribute lets these functions alone use AVX
 * instructions, the always-inline bodies are compiled into them, and each kernel notes its run
 * before working.
 */
#include "plugin/BlockLoopsKernels.h"

#if ZC_WIDE_BLOCK_LOOPS
namespace zc::block_loop_kernels {

using Dsp::Isa;
using Dsp::NoteKernelRan;

__attribute__((target("avx"))) double PeakAvx(const double* s, int frames) {
  NoteKernelRan(Isa::Avx);
  // Four lanes fill one 256-bit register of doubles.
  return PeakBody<4>(s, frames);
}

__attribute__((target("avx"))) void GainAvx(double* const* c, int channels, int frames, double gain) {
  NoteKernelRan(Isa::Avx);
  GainBody(c, channels, frames, gain);
}

__attribute__((target("avx"))) void MeansAvx(const double* const* c, int channels, int first, int count, double* out) {
  NoteKernelRan(Isa::Avx);
  MeansBody(c, channels, first, count, out);
}

} // namespace zc::block_loop_kernels
#endif
