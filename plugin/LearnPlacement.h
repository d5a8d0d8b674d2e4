#pragma once

#include <array>

#include "engine/TonalBalanceLearner.h"
#include "plugin/Parameters.h"

namespace zc {

// Where the tonal-balance learner's results go, as band indices (-1: not
// placed).
struct BalancePlacement {
  std::array<int, engine::TonalBalanceLearner::kBandCount> learnedBand{};
  int lowCutBand = -1;
};

// Places the learned bands that have a gain, and the low cut when wanted,
// given the bands already in use. Learned band I goes to band found + I,
// found being the first free band when it is placed; the low cut takes band
// found as the last placement left it (0 when none was placed). After m
// resonance cuts in bands 0 .. m-1 that is bands m .. m + 6 with the low cut
// in the gap the search leaves. A band in use, or one past the last band, is
// never overwritten: the result then takes the first free band, or is not
// placed when none is left.
BalancePlacement PlanBalancePlacement(std::array<bool, kBandCount> inUse,
                                      const std::array<bool, engine::TonalBalanceLearner::kBandCount>& hasGain,
                                      bool placeLowCut);

} // namespace zc
