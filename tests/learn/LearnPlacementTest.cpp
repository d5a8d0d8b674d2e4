/*
 * Checks PlanBalancePlacement against a table of cases, each giving the bands already in use,
 * which of six learned bands have a gain, and whether a low cut is wanted. Each expectation holds
 * the band chosen for each learned band and for the low cut, with -1 where none is placed. In the
 * first case bands 0 and 1 are taken: the learned bands go to 2 and then 4 to 8, and the low cut
 * takes 3.
 */
#include "plugin/LearnPlacement.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

namespace {

using zc::BalancePlacement;
using zc::PlanBalancePlacement;

// For example, InUse({0, 3}) marks bands 0 and 3 and leaves 1 and 2 free between them.
std::array<bool, zc::kBandCount> InUse(std::initializer_list<int> bands) {
  std::array<bool, zc::kBandCount> used{};
  for (int b : bands) used[static_cast<std::size_t>(b)] = true;
  return used;
}

// Marks bands 0 to count - 1 as taken, as the cuts a run writes first occupy them.
std::array<bool, zc::kBandCount> FirstInUse(int count) {
  std::array<bool, zc::kBandCount> used{};
  for (int b = 0; b < count; ++b) used[static_cast<std::size_t>(b)] = true;
  return used;
}

// Every learned band has a gain; a case's `{}` means that none has.
constexpr std::array<bool, 6> kAllGains{true, true, true, true, true, true};

TEST(LearnPlacement, ResultsGoAfterTheCutsAndNeverOverwriteABand) {
  struct Case {
    const char* what;
    std::array<bool, zc::kBandCount> inUse;
    std::array<bool, 6> hasGain;
    bool lowCut;
    std::array<int, 6> learnedBand;
    int lowCutBand;
  };
  const Case cases[] = {
      {"two cuts, every gain: low cut in the gap", FirstInUse(2), kAllGains, true, {2, 4, 5, 6, 7, 8}, 3},
      {"learned band 0 without gain: low cut first",
       FirstInUse(2),
       {false, true, true, true, true, true},
       true,
       {-1, 3, 4, 5, 6, 7},
       2},
      {"no low cut wanted", FirstInUse(2), kAllGains, false, {2, 4, 5, 6, 7, 8}, -1},
      {"no gain at all: the low cut keeps off the cuts", FirstInUse(3), {}, true, {-1, -1, -1, -1, -1, -1}, 3},
      {"one learned band: the low cut does not replace it",
       {},
       {true, false, false, false, false, false},
       true,
       {0, -1, -1, -1, -1, -1},
       1},
      {"a cut after a skipped peak is kept", InUse({0, 3}), kAllGains, true, {1, 2, 6, 7, 8, 9}, 4},
      {"thirty cuts: the last learned band falls back, the low cut finds no room",
       FirstInUse(30),
       kAllGains,
       true,
       {30, 32, 33, 34, 35, 31},
       -1},
      {"every band in use", FirstInUse(36), kAllGains, true, {-1, -1, -1, -1, -1, -1}, -1},
  };
  // The case's label goes into each failure message, so a failing row can be told apart.
  for (const Case& c : cases) {
    const BalancePlacement placement = PlanBalancePlacement(c.inUse, c.hasGain, c.lowCut);
    EXPECT_EQ(placement.learnedBand, c.learnedBand) << c.what;
    EXPECT_EQ(placement.lowCutBand, c.lowCutBand) << c.what;
  }
}

} // namespace
