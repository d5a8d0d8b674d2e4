/*
 * Plain entry points for the block loops: each one records through NoteKernelRan that the Plain
 * variant ran, then passes its arguments unchanged to the shared body.
 */
#include "plugin/BlockLoopsKernels.h"

namespace zc::block_loop_kernels {

using Dsp::Isa;
using Dsp::NoteKernelRan;

double PeakPlain(const double* s, int frames) {
  NoteKernelRan(Isa::Plain);
  return PeakBody<4>(s, frames);
}

void GainPlain(double* const* c, int channels, int frames, double gain) {
  NoteKernelRan(Isa::Plain);
  GainBody(c, channels, frames, gain);
}

void MeansPlain(const double* const* c, int channels, int first, int count, double* out) {
  NoteKernelRan(Isa::Plain);
  MeansBody(c, channels, first, count, out);
}

} // namespace zc::block_loop_kernels
