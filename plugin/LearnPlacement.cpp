/*
 * Chooses band indices for the learner's results on a copy of the in-use flags: each learned band
 * with a gain, then the low cut, calls Take, which marks its pick so later ones avoid it.
 */
#include "plugin/LearnPlacement.h"

namespace zc {

namespace {

// Lowest free band, or -1 when all are in use.
int FirstFree(const std::array<bool, kBandCount>& inUse) {
  for (int band = 0; band < kBandCount; ++band) {
    if (!inUse[static_cast<std::size_t>(band)]) {
      return band;
    }
  }
  return -1;
}

// The preferred band when it exists and is free, else the first free band.
int Take(std::array<bool, kBandCount>& inUse, int preferred) {
  const int band = preferred < kBandCount && !inUse[static_cast<std::size_t>(preferred)] ? preferred : FirstFree(inUse);
  if (band >= 0) {
    inUse[static_cast<std::size_t>(band)] = true;
  }
  return band;
}

} // namespace

BalancePlacement PlanBalancePlacement(std::array<bool, kBandCount> inUse,
                                      const std::array<bool, engine::TonalBalanceLearner::kBandCount>& hasGain,
                                      bool placeLowCut) {
  BalancePlacement placement;
  placement.learnedBand.fill(-1);
  int found = 0;
  for (int learned = 0; learned < engine::TonalBalanceLearner::kBandCount; ++learned) {
    if (!hasGain[static_cast<std::size_t>(learned)]) {
      continue;
    }
    // Example with bands 0-2 in use: learned 0 gets 3, then the first free band is 4, so learned 1
    // asks for 4 + 1 = 5, leaving 4 for the low cut.
    if (const int freeBand = FirstFree(inUse); freeBand >= 0) {
      found = freeBand;
    }
    placement.learnedBand[static_cast<std::size_t>(learned)] = Take(inUse, found + learned);
  }
  if (placeLowCut) {
    placement.lowCutBand = Take(inUse, found);
  }
  return placement;
}

} // namespace zc
