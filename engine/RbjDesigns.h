#pragma once
// The biquad designs of the RBJ Audio EQ Cookbook as designs of the filter
// kit. The shelves take their sine, cosine and square roots from the fast
// approximations below; the others use the library's functions.
#include "dspkit/Biquad.h"
#include "dspkit/Cascade.h"
#include "dspkit/DesignParams.h"

namespace Dsp {

// Parabolic sine/cosine with one refinement step; accurate to about 1e-3 over
// [-pi, pi]. Angles are wrapped once only. Without `refine` the bare parabola
// is returned.
void FastSinCos(double x, double& sine, double& cosine, bool refine = true);

// Square root by halving the exponent bits: exact at powers of 4, at most
// about 6 % high in between. For non-negative arguments only.
double FastSqrt(double x);

namespace RBJ {

// The design steps: each turns its arguments into six coefficients.
void SetupLowPass(Biquad& biquad, double sampleRate, double frequency, double q);
void SetupHighPass(Biquad& biquad, double sampleRate, double frequency, double q);
void SetupBandPass2(Biquad& biquad, double sampleRate, double frequency, double bandwidthOctaves);
void SetupBandStop(Biquad& biquad, double sampleRate, double frequency, double bandwidthOctaves);
void SetupAllPass(Biquad& biquad, double sampleRate, double frequency, double q);
void SetupLowShelf(Biquad& biquad, double sampleRate, double frequency, double gainDb, double slope,
                   bool refineSinCos = true);
void SetupHighShelf(Biquad& biquad, double sampleRate, double frequency, double gainDb, double slope,
                    bool refineSinCos = true);
void SetupBandShelf(Biquad& biquad, double sampleRate, double frequency, double gainDb, double bandwidthOctaves);

namespace Design {

namespace detail {
inline constexpr ParamLayout kQLayout{3, {idSampleRate, idFrequency, idQ, 0, 0, 0, 0, 0}};
inline constexpr ParamLayout kBandwidthLayout{3, {idSampleRate, idFrequency, idBandwidth, 0, 0, 0, 0, 0}};
inline constexpr ParamLayout kShelfLayout{4, {idSampleRate, idFrequency, idGain, idSlope, 0, 0, 0, 0}};
inline constexpr ParamLayout kBandShelfLayout{4, {idSampleRate, idFrequency, idGain, idBandwidth, 0, 0, 0, 0}};
} // namespace detail

// A single-section design of three parameters (sample rate, frequency, third).
template <void (*Setup)(Biquad&, double, double, double), int Kind, const ParamLayout& Layout> struct SingleSection {
  bool operator==(const SingleSection&) const = default;
  static constexpr int kKind = Kind;
  static constexpr int kMaxStages = 1;
  static constexpr const ParamLayout& kLayout = Layout;
  void Compute(const DesignParams& p, Cascade<1>& c) const {
    c.SetStageCount(1);
    Setup(c.stages[0], p[0], p[1], p[2]);
  }
};

// A shelf of four parameters (sample rate, frequency, gain, slope).
template <void (*Setup)(Biquad&, double, double, double, double, bool), int Kind> struct Shelf {
  bool operator==(const Shelf&) const = default;
  static constexpr int kKind = Kind;
  static constexpr int kMaxStages = 1;
  static constexpr const ParamLayout& kLayout = detail::kShelfLayout;
  bool refineSinCos = true;
  void Compute(const DesignParams& p, Cascade<1>& c) const {
    c.SetStageCount(1);
    Setup(c.stages[0], p[0], p[1], p[2], p[3], refineSinCos);
  }
};

using LowPass = SingleSection<&SetupLowPass, kindLowPass, detail::kQLayout>;
using HighPass = SingleSection<&SetupHighPass, kindHighPass, detail::kQLayout>;
using BandPass2 = SingleSection<&SetupBandPass2, kindBandPass, detail::kBandwidthLayout>;
using BandStop = SingleSection<&SetupBandStop, kindBandStop, detail::kBandwidthLayout>;
using AllPass = SingleSection<&SetupAllPass, kindOther, detail::kQLayout>;
using LowShelf = Shelf<&SetupLowShelf, kindLowShelf>;
using HighShelf = Shelf<&SetupHighShelf, kindHighShelf>;

struct BandShelf {
  bool operator==(const BandShelf&) const = default;
  static constexpr int kKind = kindBandShelf;
  static constexpr int kMaxStages = 1;
  static constexpr const ParamLayout& kLayout = detail::kBandShelfLayout;
  void Compute(const DesignParams& p, Cascade<1>& c) const {
    c.SetStageCount(1);
    SetupBandShelf(c.stages[0], p[0], p[1], p[2], p[3]);
  }
};

} // namespace Design
} // namespace RBJ
} // namespace Dsp
