/*
 * Builds the pair and lone-channel filter kernels with no instruction-set target, so they run on
 * every processor. Both use the separate multiply-and-subtract form, which gives the same samples
 * as the AVX pair kernel when contraction is off.
 */
#include "framework/OversamplerKernels.h"

namespace iplug::oversampler_kernels {

template <bool Up>
void RunPairPlain(const PairCoefficients& c, const PairState& s, const double* inA, const double* inB, double* outA,
                  double* outB, int frames) {
  Dsp::NoteKernelRan(Dsp::Isa::Plain);
  PairBody<Up, SeparateSteps>(c, s, inA, inB, outA, outB, frames);
}
// Explicit instantiations for both directions: the templates are defined only here, and callers
// see only the header's declarations.
template void RunPairPlain<true>(const PairCoefficients&, const PairState&, const double*, const double*, double*,
                                 double*, int);
template void RunPairPlain<false>(const PairCoefficients&, const PairState&, const double*, const double*, double*,
                                  double*, int);

template <bool Up> void RunLonePlain(const LoneChannel& c, const double* in, double* out, int frames) {
  Dsp::NoteKernelRan(Dsp::Isa::Plain);
  LoneBody<Up, SeparateSteps>(c, in, out, frames);
}
template void RunLonePlain<true>(const LoneChannel&, const double*, double*, int);
template void RunLonePlain<false>(const LoneChannel&, const double*, double*, int);

} // namespace iplug::oversampler_kernels
