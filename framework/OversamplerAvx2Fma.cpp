/*
 * Builds the pair and lone-channel filter kernels in both directions for processors with AVX2 and
 * FMA, with each allpass section done as two fused multiply-adds. Every function that reaches the
 * FusedSteps intrinsics is compiled for that target and flattens the shared bodies into itself, so
 * the per-block loop runs as FMA code. Its samples differ in rounding from those of the plain and
 * AVX kernels.
 */
#include "framework/OversamplerKernels.h"

#if ZC_X86_OVERSAMPLER_KERNELS
#include <immintrin.h>

namespace iplug::oversampler_kernels {

namespace {

// Not always_inline: the kernels that use it are built for FMA and flatten
// every call into themselves, which the target check allows only there.
struct FusedSteps {
  __attribute__((target("avx2,fma"))) static inline void Section(const Lanes& a, Lanes& x, const Lanes& previousIn,
                                                                 const Lanes& previousOut) {
    // Computes (a x + previousIn) - a previousOut: fmadd forms the first part with one rounding,
    // then fnmadd subtracts a previousOut with one more, so only the last step waits on the
    // previous output.
    x = _mm256_fnmadd_pd(a, previousOut, _mm256_fmadd_pd(a, x, previousIn));
  }
  __attribute__((target("avx2,fma"))) static inline void Section(const double& a, double& x, const double& previousIn,
                                                                 const double& previousOut) {
    // This scalar form serves RunBranch in the lone kernel. Each double goes into the low lane of
    // a 128-bit value, so the same fused operations, rounded once each, apply as in the vector
    // lanes.
    const __m128d av = _mm_set_sd(a);
    x = _mm_cvtsd_f64(
        _mm_fnmadd_sd(av, _mm_set_sd(previousOut), _mm_fmadd_sd(av, _mm_set_sd(x), _mm_set_sd(previousIn))));
  }
};

template <bool Up>
__attribute__((target("avx2,fma"), flatten)) void PairFma(const PairCoefficients& c, const PairState& s,
                                                          const double* inA, const double* inB, double* outA,
                                                          double* outB, int frames) {
  PairBody<Up, FusedSteps>(c, s, inA, inB, outA, outB, frames);
}

template <bool Up>
__attribute__((target("avx2,fma"), flatten)) void LoneFma(const LoneChannel& c, const double* in, double* out,
                                                          int frames) {
  LoneBody<Up, FusedSteps>(c, in, out, frames);
}

} // namespace

template <bool Up>
void RunPairAvx2Fma(const PairCoefficients& c, const PairState& s, const double* inA, const double* inB, double* outA,
                    double* outB, int frames) {
  Dsp::NoteKernelRan(Dsp::Isa::Avx2Fma);
  PairFma<Up>(c, s, inA, inB, outA, outB, frames);
}
template void RunPairAvx2Fma<true>(const PairCoefficients&, const PairState&, const double*, const double*, double*,
                                   double*, int);
template void RunPairAvx2Fma<false>(const PairCoefficients&, const PairState&, const double*, const double*, double*,
                                    double*, int);

template <bool Up> void RunLoneAvx2Fma(const LoneChannel& c, const double* in, double* out, int frames) {
  // Unlike the AVX set, this set has its own lone kernel, so an odd last channel also runs fused.
  Dsp::NoteKernelRan(Dsp::Isa::Avx2Fma);
  LoneFma<Up>(c, in, out, frames);
}
template void RunLoneAvx2Fma<true>(const LoneChannel&, const double*, double*, int);
template void RunLoneAvx2Fma<false>(const LoneChannel&, const double*, double*, int);

} // namespace iplug::oversampler_kernels
#endif
