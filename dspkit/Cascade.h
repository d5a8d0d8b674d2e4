#pragma once
// A series of up to MaxStages second-order sections; stages past stageCount
// are kept at identity so that any two cascades can be blended stage by stage.
#include <array>
#include <complex>

#include "dspkit/Biquad.h"

namespace Dsp {

template <int MaxStages> struct Cascade {
  static constexpr int kMaxStages = MaxStages;

  std::array<Biquad, MaxStages> stages{};
  int stageCount = 0;

  void SetStageCount(int count) {
    stageCount = count < 0 ? 0 : (count > MaxStages ? MaxStages : count);
    for (int i = stageCount; i < MaxStages; ++i) stages[static_cast<std::size_t>(i)].SetIdentity();
  }

  std::complex<double> Response(double normalisedFrequency) const {
    std::complex<double> h{1.0, 0.0};
    for (int i = 0; i < stageCount; ++i) h *= stages[static_cast<std::size_t>(i)].Response(normalisedFrequency);
    return h;
  }
};

} // namespace Dsp
