/*
 * Builds the same kernels for AVX-512F. The macro gives each one the target attribute, and
 * BlockLoops.cpp calls them in its Avx512 case.
 */
#include "plugin/BlockLoopsKernels.h"

#if ZC_WIDE_BLOCK_LOOPS
namespace zc::block_loop_kernels {

using Dsp::Isa;
using Dsp::NoteKernelRan;

#define ZC_AVX512 __attribute__((target("avx512f")))

ZC_AVX512 double PeakAvx512(const double* s, int frames) {
  NoteKernelRan(Isa::Avx512);
  // Eight lanes fill one 512-bit register of doubles.
  return PeakBody<8>(s, frames);
}

ZC_AVX512 void GainAvx512(double* const* c, int channels, int frames, double gain) {
  NoteKernelRan(Isa::Avx512);
  GainBody(c, channels, frames, gain);
}

ZC_AVX512 void MeansAvx512(const double* const* c, int channels, int first, int count, double* out) {
  NoteKernelRan(Isa::Avx512);
  MeansBody(c, channels, first, count, out);
}

} // namespace zc::block_loop_kernels
#endif
