#pragma once
// Butterworth designs as cascades of second-order sections, for orders
// 1..MaxOrder: the analog Butterworth prototype (poles evenly spread on the
// left half of the unit circle) taken through the bilinear transform with the
// corner frequency prewarped. Low and high pass: -3 dB at the cutoff. Band
// pass: -3 dB at centre -/+ half the width. Shelves: the full gain at the
// shelf's end and half the gain (in dB) at the corner; the band shelf is the
// low-shelf prototype moved onto the band like the band pass.
#include "dspkit/Biquad.h"
#include "dspkit/Cascade.h"
#include "dspkit/DesignParams.h"

namespace Dsp::Butterworth {

// The designs, each writing at most `capacity` stages and returning how many
// it used. Orders outside 1..maxOrder are clamped.
int DesignLowPass(Biquad* stages, int maxOrder, double sampleRate, int order, double frequency);
int DesignHighPass(Biquad* stages, int maxOrder, double sampleRate, int order, double frequency);
int DesignBandPass(Biquad* stages, int maxOrder, double sampleRate, int order, double centre, double widthHz);
int DesignBandShelf(Biquad* stages, int maxOrder, double sampleRate, int order, double centre, double widthHz,
                    double gainDb);
int DesignLowShelf(Biquad* stages, int maxOrder, double sampleRate, int order, double frequency, double gainDb);
int DesignHighShelf(Biquad* stages, int maxOrder, double sampleRate, int order, double frequency, double gainDb);

// The order parameter arrives as a double (it is interpolated in transitions).
int OrderFromParam(double value, int maxOrder);

namespace Design {

namespace detail {
inline constexpr ParamLayout kPassLayout{3, {idSampleRate, idOrder, idFrequency, 0, 0, 0, 0, 0}};
inline constexpr ParamLayout kBandPassLayout{4, {idSampleRate, idOrder, idFrequency, idBandwidthHz, 0, 0, 0, 0}};
inline constexpr ParamLayout kBandShelfLayout{5, {idSampleRate, idOrder, idFrequency, idBandwidthHz, idGain, 0, 0, 0}};
inline constexpr ParamLayout kShelfLayout{4, {idSampleRate, idOrder, idFrequency, idGain, 0, 0, 0, 0}};
} // namespace detail

template <int MaxOrder> struct LowPass {
  bool operator==(const LowPass&) const = default;
  static constexpr int kKind = kindLowPass;
  static constexpr int kMaxStages = (MaxOrder + 1) / 2;
  static constexpr const ParamLayout& kLayout = detail::kPassLayout;
  void Compute(const DesignParams& p, Cascade<kMaxStages>& c) const {
    c.SetStageCount(DesignLowPass(c.stages.data(), MaxOrder, p[0], OrderFromParam(p[1], MaxOrder), p[2]));
  }
};

template <int MaxOrder> struct HighPass {
  bool operator==(const HighPass&) const = default;
  static constexpr int kKind = kindHighPass;
  static constexpr int kMaxStages = (MaxOrder + 1) / 2;
  static constexpr const ParamLayout& kLayout = detail::kPassLayout;
  void Compute(const DesignParams& p, Cascade<kMaxStages>& c) const {
    c.SetStageCount(DesignHighPass(c.stages.data(), MaxOrder, p[0], OrderFromParam(p[1], MaxOrder), p[2]));
  }
};

template <int MaxOrder> struct BandPass {
  bool operator==(const BandPass&) const = default;
  static constexpr int kKind = kindBandPass;
  static constexpr int kMaxStages = MaxOrder;
  static constexpr const ParamLayout& kLayout = detail::kBandPassLayout;
  void Compute(const DesignParams& p, Cascade<kMaxStages>& c) const {
    c.SetStageCount(DesignBandPass(c.stages.data(), MaxOrder, p[0], OrderFromParam(p[1], MaxOrder), p[2], p[3]));
  }
};

template <int MaxOrder> struct BandShelf {
  bool operator==(const BandShelf&) const = default;
  static constexpr int kKind = kindBandShelf;
  static constexpr int kMaxStages = MaxOrder;
  static constexpr const ParamLayout& kLayout = detail::kBandShelfLayout;
  void Compute(const DesignParams& p, Cascade<kMaxStages>& c) const {
    c.SetStageCount(DesignBandShelf(c.stages.data(), MaxOrder, p[0], OrderFromParam(p[1], MaxOrder), p[2], p[3], p[4]));
  }
};

template <int MaxOrder> struct LowShelf {
  bool operator==(const LowShelf&) const = default;
  static constexpr int kKind = kindLowShelf;
  static constexpr int kMaxStages = (MaxOrder + 1) / 2;
  static constexpr const ParamLayout& kLayout = detail::kShelfLayout;
  void Compute(const DesignParams& p, Cascade<kMaxStages>& c) const {
    c.SetStageCount(DesignLowShelf(c.stages.data(), MaxOrder, p[0], OrderFromParam(p[1], MaxOrder), p[2], p[3]));
  }
};

template <int MaxOrder> struct HighShelf {
  bool operator==(const HighShelf&) const = default;
  static constexpr int kKind = kindHighShelf;
  static constexpr int kMaxStages = (MaxOrder + 1) / 2;
  static constexpr const ParamLayout& kLayout = detail::kShelfLayout;
  void Compute(const DesignParams& p, Cascade<kMaxStages>& c) const {
    c.SetStageCount(DesignHighShelf(c.stages.data(), MaxOrder, p[0], OrderFromParam(p[1], MaxOrder), p[2], p[3]));
  }
};

} // namespace Design
} // namespace Dsp::Butterworth
