/*
 * Builds the two-channel filter kernel in both directions with AVX code generation but the
 * separate multiply-and-subtract form, so its samples match the plain kernel's. No lone-channel
 * kernel is built here, so an odd last channel is left to the plain one.
 */
#include "framework/OversamplerKernels.h"

#if ZC_X86_OVERSAMPLER_KERNELS
namespace iplug::oversampler_kernels {

namespace {

template <bool Up>
__attribute__((target("avx"), flatten)) void PairAvx(const PairCoefficients& c, const PairState& s, const double* inA,
                                                     const double* inB, double* outA, double* outB, int frames) {
  // flatten pulls PairBody and every helper it calls into this AVX-targeted function, so the whole
  // per-block loop is compiled with AVX.
  PairBody<Up, SeparateSteps>(c, s, inA, inB, outA, outB, frames);
}

} // namespace

template <bool Up>
void RunPairAvx(const PairCoefficients& c, const PairState& s, const double* inA, const double* inB, double* outA,
                double* outB, int frames) {
  Dsp::NoteKernelRan(Dsp::Isa::Avx);
  PairAvx<Up>(c, s, inA, inB, outA, outB, frames);
}
// Explicit instantiations: the template is defined only here, so callers that see just the header
// declaration link against these two.
template void RunPairAvx<true>(const PairCoefficients&, const PairState&, const double*, const double*, double*,
                               double*, int);
template void RunPairAvx<false>(const PairCoefficients&, const PairState&, const double*, const double*, double*,
                                double*, int);

} // namespace iplug::oversampler_kernels
#endif
